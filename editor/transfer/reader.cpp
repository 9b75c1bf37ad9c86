// tran2bin: reads the load's input, record by record or piece by piece, and
// hands the bytes with their scaled incoming addresses to the buffer.
#include "editor/transfer/reader.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/buffer/place.h"
#include "editor/buffer/store.h"
#include "editor/buffer/sink.h"
#include "editor/transfer/rdfmt.h"
#include "editor/transfer/ramimage.h"
#include "winkit/winkit.h"

rdstate rd;

void rd_reset() { rd = rdstate{}; }

int rd_piece(int positions) { return 4096 / place_step(positions); }

namespace {

enum {
  RD_KEYEVERY = 64,     // text lines between two looks at the keyboard
  RD_STRAIGHT = 819,    // Straight hex bytes gathered before they are stored
  RD_MAXPIECE = 4096,
};

const char* const RD_TYPENAMES[] = {"", "", "INTEL ", "MOTOROLA ", "TEKHEX ", "STRAIGHT HEX "};

// The working values of one read.
struct reading {
  xfer_opts o;
  int step = 1;
  int piece = RD_MAXPIECE;
  const char* tname = "";
  const char* line = nullptr;  // the line being handled, for the reports
  int line_n = 0;              // its length (the text is not NUL-terminated)
  long lineno = 0;             // its number in the input, from 1
  int ended = 0;               // an end record was met, or the buffer refused a run
  int dropped = 0;             // data past the buffer's end was reported
  // A record whose incoming addresses reach past this may have data past
  // the buffer's end (a bound below the exact one, to test records quickly).
  int64_t inlimit = 0;
  int refused = 0;             // the buffer found no memory for a run: the load stops
  // Consecutive records gather into one run before they are stored.
  int64_t pend_at = 0;
  int pend_n = 0;
  uint8_t pend[RD_MAXPIECE];
  uint8_t work[2 * RD_MAXPIECE];
};
reading r;

const char* const RD_DROPPED = "tran2bin:  data past the buffer's end (1FFFFFFF) dropped, from %llX";

void badtext(const char* text);

// Data that would land past the buffer's last address is lost: said once a
// load, naming the first address, with the line it is on where there is one.
void dropped(int64_t addr, bool line) {
  if (r.dropped) return;
  r.dropped = 1;
  char text[120];
  snprintf(text, sizeof text, RD_DROPPED, static_cast<unsigned long long>(addr));
  if (line) {
    badtext((std::string(text) + ":").c_str());
  } else {
    message(MSG_ERROR, text);
  }
}

// Stores the bytes of a run that land (place_run decides which, where), whose
// first byte has the scaled incoming address at. Returns whether the input
// is to be read on: 0 when nothing after the run can land, and no data lost
// past the buffer's end is still to be told (the next run would tell it);
// 0 too when the buffer refused the run (no memory even after a spill): the
// load then stops where it got to.
int emit(int64_t at, int n, const uint8_t* bytes) {
  if (r.refused) return 0;
  const placed p = place_run(store.place, at, n);
  if (p.count > 0) {
    if (rd.store)
      rd.store(static_cast<int32_t>(p.at), static_cast<int16_t>(p.count), bytes + p.first);
    else if (storeplaced(p, bytes) == STORE_REFUSED)
      r.refused = r.ended = 1;
  }
  if (r.refused) return 0;
  if (p.over >= 0) dropped(p.over, false);
  return p.more || (p.top && !r.dropped);
}

// A run of any length, stored in pieces. Returns emit's more for the end.
int emit_all(int64_t at, int n, const uint8_t* bytes) {
  int more = 1;
  while (n > 0 && more) {
    int k = n < r.piece ? n : r.piece;
    more = emit(at, k, bytes);
    at += static_cast<int64_t>(k) * r.step;
    bytes += k;
    n -= k;
  }
  return more;
}

// How much of the input has been read, for a long load.
void progress() {
  if (r.o.io_type != FV_IO_RAM) report_progress(in.base + in.pos, in.size);
}

void flushpend() {
  if (r.pend_n > 0) emit(r.pend_at, r.pend_n, r.pend);
  r.pend_n = 0;
}

// A record's bytes: joined to the pending run when they continue it.
void add(int64_t at, int n, const uint8_t* bytes) {
  if (n <= 0) return;
  if (r.pend_n > 0 && at == r.pend_at + static_cast<int64_t>(r.pend_n) * r.step &&
      r.pend_n + n <= r.piece) {
    memcpy(r.pend + r.pend_n, bytes, static_cast<size_t>(n));
    r.pend_n += n;
    return;
  }
  flushpend();
  r.pend_at = at;
  memcpy(r.pend, bytes, static_cast<size_t>(n));
  r.pend_n = n;
}

// A report on the line being handled, with its text.
void badtext(const char* text) {
  static char shown[RD_MAXPIECE + 1];
  const int n = r.line_n < RD_MAXPIECE ? r.line_n : RD_MAXPIECE;
  memcpy(shown, r.line, static_cast<size_t>(n));
  shown[n] = 0;
  report_badline(text, shown, r.lineno);
  rd.errors = 1;
  rd.reports++;
}
[[gnu::format(printf, 1, 2)]] void badline(const char* what, ...) {
  char text[80];
  va_list ap;
  va_start(ap, what);
  vsnprintf(text, sizeof text, what, ap);
  va_end(ap);
  badtext(text);
}
void badrec() { badline("tran2bin:  bad %srecord format:", r.tname); }
void badsum() { badline("tran2bin:  warning, bad %schecksum -", r.tname); }

// One line's reports, then its data. A record with data past the buffer's
// end is named as a bad one is (the runs are stored later, gathered).
void take(rdline& l) {
  for (int i = 0; i < l.nrep; i++) l.rep[i] == RDF_BADSUM ? badsum() : badrec();
  if (l.n > 0) {
    if (l.at + l.n > r.inlimit) {
      const placed p = place_run(store.place, l.at * r.step, l.n);
      if (p.over >= 0) {
        dropped(p.over, true);
        r.inlimit = INT64_MAX / 8;
      }
    }
    add(l.at * r.step, l.n, l.data);
  } else if (l.entry.kind != ENTRY_NONE) {
    // A start address record holds no data.
    rd.entry = l.entry;
    l.entry.kind = ENTRY_NONE;
  }
  if (l.ended) r.ended = 1;
}

bool blank(const char* s, int n) {
  for (int i = 0; i < n; i++)
    if (s[i] != ' ' && s[i] != '\t' && s[i] != '\r') return false;
  return true;
}

void read_text() {
  static char spare[RD_MAXPIECE + 1];
  static rdline l;
  intel_state ist;
  straight_state sst;
  int64_t straight_at = 0;
  int straight_n = 0;
  long lines = 0;    // pieces read
  long lineno = 0;   // the file's line the piece is from
  bool cut = false, goes_on = false;
  const bool marks = rd.textmarks != 0;
  // A UTF-8 byte-order mark before the first line is no part of it.
  if (marks) in_skip("\xEF\xBB\xBF", 3);
  l.entry.kind = ENTRY_NONE;
  int n;
  const char* line;
  while (!r.ended && (n = in_linep(&line, spare, r.piece, &goes_on)) >= 0) {
    if (lines++ % RD_KEYEVERY == 0 && (progress(), report_stop())) break;
    // A piece that goes on a cut line keeps that line's number.
    if (!cut) lineno++;
    cut = goes_on;   // the line goes on in the next piece
    r.line = line;
    r.line_n = n;
    r.lineno = lineno;
    l.n = l.nrep = l.ended = 0;
    switch (r.o.io_type) {
      case FV_IO_INTEL: rd_intel(line, n, &ist, &l); break;
      case FV_IO_MOTOROLA: rd_motorola(line, n, &l); break;
      case FV_IO_TEK: rd_tek(line, n, &l); break;
      default:
        // Straight hex gathers its bytes in work before they are stored
        // (a blank line has none).
        straight_n += rd_straight(line, n, cut, &sst, r.work + straight_n);
        if (straight_n >= RD_STRAIGHT) {
          // Its bytes follow on, so once nothing more can land the rest
          // of the input is not read, as for a binary file.
          if (!emit_all(straight_at, straight_n, r.work)) r.ended = 1;
          straight_at += static_cast<int64_t>(straight_n) * r.step;
          straight_n = 0;
        }
        continue;
    }
    // A blank line is a bad record to the format readers; batch mode
    // passes over it.
    if (marks && l.nrep > 0 && blank(line, n)) continue;
    take(l);
  }
  flushpend();
  if (straight_n > 0) emit_all(straight_at, straight_n, r.work);
  if (in.err) message_sys(MSG_ERROR, "tran2bin:  read error", in.errnum);
}

void read_binary() {
  int64_t p = 0, t = 0;
  while (!in.eof && !in.err && (progress(), !report_stop())) {
    if (in_seek(p) != 0) message_sys(MSG_ERROR, "tran2bin:  seek error", errno);
    int got = in_read(r.work, r.piece);
    if (in.err) message_sys(MSG_ERROR, "tran2bin:  read error", in.errnum);
    if (got > 0) {
      const int more = emit(t, got, r.work);
      p += got;
      t += static_cast<int64_t>(got) * r.step;
      // Past the range or the buffer's last address nothing more can land:
      // the rest of the file is not read (a device or pipe may never end).
      if (!more) break;
    }
  }
}

void read_ram() {
  const int h = ram_open(0);
  int64_t span = static_cast<int64_t>(r.o.range_hi) - r.o.range_lo + 1;
  const int cnt = span < r.piece ? static_cast<int>(span) : r.piece;
  int64_t s = r.o.range_lo, t = r.o.range_lo;
  if (h == RAM_REFUSED) return;
  while (cnt > 0 && s <= r.o.range_hi && !r.refused && !report_stop()) {
    ram_read(h, static_cast<uint32_t>(s), r.work, cnt);
    emit(t, cnt, r.work);
    s += cnt;
    t += static_cast<int64_t>(cnt) * r.step;
  }
  ram_close(h);
}

}  // namespace

