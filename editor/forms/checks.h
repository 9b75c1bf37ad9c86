// Field checks of the forms and the number readers and writers behind them.
// Numbers follow the DOS compiler's formats: "%lx"/"%ld" gather 32 bits
// (wrapping), a sign is allowed in either radix, no "0x" prefix, reading
// stops at the first character that is not a digit; counts and bytes keep
// the low 16 bits of what was read.
#pragma once

#include <cstdint>

// Readers: the number of values read (0, 1; 0 to 2 for a range).
int rdlong(const char* s, int dec, int32_t* v);                 // "%lx" / "%ld"
int rdrange(const char* s, int dec, int32_t* lo, int32_t* hi);  // "%lx,%lx" / "%ld,%ld"
int rdword(const char* s, int dec, uint16_t* v);                // "%x" / "%u"
// The same numbers as written, without wrapping (a magnitude beyond 2^40
// reads as 2^40): what a number wider than its field really was.
int rdwide(const char* s, int dec, int64_t* v);
int rdwiderange(const char* s, int dec, int64_t* lo, int64_t* hi);
// Writers into buf (size bytes); return the length written.
int wrlong(char* buf, int size, int dec, int32_t v);               // "%lX" / "%ld"
int wrrange(char* buf, int size, int dec, int32_t lo, int32_t hi);  // "%lX,%lX" / "%ld,%ld"
int wrword(char* buf, int size, int dec, uint16_t v);              // "%X" / "%u"

// The type of the file named by ed.filename: 2 Intel, 3 Motorola, 4 Tek,
// 5 Straight, 1 binary, or 0 when it cannot tell.
int16_t guesstype();

// Sum of the buffer bytes from lo to hi that exist, as 16 bits.
uint16_t rangesum(int32_t lo, int32_t hi);

// With addr inside the range: the byte there now and the byte that makes
// the low 8 bits of the range's sum equal byte_val; returns 1. Else 0.
int sumfix(int32_t addr, uint16_t sum, uint8_t* oldv, uint8_t* newv);

// The checks; each takes its item's index and writes into the value record
// the running form points at (form.xfer, form.num, form.search, form.sum).
int16_t chkaddr(int16_t i);
int16_t chksumaddr(int16_t i);
int16_t chkcount(int16_t i);
int16_t chkbyte(int16_t i);
int16_t chkstring(int16_t i);
int16_t chkrange(int16_t i);
int16_t chkoffset(int16_t i);
int16_t showsum(int16_t i);
int16_t chkfile(int16_t i);
int16_t intype(int16_t i);
int16_t inoffset(int16_t i);
int16_t inrange(int16_t i);
int16_t outfile(int16_t i);
int16_t outtype(int16_t i);
int16_t outoffset(int16_t i);
int16_t outrange(int16_t i);
int16_t setpos(int16_t i);
int16_t setff(int16_t i);
