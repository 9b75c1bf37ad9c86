// The undo journal: every change to the buffer as a step that can be undone
// and redone. A step keeps what it replaced by reference: the store's own
// segments and blocks, taken out of the list (jchain.h), never a copy of the
// data; typed bytes keep the byte they replaced. Its memory counts against
// the kit's budget like the buffer's, and its data segments spill with the
// buffer's (jrn_visit).
//
// The editor turns it on (jrn_enable); batch mode never does. While it is
// off every call here does nothing and the store works as without it.
#pragma once

#include <cstdint>

#include "editor/buffer/store.h"

enum {
  JRN_CMD = 0,   // a command: every change until jrn_end is one step
  JRN_TYPE = 1,  // a typed key: continues the run of typed keys before it
};

void jrn_enable(int on);
int jrn_on();
// Forgets every step and frees what they hold (the journal stays on).
void jrn_clear();
// Turns it off and frees everything: store_reset and the end of the program.
void jrn_reset();

// A key or command starts and ends; the changes between make its step.
// jrn_begin (JRN_TYPE) while a key is open makes it a typed key (the key
// loop opens every key as JRN_CMD; typing says so once it knows). A key
// that ends as JRN_CMD ends the run of typed keys, changes or none.
void jrn_begin(int kind);
void jrn_end();
// A key that is not typed data: the run of typed keys is over.
void jrn_break();

// The store's hooks. jrn_cut takes [a, a + n) (as far as the buffer goes)
// out of the buffer into the open step and returns 0: the caller then
// puts the new bytes at a and calls jrn_done. -1: the journal is off or
// could not take them; the caller deletes them itself (deldat).
// (The loads call them for every run: a flag they test first, inline.)
extern int jrn_live;  // on, and a key open
int jrn_takecut(int32_t a, int64_t n);
inline int jrn_cut(int32_t a, int64_t n) { return jrn_live ? jrn_takecut(a, n) : -1; }
void jrn_done();
// putdat's hook: the byte at a is about to become b.
void jrn_noteputb(int32_t a, uint16_t b);
inline void jrn_noteput(int32_t a, uint16_t b) {
  if (jrn_live) jrn_noteputb(a, b);
}
// The journal is editing the buffer itself (undo, redo): the hooks record
// nothing.
int jrn_busy();

// Undo and redo of one step. Results: 0 done, JRN_NONE nothing to undo or
// redo, JRN_NOMEM no memory for it (nothing changed).
enum { JRN_NONE = -1, JRN_NOMEM = -2 };
struct jrn_where {
  int32_t addr = 0;   // the first address the step changed
  int whole = 0;      // the step replaced the whole buffer (a discarding load)
  const char* note = nullptr;  // the step's note (jrn_note); nullptr none
};
int jrn_undo(jrn_where* w);
int jrn_redo(jrn_where* w);

// A text the caller keeps with the open step (the file name a load
// replaced); copied. jrn_undo and jrn_redo hand it back, and jrn_renote
// replaces it on the step they last moved over, so the caller can swap it
// with what it stands for.
void jrn_note(const char* text);
void jrn_renote(const char* text);

// The modified flag: after each key the clean point (the state of the last
// load or save) follows store.modified; undo and redo set store.modified
// from it.
void jrn_sync();
// Positions in the history, for tests: the state now and the clean one
// (-1 none).
int64_t jrn_pos();
int64_t jrn_clean();
int jrn_steps();       // steps kept (done and undone)
int jrn_undoable();    // steps that undo can take back, one by one
int jrn_redoable();    // and that redo can do again

// Memory: gives up the oldest steps (then the undone ones), leaving the one
// being recorded, until about half of what the journal holds is free. 1
// when it freed something. jrn_dropped tells (once) that it did.
int jrn_relieve();
int jrn_dropped();
int64_t jrn_memory();   // bytes of the budget the journal holds
// Every data segment the steps hold, in a fixed order (the spill writes
// them into the new checkpoint behind the buffer's own bytes).
void jrn_visit(void (*fn)(segment* s, void* arg), void* arg);
// Whether a step holds segments of the checkpoint file (a discarding load
// must then keep it).
int jrn_holdsfile();
