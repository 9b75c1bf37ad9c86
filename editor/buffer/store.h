// The edit buffer: a doubly linked list of segments in address order behind
// one current position. Holes are unset segments and read as fill_byte.
// Addresses run from 0 to STORE_LAST; no operation stores past it, so the
// buffer is at most STORE_END bytes long and no address wraps.
#pragma once

#include <cstdint>
#include <cstdio>

enum { SEG_UNSET = 1, SEG_MEM = 2, SEG_FILE = 4 };

constexpr int32_t STORE_LAST = 0x1FFFFFFF;  // last address; also "beyond any data"
constexpr int32_t STORE_END = 0x20000000;   // one past the last address
constexpr uint32_t SEG_NOBLOCK = 0xFFFFFFFFu;  // block of a segment without memory

// An operation refused for lack of memory, even after a spill (or because
// the spill failed): nothing in the buffer changed.
enum { STORE_REFUSED = -2 };
enum { CKP_PATH = 4200 };  // room for the path of a checkpoint or spill file

struct segment {
  int32_t start;     // exact up to the current segment, lazily updated after it
  int32_t length;    // may be 0
  int16_t kind;      // SEG_UNSET, SEG_MEM or SEG_FILE
  uint32_t block;    // SEG_MEM: kit memory segment number, else SEG_NOBLOCK
  int16_t file;      // SEG_FILE: checkpoint handle
  int32_t filepos;   // SEG_FILE: position of the first byte in the file
  int32_t room;      // SEG_MEM: bytes the block can hold (at least length)
  segment* next;
  segment* prev;
};

// Load placement settings, copied by the load command from its form before
// the reader hands data to storedat.
struct store_place {
  int32_t offset = 0;
  int32_t range_lo = 0;
  int32_t range_hi = STORE_LAST;
  int positions = 1;  // 1 All, 2 "1/2", 3 "2/2", 4 "1/4" .. 7 "4/4"
  // Merging into a buffer being edited: the places between the data bytes
  // keep what they hold; otherwise whole groups are stored, the places
  // between filled with fill_byte.
  int merge = 0;
};

// Program-wide state of the edit buffer (store, recovery, spill, placement).
struct store_state {
  segment* cur = nullptr;   // current segment; none means no edit buffer
  int32_t cur_off = 0;      // current address minus cur->start
  int32_t cur_addr = 0;     // address last given to posdat
  int32_t size = 0;         // buffer length as the edits left it (limit check)
  uint16_t fill_byte = 0xFF;
  int modified = 0;
  int16_t spill_level = 0;  // clean_mem: 0 idle, 1 condensing, 2 spilled
  int ckp = -1;             // handle of the run's checkpoint (locked), -1 none
  int ckpplace = 0;         // CKP_HERE or CKP_PRIVATE: where it is, or the next spill goes first
  FILE* loadin = nullptr;   // the load command's input stream
  int in_open = 0;          // loadin is open
  int loading = 0;          // the reader is working on loadin: do not close it
  void (*inclose)() = nullptr;  // closer registered by the load command
  store_place place;
  char spillerr[40] = "";   // why the last spill was given up ("" when it was not)
  int refusals = 0;         // operations refused for lack of memory so far
  // (The paths last: the fields every byte's access reads stay together.)
  char ckpname[CKP_PATH] = "";  // the path of the run's checkpoint
  char dir[4096] = "";      // the private folder for the files; "" not chosen yet
  int dir_made = 0;         // dir was made for this run (removed with the checkpoint)
};
extern store_state store;

// Frees any buffer, closes the checkpoint (not the input) and returns every
// value to its start-up state. For tests and start-up.
void store_reset();

void initdat();
void freedat();
void posdat(int32_t addr);
uint16_t getdat();
// 0, or STORE_REFUSED (the byte is as it was).
int putdat(uint16_t b);
// Returns 0, or -1 when the insertion would take the buffer past STORE_END,
// or STORE_REFUSED (nothing changes then).
int insdat(segment* s, int32_t off, uint16_t n, int in_memory);
// Returns 0, or -1 when off is at or past the end of s (nothing deleted), or
// STORE_REFUSED (nothing deleted).
int deldat(segment* s, int32_t off, uint16_t n);
// The n bytes from address a on (as many as there are) give way to n new
// bytes in memory holding fill_byte, in one segment that starts at a. 0;
// -1 when a + n lies past STORE_END; STORE_REFUSED. Nothing changes
// unless it returns 0.
int replacedat(int32_t a, uint16_t n);
int16_t fillbuf(int32_t addr, uint8_t* dst, int16_t n);
int32_t buf_size();
int32_t buf_begin();

// Sets modified (and tells the sink when it was clear).
void setmod();
