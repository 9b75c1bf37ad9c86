// Helpers the field checks share: reading and rewriting an item's text.
#pragma once

#include <cstdint>

#include "editor/forms/checks.h"
#include "editor/forms/form.h"
#include "editor/forms/formvals.h"
#include "editor/view/report.h"

inline int16_t itembit(int16_t i) { return (int16_t)(1 << i); }
inline const char* ftext(int16_t i) {
  const menuitem& m = form.menu[i];
  return m.text ? m.text : "";
}

inline void setlong(int16_t i, int32_t v) {
  char buf[40];
  wrlong(buf, sizeof buf, ed.decimal, v);
  item_settext(i, buf);
}
inline void setrange(int16_t i, int32_t lo, int32_t hi) {
  char buf[40];
  wrrange(buf, sizeof buf, ed.decimal, lo, hi);
  item_settext(i, buf);
}
inline void setword(int16_t i, uint16_t v) {
  char buf[40];
  wrword(buf, sizeof buf, ed.decimal, v);
  item_settext(i, buf);
}

// The running form's values (form.h says which forms have which).
inline xfer_opts& xo() { return *form.xfer; }
inline num_values& nv() { return *form.num; }
inline search_values& sv() { return *form.search; }
inline sum_values& smv() { return *form.sum; }

// Range check of the range lo, hi with an upper bound for its high end;
// type is the input or output type whose RAM limit it keeps to.
int16_t rangecheck(int16_t i, int32_t cap, int32_t* lo, int32_t* hi, int16_t type);
// Clamps the range lo, hi to what RAM can reach when type is RAM; 1 when it changed.
int ramclamp(int32_t* lo, int32_t* hi, int16_t type);
