// Helpers shared by the two transfer directions.
#pragma once

#include <cstdint>

// Sends one control byte to the KQ-9, waiting while the transmit ring is full
// so that the byte is never dropped.
void xfer_send(uint8_t byte);
// A transfer's file is short, could not be made or could not be read, or a
// command file could not be opened: the message goes to the screen, and
// also to standard error when there is no screen (a script, or -s); the run
// ends with status 1.
void xfer_lost(const char* text);
