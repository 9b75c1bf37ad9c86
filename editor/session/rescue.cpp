// Start-up: a session that ended abnormally left its recovery record; the
// user recovers it (its loads and edits replayed), discards it, or keeps it
// for later.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "editor/buffer/journal.h"
#include "editor/buffer/place.h"
#include "editor/buffer/reclog.h"
#include "editor/buffer/runs.h"
#include "editor/buffer/sink.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/session/commands.h"
#include "editor/session/session.h"
#include "editor/transfer/instream.h"
#include "editor/session/cmd_load.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "winkit/winkit.h"

namespace {

enum { ASK_COLS = 70, ASK_ROWS = 2 };
enum { ASK_RECOVER, ASK_DISCARD, ASK_KEEP };

int ask(const rec_found& f) {
  char date[32];
  const time_t t = static_cast<time_t>(f.mtime);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&t));
  const std::string text = "Edits of " + (f.name.empty() ? std::string("(no file)") : f.name) +
                           " from a session that ended abnormally on " + date +
                           " were found. Recover (Y), discard (N), or keep for later (ESC)?";
  cursor(0);
  // Rows for the words as the kit wraps them, with one to spare.
  const int rows = static_cast<int>(text.size()) / ASK_COLS + 2;
  WINDOW* w = win_create(rows < ASK_ROWS ? ASK_ROWS : rows > 12 ? 12 : rows, ASK_COLS, 0x17);
  int display = ed.colour ? WIN_COLOUR : WIN_MONO;
  if (w) {
    win_select(w);
    win_scroll(0, 7, 1, 0);
    win_setcur(0, 0);
    win_puts(0, text.c_str(), 15, 1, 0);
    if (win_display(w, display, scr.page, 8, (80 - ASK_COLS) / 2, WIN_BORDER_DOUBLE, 4) < 0) {
      win_destroy(w);
      w = nullptr;
    }
  }
  if (!w) prompt(text.substr(0, 79).c_str());  // no room for the window
  int answer;
  for (;;) {
    const int k = kbd_getkey();
    if (k == 'y' || k == 'Y') answer = ASK_RECOVER;
    else if (k == 'n' || k == 'N') answer = ASK_DISCARD;
    else if (k == 27) answer = ASK_KEEP;
    else {
      badkey();
      continue;
    }
    break;
  }
  if (w) {
    win_remove(w);
    win_destroy(w);
  }
  cursor(1);
  return answer;
}

// The copies the record kept of files a save replaced.
struct replay {
  const rec_found* f;
  std::vector<const rec_event*> copies;
  std::string stopped;  // the file that stopped the replay; "" none
};

bool same(const std::string& path, const rec_file& want) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return want.size == -2 && errno == ENOENT;
  int64_t size = 0;
  const uint64_t h = rec_hash(fd, &size);
  close(fd);
  return want.size >= 0 && size == want.size && h == want.hash;
}

// Where the bytes a load read are now: its file, or the copy kept before a
// save replaced it; "" when neither holds them.
std::string source(const replay& r, const rec_file& want) {
  if (same(want.path, want)) return want.path;
  for (const rec_event* c : r.copies)
    if (c->src.size == want.size && c->src.hash == want.hash && same(c->src.path, want))
      return c->src.path;
  return "";
}

bool load(replay& r, const rec_event& e) {
  const std::string path = source(r, e.src);
  if (path.empty()) {
    r.stopped = e.src.path;
    return false;
  }
  if (e.discard) discardbuf();
  xfer_opts o;
  o.io_type = e.io_type;
  o.positions = e.positions;
  o.offset = e.offset;
  o.range_lo = e.range_lo;
  o.range_hi = e.range_hi;
  const std::string ram = getenv("ROMPAD_RAM") ? getenv("ROMPAD_RAM") : "";
  if (o.io_type == FV_IO_RAM) {
    setenv("ROMPAD_RAM", path.c_str(), 1);
  } else if (in_open(path.c_str(), o.io_type != FV_IO_BINARY) != 0) {
    r.stopped = e.src.path;
    return false;
  }
  // The load is repeated as it went: no key stops it, no bad record is
  // shown again, and it stores as many runs as it did.
  const sink was = snk;
  snk.badline = [](const char*, const char*, long) {};
  snk.stop = [] { return 0; };
  snk.readend = [](int) { return 0; };
  snk.progress = [](int64_t, int64_t) {};
  ed.editing = e.merge;
  store.loading = 1;
  rec_runlimit(e.runs);
  tran2bin(o);
  store.loading = 0;
  rec_runlimit(-1);
  snk = was;
  ed.editing = 1;
  if (o.io_type == FV_IO_RAM) {
    if (ram.empty()) unsetenv("ROMPAD_RAM");
    else setenv("ROMPAD_RAM", ram.c_str(), 1);
  }
  ed.filename = e.name;
  fcarry.io_type = o.io_type;  // the save form offers the type of the last load
  rec_event s = e;
  rec_load(s, e.src.path.c_str(), o.io_type == FV_IO_RAM ? -1 : (in.f ? fileno(in.f) : -1));
  ed.top_addr = ed.cursor_addr = buf_begin();
  return true;
}

