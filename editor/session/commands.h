// The editing commands behind F3, F4, F6, F7, F8 and F9.
#pragma once

#include <cstdint>

void cmd_setaddr();  // F3
void cmd_search();   // F4
void cmd_fill();     // F6
void cmd_insert();   // F7
void cmd_delete();   // F8
void cmd_chksum();   // F9
void cmd_undo();     // Alt-U, Alt-Backspace
void cmd_redo();     // Alt-R
// The undo or redo itself, with the file name a load's step swaps and the
// recovery record's event: 0, JRN_NONE or JRN_NOMEM.
struct jrn_where;
int undo_step(int redo, jrn_where* w);

// The search command's walk: the address of the first place at or after
// addr where the n bytes of pat stand in the buffer, or -1.
int32_t bufsearch(int32_t addr, const uint8_t* pat, int n);

struct cmdstate {
  int32_t last_found = -1;    // address of the last search match
  uint16_t sum = 0;           // the checksum last computed
  char search_text[80] = {};  // the search field keeps its text between searches
};
extern cmdstate cmd;
void cmd_reset();
