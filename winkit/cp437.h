// The PC character set (code page 437) and Unicode.
#pragma once

#include <cstdint>

// The Unicode character a CP437 byte shows as (0 shows as a blank).
uint32_t cp437_unicode(uint8_t ch);
// The CP437 byte (ASCII or 0x80..0xFF) for a Unicode character, or -1.
int cp437_byte(uint32_t u);
