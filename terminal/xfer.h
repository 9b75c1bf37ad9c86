// Helpers shared by the two transfer directions.
#pragma once

#include <cstdint>

// Sends one control byte to the KQ-9, waiting while the transmit ring is full
// so that the byte is never dropped.
void xfer_send(uint8_t byte);