// One key of the session again: begun as a command, ended as typed or not.
void keyend(int typed) {
  jrn_end();
  jrn_sync();
  rec_endkey(typed, store.modified);
}

void puts_again(const rec_event& e) {
  int32_t a = e.addr;
  for (size_t k = 0; k < e.vals.size(); ++k) {
    if (k > 0 && e.adv[k]) ++a;
    if (k == 0 && e.newrun) {
      jrn_begin(JRN_CMD);  // the key between two runs
      keyend(0);
    }
    jrn_begin(JRN_CMD);
    jrn_begin(JRN_TYPE);
    posdat(a);
    putdat(e.vals[k]);
    rec_put(a, e.vals[k]);
    keyend(1);
  }
}

// Replays the record's events; false where one could not be repeated.
bool run(replay& r) {
  const std::vector<rec_event>& ev = r.f->events;
  for (size_t i = 0; i < ev.size(); ++i) {
    const rec_event& e = ev[i];
    // The history starts after the file named on the command line.
    if (!jrn_on() && !(e.type == REC_LOAD && e.atstart)) jrn_enable(1);
    if (e.type == REC_LOAD && e.atstart) {
      if (!load(r, e)) return false;
      rec_endkey(0, store.modified);
      continue;
    }
    if (e.type == REC_PUT) {
      puts_again(e);
      continue;
    }
    if (e.type == REC_UNDO || e.type == REC_REDO) {
      jrn_where w;
      if (undo_step(e.type == REC_REDO, &w) != 0) {
        r.stopped = "";
        return false;
      }
      ed.cursor_addr = w.whole ? buf_begin() : w.addr;
      continue;
    }
    if (e.type == REC_COPY) {
      rec_adopt(e);
      continue;
    }
    jrn_begin(JRN_CMD);
    switch (e.type) {
      case REC_FILL:
        buf_fill(e.a, static_cast<uint16_t>(e.n), static_cast<uint16_t>(e.b));
        rec_cmd(e.type, e.a, e.n, e.b);
        break;
      case REC_INSERT:
        if (buf_insert(e.a, static_cast<uint16_t>(e.n), static_cast<uint16_t>(e.b)) == 0) setmod();
        rec_cmd(e.type, e.a, e.n, e.b);
        break;
      case REC_DELETE:
        if (buf_delete(e.a, static_cast<uint16_t>(e.n)) == 0) setmod();
        rec_cmd(e.type, e.a, e.n, e.b);
        break;
      case REC_SUM:
        posdat(e.a);
        putdat(static_cast<uint16_t>(e.b));
        rec_cmd(e.type, e.a, e.n, e.b);
        break;
      case REC_DISCARD:
        jrn_note(ed.filename.c_str());
        discardbuf();
        break;
      case REC_LOAD:
        jrn_note(ed.filename.c_str());
        if (!load(r, e)) {
          keyend(0);
          return false;
        }
        break;
      case REC_CLEAN:
        store.modified = 0;
        break;
      default:
        break;
    }
    // A load that left the buffer unmodified did so in its own key.
    if (i + 1 < ev.size() && ev[i + 1].type == REC_CLEAN && ev[i + 1].samekey) {
      store.modified = 0;
      ++i;
    }
    keyend(0);
  }
  return true;
}

// Recovers f: replayed into the empty buffer, the buffer left modified, the
// new session's record written before the old one goes.
void recover(rec_found* f) {
  replay r;
  r.f = f;
  for (const rec_event& e : f->events)
    if (e.type == REC_COPY) r.copies.push_back(&e);
  rec_enable(1);
  ed.editing = 1;
  message(MSG_INFO, "Recovering edits, please standby ...");
  const bool whole = run(r);
  jrn_enable(1);
  setmod();
  ed.status_redraw = 1;
  jrn_sync();
  rec_endkey(0, store.modified);
  rec_flush();
  ed.top_addr = ed.cursor_addr;
  if (whole) {
    message(MSG_INFO, f->cut ? "Edits recovered up to where the record was cut off; the buffer is modified."
                             : "Edits recovered; the buffer is modified.");
    unlink(f->path.c_str());
    rec_release(f);
    return;
  }
  char text[4200];
  if (!r.stopped.empty())
    std::snprintf(text, sizeof text, "Recovery stopped: '%s' has changed since.", r.stopped.c_str());
  else
    std::snprintf(text, sizeof text, "Recovery stopped: an undo could not be repeated.");
  message(MSG_ERROR, text);
  prompt("The record is kept for later.");
  rec_disown();
  rec_release(f);
}

}  // namespace

int rescue_offer() {
  std::vector<rec_found> found = rec_leftovers();
  // Every lock taken goes, whichever way this ends.
  struct releaser {
    std::vector<rec_found>& f;
    ~releaser() {
      for (rec_found& r : f) rec_release(&r);
    }
  } rel{found};
  int done = 0;
  for (rec_found& f : found) {
    if (done) {
      rec_release(&f);
      continue;
    }
    switch (ask(f)) {
      case ASK_RECOVER:
        recover(&f);
        done = 1;
        break;
      case ASK_DISCARD:
        rec_discardfile(&f);
        break;
      default:
        rec_release(&f);
        break;
    }
  }
  return done;
}
