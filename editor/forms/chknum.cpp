// Checks of the address, count, byte, string and range fields, and the
// checksum preview.
#include <cstdio>
#include <cstring>

#include "editor/buffer/store.h"
#include "editor/forms/field.h"
#include "editor/forms/values.h"
#include "editor/view/report.h"

namespace {

// Whether count bytes from addr stay inside the buffer's address space, for
// the fill and insert forms (insert also pushes the buffer's end up).
bool spanok(int32_t addr, uint16_t count, bool atend) {
  if (nv().span == FV_SPAN_NONE) return true;
  const bool insert = atend && nv().span == FV_SPAN_INSERT;
  return val_span(addr, count, insert, insert ? buf_size() : 0);
}

bool hexdigit(char c, int* v) {
  if (c >= '0' && c <= '9') *v = c - '0';
  else if (c >= 'a' && c <= 'f') *v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') *v = c - 'A' + 10;
  else return false;
  return true;
}

}  // namespace

int16_t chkaddr(int16_t i) {
  num_values& n = nv();
  int32_t v = 0;
  if (!val_address(ftext(i), ed.decimal, &v) && spanok(v, n.count ? n.count : 1, false)) {
    n.address = v;
    return 0;
  }
  message(MSG_ERROR, "Failed to recognize input as a valid address");
  setlong(i, n.address);
  return itembit(i);
}

int16_t chksumaddr(int16_t i) {
  num_values& n = nv();
  const char* t = ftext(i);
  if (!std::strcmp(t, "none") || !std::strcmp(t, "NONE")) {
    n.address = -1;
    return 0;
  }
  int32_t v = 0;
  if (!val_address(t, ed.decimal, &v)) {
    n.address = v;
    return 0;
  }
  message(MSG_ERROR, "Failed to recognize input as a valid address");
  n.address = -1;
  item_settext(i, "none");
  return itembit(i);
}

namespace {

// A count or byte field: the value when check accepts it and ok agrees,
// else the check's message and the field rewritten with the value kept.
int16_t wordcheck(int16_t i, uint16_t* val, const char* (*check)(const char*, int, uint16_t*, int),
                  bool (*ok)(uint16_t)) {
  uint16_t v = 0;
  const char* e = check(ftext(i), ed.decimal, &v, 0);
  if (!e && ok(v)) {
    *val = v;
    return 0;
  }
  if (!e) e = check("", ed.decimal, &v, 0);  // the check's message for a refused value
  message(MSG_ERROR, e);
  setword(i, *val);
  return itembit(i);
}

}  // namespace

int16_t chkcount(int16_t i) {
  return wordcheck(i, &nv().count, val_count,
                   [](uint16_t v) { return spanok(nv().address, v, true); });
}

int16_t chkbyte(int16_t i) {
  return wordcheck(i, &nv().byte_val, val_byte, [](uint16_t) { return true; });
}

int16_t chkstring(int16_t i) {
  search_values& s = sv();
  s.count = 0;
  const menuitem& m = form.menu[i];
  const char* t = ftext(i);
  int len = m.textlen;
  if (len <= 0) return 0;
  if (t[0] == '\'') {
    int n = len - 1 > FV_SEARCHMAX ? FV_SEARCHMAX : len - 1;
    std::memcpy(s.search_bytes, t + 1, (size_t)(n > 0 ? n : 0));
    s.count = (uint16_t)(n > 0 ? n : 0);
    return 0;
  }
  int n = 0;
  bool bad = len % 2 != 0 || len / 2 > FV_SEARCHMAX;
  for (int k = 0; !bad && k + 1 < len; k += 2) {
    int hi = 0, lo = 0;
    if (!hexdigit(t[k], &hi) || !hexdigit(t[k + 1], &lo)) bad = true;
    else s.search_bytes[n++] = (uint8_t)(hi * 16 + lo);
  }
  if (!bad) {
    s.count = (uint16_t)n;
    return 0;
  }
  message(MSG_ERROR, "Invalid Hex string; prefix an ASCII string with a ' (single character quote)");
  item_settext(i, "");
  return itembit(i);
}

int ramclamp(int32_t* lo, int32_t* hi, int16_t type) {
  if (!val_ramcap(*hi, type)) return 0;
  *hi = FV_RAMTOP;
  if (*lo > FV_RAMTOP) *lo = 0;
  return 1;
}

int16_t rangecheck(int16_t i, int32_t cap, int32_t* lo, int32_t* hi, int16_t type) {
  int32_t l = 0, h = 0;
  if (const char* e = val_range(ftext(i), ed.decimal, cap, &l, &h)) {
    message(MSG_ERROR, e);
    // An empty field takes the whole range again; other values stay.
    if (form.menu[i].textlen == 0) {
      *lo = 0;
      *hi = type == FV_IO_RAM ? FV_RAMTOP : FV_TOP;
    }
    setrange(i, *lo, *hi);
    return itembit(i);
  }
  *lo = l;
  *hi = h;
  if (const char* e = val_ramcap(*hi, type)) {
    ramclamp(lo, hi, type);
    message(MSG_ERROR, e);
    setrange(i, *lo, *hi);
    return itembit(i);
  }
  return 0;
}

// Buffer ranges end at the last buffer address. The checksum form's range
// keeps to RAM's limit when the last load or save was RAM.
int16_t chkrange(int16_t i) {
  return rangecheck(i, FV_TOP, &smv().range_lo, &smv().range_hi, fcarry.io_type);
}

int16_t chkoffset(int16_t i) {
  int32_t v = 0;
  if (!val_offset(ftext(i), ed.decimal, &v)) {
    xo().offset = fcarry.last_offset = v;
    return 0;
  }
  message(MSG_ERROR, "Failed to recognize input as a number");
  setlong(i, xo().offset);
  return itembit(i);
}

int sumfix(int32_t addr, uint16_t sum, uint8_t* oldv, uint8_t* newv) {
  return sum_fixbyte(addr, smv().range_lo, smv().range_hi, (uint8_t)nv().byte_val, sum, oldv, newv);
}

int16_t showsum(int16_t i) {
  if (item_sel(i) == 1) return 0;
  sum_values& sm = smv();
  const int32_t addr = nv().address;
  uint16_t sum = rangesum(sm.range_lo, sm.range_hi);
  const char* at = ftext(sm.sumaddr_item);
  uint8_t oldv = 0, newv = 0;
  bool fix = at[0] != 'n' && at[0] != 'N' && addr >= 0 && sumfix(addr, sum, &oldv, &newv);
  item_setsel(i, 1);
  drawbuttons(i, 0);
  char(*l)[80] = sm.sumlabel;
  std::snprintf(l[0], sizeof l[0], "Current checksum:  %X", (unsigned)sum);
  std::snprintf(l[1], sizeof l[1], "Current range:     %lX,%lX", (unsigned long)(uint32_t)sm.range_lo,
                (unsigned long)(uint32_t)sm.range_hi);
  std::snprintf(l[2], sizeof l[2], "Force sum to:      %.60s", ftext(sm.force_item));
  std::snprintf(l[3], sizeof l[3], "Sum location:      %.60s", at);
  if (fix)
    std::snprintf(l[4], sizeof l[4], "Location value:    old -> %2X   new -> %2X", (unsigned)oldv,
                  (unsigned)newv);
  else
    std::snprintf(l[4], sizeof l[4], " ");
  for (int k = 0; k < 5; k++)
    if (6 + k < form.nmenu) form.menu[6 + k].caption = l[k];
  return 0x7C0;
}
