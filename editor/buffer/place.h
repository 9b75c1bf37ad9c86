// Load placement: range, offset and PROM positions of incoming data.
#pragma once

#include <cstdint>

// Stores n incoming bytes for the incoming address last given to posdat,
// applying store.place (range, offset, positions). Returns the number of
// data bytes stored.
int storedat(int16_t n, const uint8_t* bytes);
// The same for an incoming address that may not fit 32 bits (an address
// already multiplied by the position step): nothing outside the range or past
// STORE_LAST is stored.
int storedat_at(int64_t addr, int16_t n, const uint8_t* bytes);