int rd_read(const xfer_opts& o) {
  r.o = o;
  r.step = place_step(o.positions);
  r.piece = rd_piece(o.positions);
  r.tname = o.io_type >= 0 && o.io_type <= FV_IO_STRAIGHT ? RD_TYPENAMES[o.io_type] : "";
  r.line = "";
  r.line_n = 0;
  r.lineno = 0;
  r.ended = 0;
  r.dropped = 0;
  // (at + n) * step + offset + place > STORE_LAST needs at + n above this.
  r.inlimit = (static_cast<int64_t>(STORE_LAST) - o.offset - 3) / r.step - 1;
  r.refused = 0;
  r.pend_n = 0;
  rd.errors = 0;
  rd.reports = 0;
  rd.stopped = 0;
  rd.entry = hex_entry{};
  store.place.offset = o.offset;
  store.place.range_lo = o.range_lo;
  store.place.range_hi = o.range_hi;
  store.place.positions = o.positions;
  store.place.merge = o.merge;

  if (o.io_type == FV_IO_RAM) read_ram();
  else if (o.io_type == FV_IO_BINARY) read_binary();
  else read_text();

  progress();
  rd.refused = r.refused;
  rd.stopped = report_readend(rd.errors) ? 1 : 0;
  if (r.refused) message(MSG_ERROR, "tran2bin:  not enough memory, load stopped");
  rd.errors = 0;
  return 0;
}
