// The undo journal's own records, shared by its files: journal.cpp (the
// history, its memory), jrecord.cpp (recording changes) and jundo.cpp
// (undo and redo). Not for use outside the journal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "editor/buffer/jchain.h"
#include "editor/buffer/journal.h"

// A step is a list of parts, each of one kind:
// * pieces: disjoint ranges of the buffer as it stands after the part, each
//   with the chain of segments it replaced (the original bytes of the range).
//   Undo and redo swap each range with its chain, from the highest address
//   down, so the lower ranges keep their addresses.
// * bytes: bytes written one at a time (typing, the checksum, merges at
//   split positions), each with the byte it replaced, or that it was unset
//   or past the end of the buffer (the length then).
enum { JP_PIECES = 1, JP_BYTES = 2 };
enum { JB_DATA = 0, JB_UNSET = 1, JB_PAST = 2 };

struct jpiece {
  int32_t lo;
  int32_t len;  // bytes of the range in the buffer now
  jchain old;   // what the range replaced
};

struct jbyte {
  int32_t addr;
  int32_t size;  // JB_PAST: the buffer's length before
  uint8_t old, nw, kind;
};

struct jpart {
  int kind;
  int32_t n, cap;
  void* v;
  jpart* next;
  jpart* prev;
};

struct jstep {
  jpart* first;
  jpart* last;
  char* note;
  size_t notesize;
  int typing;
  // A load that left the buffer unmodified moved the clean point: the step
  // keeps the clean point of the other side, swapped on undo and redo.
  int swaps;
  int64_t other;
  jstep* next;
  jstep* prev;
};

struct jstate {
  int on = 0;
  jstep* oldest = nullptr;
  jstep* newest = nullptr;
  jstep* applied = nullptr;  // the last step done; nullptr: none
  int open = 0;              // between jrn_begin and jrn_end
  int openkind = JRN_CMD;
  jstep* rec = nullptr;      // the open key's step, once it changed something
  jstep* keep = nullptr;     // a step undo or redo is working on
  jstep* moved = nullptr;    // the step undo or redo last moved over
  jstep* fresh = nullptr;    // the step the last key made
  int typing = 0;            // the last step is a run of typed keys that may go on
  int64_t pos = 0;           // states since the start
  int64_t clean = 0;         // the state of the last load or save; -1 none
  int busy = 0;              // undo or redo at work
  // A cut waiting for its jrn_done.
  int pending = 0;
  jpart* pend_part = nullptr;
  int32_t pend_idx = 0, pend_lold = 0, pend_cut = 0;
  char* note = nullptr;      // jrn_note before the step exists
  size_t notesize = 0;
  int dropped = 0;
  int steps = 0;
};
extern jstate J;
void live();  // jrn_live from J.on and J.open

size_t elemsize(int kind);
int64_t stepmem(const jstep* s);
void freestep(jstep* s);
void unlinkstep(jstep* s);
// Takes kit memory, giving up old steps when the budget refuses.
void* jalloc(size_t n);
// A copy of text in kit memory (*size its size; nullptr when refused).
char* copytext(const char* text, size_t* size);
// Segments start at each of the n addresses, and an empty segment ends the
// buffer when whole is set (so taking ranges out never empties the list);
// memory is found by giving up old steps, condensing, a spill. 0, or -1
// when it cannot be found.
int prepare(const int32_t* at, int n, int whole);
// The step changes nothing (its parts are empty).
bool stepempty(const jstep* s);
