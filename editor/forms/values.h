// The verdicts of the field checks on a value's text, without a form: each
// returns nullptr and stores the value when the text is accepted, else the
// message the form shows. The form checks and batch mode both use them.
#pragma once

#include <cstdint>

// With exact, a number is taken as written: one wider than its field is
// refused with the field's message instead of wrapping as the form's
// reading does (batch mode, where a typo must not pass as another number).
// Offsets: any 32-bit number (exact: hex 0 to FFFFFFFF, the pattern of a
// negative as it is shown, or a sign and up to 80000000; decimal signed).
const char* val_offset(const char* s, int dec, int32_t* v, int exact = 0);
// Buffer addresses, 0 to FV_TOP.
const char* val_address(const char* s, int dec, int32_t* v, int exact = 0);
// Counts, 1 to 0xFFFF.
const char* val_count(const char* s, int dec, uint16_t* v, int exact = 0);
// Bytes, 0 to 0xFF.
const char* val_byte(const char* s, int dec, uint16_t* v, int exact = 0);
// Ranges "LO,HI" with 0 <= LO <= HI <= cap.
const char* val_range(const char* s, int dec, int32_t cap, int32_t* lo, int32_t* hi, int exact = 0);

// The rules the load and save forms apply between their fields, for the
// forms and for batch mode alike.
// 64-bit address arithmetic back in 32 bits, saturating.
int32_t val_clamp32(int64_t v);
// RAM reaches only the PC's first megabyte: the message when type is RAM
// and hi lies above it, else nullptr.
const char* val_ramcap(int32_t hi, int16_t type);
// A range's start against the offset (sign +1: a load adds it; -1: a save
// subtracts it): "Invalid range specification" when data would go below
// address 0, else nullptr.
const char* val_offrange(int32_t lo, int32_t offset, int sign);
// A load offset that puts the range's start below buffer address 0 moves
// the range up to where incoming data lands at 0, keeping its length.
// 1 when it moved.
int val_inshift(int32_t offset, int32_t* lo, int32_t* hi);
// A save offset above the range's start moves the range up to it, so that
// output addresses start at 0 (the top kept at FV_TOP). 1 when it moved, 0
// when not, -1 for an offset above FV_TOP, which no range can start at
// (refused with "Failed to recognize input as a number").
int val_outshift(int32_t offset, int32_t* lo, int32_t* hi);
// The range a save starts with: the buffer from its first byte that holds
// data to its last address (everything when it is empty), within the
// PC's first megabyte for RAM.
void val_saverange(int16_t type, int32_t* lo, int32_t* hi);

// The type of the file name by its first byte: 2 Intel, 3 Motorola, 4 Tek,
// 5 Straight, 1 binary, or 0 when it cannot tell (reported). With
// textmarks (batch mode), a UTF-8 byte-order mark and blank lines at the
// start are passed over, the first byte after them decides (a file of
// nothing else is Straight hex, with no data), and an empty file is binary
// without a word.
int16_t guessfile(const char* name, int textmarks = 0);
// A pipe or a device under the name: no plain file, whose type is not guessed.
bool devicefile(const char* name);

// The checksum: the 16-bit sum of the bytes from lo to hi that exist; the
// byte at addr (inside the range) that makes the sum's low 8 bits equal
// want (1, with the byte there now; 0 when addr lies outside the range).
uint16_t rangesum(int32_t lo, int32_t hi);
int sum_fixbyte(int32_t addr, int32_t lo, int32_t hi, uint8_t want, uint16_t sum, uint8_t* oldv,
                uint8_t* newv);
// Stores at addr the byte that forces the range's sum to want, or the sum's
// low byte when addr lies outside the range (nothing when the sum already
// is want). The sum before goes to *sum; 1 when a byte was stored.
int sum_store(int32_t addr, int32_t lo, int32_t hi, uint8_t want, uint16_t* sum);

// Whether count bytes from addr stay inside the buffer's address space;
// insert also pushes the buffer's end (end) up by count.
bool val_span(int32_t addr, uint16_t count, int insert, int32_t end);
