// Checks of the load and save forms: file name, type, offset, range,
// buffer positions and the FF question; and guessing a file's type.
#include <cstring>
#include <string>

#include "editor/buffer/store.h"
#include "editor/forms/field.h"
#include "editor/forms/values.h"
#include "editor/view/report.h"
#include "winkit/winkit.h"

namespace {

const char* const FF_QUESTION = "Write non-significant FF data to file (Yes, No)";

void errorf(const char* fmt, const std::string& name) {
  std::string s = fmt;
  const size_t at = s.find("%s");
  // Built anew rather than replaced in place: GCC 12's -O3 warns of an
  // overlap in std::string::replace that cannot happen.
  if (at != std::string::npos) s = s.substr(0, at) + name + s.substr(at + 2);
  message(MSG_ERROR, s.c_str());
}

bool exists(const char* name) {
  if (!std::strpbrk(name, "*?") && fil_find(name, 0, nullptr) == 0) return true;
  int h = -1;
  if (fil_open(name, &h, 0) != 0 || h < 0) return false;
  fil_close(h);
  return true;
}

// Selects button `type` of the type item when it shows another.
void showtype(int16_t t) {
  xfer_opts& o = xo();
  if (item_sel(t) == o.io_type) return;
  item_setsel(t, o.io_type);
  drawbuttons(t, 0);
}

void dropname(int16_t file) {
  if (ed.filename.empty()) return;
  ed.filename.clear();
  item_settext(file, "");
  drawitem(file);
}

}  // namespace

int16_t guesstype() { return guessfile(ed.filename.c_str()); }

int16_t chkfile(int16_t i) {
  xfer_opts& o = xo();
  const char* t = ftext(i);
  if (t[0] && !exists(t)) {
    errorf("chkfile:  '%s', file does not exist", t);
    item_settext(i, "");
    drawitem(i);
    o.io_type = FV_IO_RAM;
    ed.filename.clear();
  } else if (!t[0]) {
    o.io_type = FV_IO_RAM;
    ed.filename.clear();
  } else {
    ed.filename = t;
    if (o.range_lo != 0 || o.range_hi != FV_TOP) {
      o.range_lo = 0;
      o.range_hi = FV_TOP;
      setrange((int16_t)(i + 3), o.range_lo, o.range_hi);
      drawitem((int16_t)(i + 3));
    }
    int16_t g = guesstype();
    o.io_type = g ? g : (int16_t)FV_IO_BINARY;
  }
  showtype((int16_t)(i + 1));
  return 0;
}

int16_t intype(int16_t i) {
  xfer_opts& o = xo();
  int16_t g = guesstype();
  o.io_type = item_sel(i);
  // A pipe's type is not guessed, so the type chosen keeps its name.
  if ((g != 0 || devicefile(ed.filename.c_str())) && o.io_type != FV_IO_RAM) return 0;
  dropname((int16_t)(i - 1));
  if (ramclamp(&o.range_lo, &o.range_hi, o.io_type)) {
    setrange((int16_t)(i + 2), o.range_lo, o.range_hi);
    return itembit((int16_t)(i + 2));
  }
  return 0;
}

int16_t inoffset(int16_t i) {
  xfer_opts& o = xo();
  int16_t r = chkoffset(i);
  if (r) return r;
  if (!val_inshift(o.offset, &o.range_lo, &o.range_hi)) return 0;
  setrange((int16_t)(i + 1), o.range_lo, o.range_hi);
  return itembit((int16_t)(i + 1));
}

namespace {

// A load or save range: the range check, then the range must not put data
// below address 0 once the offset is applied (sign +1 adds it, -1 subtracts).
int16_t offrange(int16_t i, int32_t cap, int sign) {
  xfer_opts& o = xo();
  int32_t klo = o.range_lo, khi = o.range_hi;
  int16_t r = rangecheck(i, cap, &o.range_lo, &o.range_hi, o.io_type);
  if (r) return r;
  const char* e = val_offrange(o.range_lo, o.offset, sign);
  if (!e) return 0;
  message(MSG_ERROR, e);
  o.range_lo = klo;
  o.range_hi = khi;
  setrange(i, klo, khi);
  return itembit(i);
}

}  // namespace

// Incoming addresses may lie anywhere in 31 bits; the offset maps them.
int16_t inrange(int16_t i) { return offrange(i, INT32_MAX, 1); }

int16_t outfile(int16_t i) {
  xfer_opts& o = xo();
  const char* t = ftext(i);
  int16_t type = (int16_t)(i + 1);
  if (!t[0]) {
    o.io_type = FV_IO_RAM;
    ed.filename.clear();
    showtype(type);
    return 0;
  }
  ed.filename = t;
  if (item_sel(type) != FV_IO_RAM) return 0;
  o.io_type = FV_IO_BINARY;
  showtype(type);
  val_saverange(o.io_type, &o.range_lo, &o.range_hi);
  int16_t range = (int16_t)(i + 3);
  setrange(range, o.range_lo, o.range_hi);
  drawitem(range);
  return 0;
}

int16_t outtype(int16_t i) {
  xfer_opts& o = xo();
  o.io_type = item_sel(i);
  int16_t file = (int16_t)(i - 1), range = (int16_t)(i + 2);
  if (o.io_type == FV_IO_RAM) {
    dropname(file);
    if (ramclamp(&o.range_lo, &o.range_hi, o.io_type)) {
      setrange(range, o.range_lo, o.range_hi);
      return itembit(range);
    }
    return 0;
  }
  if (ed.filename.empty()) {
    message(MSG_ERROR, "Requested input type requires a file name");
    o.io_type = FV_IO_RAM;
    item_setsel(i, FV_IO_RAM);
    drawbuttons(i, 0);
  }
  menuitem& ff = form.menu[form.ff_item];
  if (hextype(o.io_type)) {
    if (ff.check) return 0;
    ff.caption = FF_QUESTION;
    ff.flags = ITEM_BUTTONS | 0x21;
    ff.check = setff;
    o.write_ff = 0;  // the question comes back showing No
    return itembit(form.ff_item);
  }
  ff.caption = " ";
  ff.flags = ITEM_LABEL;
  ff.check = nullptr;
  return itembit(form.ff_item);
}

int16_t outoffset(int16_t i) {
  xfer_opts& o = xo();
  int32_t before = o.offset, last = fcarry.last_offset;
  int16_t r = chkoffset(i);
  if (r) return r;
  const int moved = val_outshift(o.offset, &o.range_lo, &o.range_hi);
  if (moved == 0) return 0;
  if (moved < 0) {
    message(MSG_ERROR, "Failed to recognize input as a number");
    o.offset = before;
    fcarry.last_offset = last;
    setlong(i, before);
    return itembit(i);
  }
  setrange((int16_t)(i + 1), o.range_lo, o.range_hi);
  return itembit((int16_t)(i + 1));
}

int16_t outrange(int16_t i) { return offrange(i, FV_TOP, -1); }

int16_t setpos(int16_t i) {
  xo().positions = (int16_t)(item_sel(i) + 1);
  return 0;
}

int16_t setff(int16_t i) {
  xo().write_ff = item_sel(i) == 0 ? 1 : 0;
  return 0;
}
