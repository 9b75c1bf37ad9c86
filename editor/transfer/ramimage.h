// The PC's first megabyte, for RAM input and output: a memory image file
// named by ROMPAD_RAM (default "rom-pad.RAM" in the current directory), at
// most 1 MiB. Linear address a is byte a of the file. Bytes that the image
// does not hold (a missing or short file) read as 0xFF, as empty sockets do.
#pragma once

#include <cstdint>

enum : uint32_t { RAM_SIZE = 0x100000 };

const char* ram_path();
enum { RAM_MISSING = -1, RAM_REFUSED = -2 };
// Opens the image: for reading (RAM_MISSING when it is missing, which reads
// as all 0xFF), or for writing (created when missing; RAM_MISSING when it
// cannot be). Never through a link planted under ROMPAD's own name, and
// never held up by what it finds: a named pipe, a device, a folder, or
// (under ROMPAD's own name) another user's file is no memory image and is
// refused with a message, RAM_REFUSED. Returns the handle or one of those.
int ram_open(int write);
void ram_close(int h);
// n bytes at linear address a; what lies past the image or past 1 MiB reads
// 0xFF. Returns n.
int ram_read(int h, uint32_t a, uint8_t* dst, int n);
// Writes n bytes at linear address a, padding a short image with 0xFF up to
// a; nothing is written past 1 MiB. Returns the bytes written, -1 on a
// failed write.
int ram_write(int h, uint32_t a, const uint8_t* src, int n);
