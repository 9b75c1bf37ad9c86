// Batch mode's driver: each operation as the editor's command does it, on
// one buffer, reporting to standard error.
#include "editor/session/batch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "cli/cli.h"
#include "editor/buffer/ckpfile.h"
#include "editor/buffer/recover.h"
#include "editor/buffer/runs.h"
#include "editor/buffer/sink.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/forms/values.h"
#include "editor/transfer/outfile.h"
#include "editor/transfer/instream.h"
#include "editor/transfer/reader.h"
#include "editor/transfer/save.h"
#include "editor/transfer/writer.h"
#include "winkit/winkit.h"

namespace {

enum { BA_PROGRESS_AFTER_MS = 1000 };

// What the sink needs to know of the running operation.
struct batchstate {
  int errors = 0;           // error messages and bad lines of this operation
  const char* what = "";    // "loading" or "saving", for the progress line
  const char* file = "";    // the file being read, for the bad lines
  std::string about;        // what the operation's messages are about: its file or option
  std::chrono::steady_clock::time_point start;
  int shown = -1;           // percentage last shown, -1 none yet
  int tty = 0;              // standard error is a terminal
};
batchstate bs;

void endprogress() {
  if (bs.shown >= 0) std::fputs("\n", stderr);
  bs.shown = -1;
}

// Every line names what it is about: the operation's file or option,
// unless the text names it already (in quotes, as "hexopen:  failed to open
// 'x.bin'" does, or an option's own message).
void sayabout(int level, const char* text, int err) {
  if (level == MSG_ERROR) bs.errors++;
  // A blank message only clears the editor's line: nothing to say here.
  if (!text || text[std::strspn(text, " ")] == 0) return;
  endprogress();
  std::string line = "rompad: ";
  const std::string& a = bs.about;
  if (!a.empty() && std::strncmp(text, "--", 2) != 0 &&
      std::strstr(text, ("'" + a + "'").c_str()) == nullptr && std::strstr(text, a.c_str()) != text)
    line += a + ": ";
  line += text;
  if (err) line += std::string(": ") + std::strerror(err);
  std::fprintf(stderr, "%s\n", line.c_str());
}

void say(int level, const char* text) { sayabout(level, text, 0); }

// Condensing and spilling are the buffer's own business: a script needs
// neither line, and the progress line shows that the run is alive.
void busy(const char*) {}

void badline(const char* what, const char* line, long lineno) {
  bs.errors++;
  endprogress();
  std::fprintf(stderr, "rompad: %s:%ld: %s %s\n", bs.file, lineno, what, line);
}

void progress(int64_t done, int64_t total) {
  if (!bs.tty || total <= 0) return;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - bs.start).count();
  if (ms < BA_PROGRESS_AFTER_MS) return;
  int pct = static_cast<int>(done * 100 / total);
  if (pct > 100) pct = 100;
  if (pct == bs.shown) return;
  bs.shown = pct;
  std::fprintf(stderr, "\rrompad: %s %s %3d%%", bs.what, bs.file, pct);
  std::fflush(stderr);
}

void begin(const char* what, const char* file, const std::string& about) {
  bs.errors = 0;
  bs.what = what;
  bs.file = file;
  bs.about = about;
  bs.start = std::chrono::steady_clock::now();
  bs.shown = -1;
}

bool exists(const char* name) {
  // A named pipe is there without being opened (which waits for a writer).
  if (devicefile(name)) return true;
  int h = -1;
  if (fil_open(name, &h, 0) != 0 || h < 0) return false;
  fil_close(h);
  return true;
}

[[gnu::format(printf, 1, 2)]] void errorf(const char* fmt, ...) {
  char text[4200];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  message(MSG_ERROR, text);
}

// The range given with a load (sign +1) or a save (-1), checked as the
// form's range field checks it against the type and the offset: false after
// the field's message.
bool given_range(const bop& b, xfer_opts& o, int sign) {
  const char* e = val_ramcap(b.hi, o.io_type);
  if (!e) e = val_offrange(b.lo, o.offset, sign);
  if (e) {
    message(MSG_ERROR, ("--range '" + b.range_text + "': " + e).c_str());
    return false;
  }
  o.range_lo = b.lo;
  o.range_hi = b.hi;
  return true;
}

// Between the operations: what the loads have left.
struct session {
  int loads = 0;                  // loads done: the next one merges
  int16_t last_type = FV_IO_BINARY;  // of the last load or save: the next save's default
  hex_entry entry;                // the last start address read or set, for the saves
};

// The type a well-known extension of the file's name gives, or 0.
int16_t typeofname(const std::string& name) {
  static const struct {
    const char* ext;
    int16_t type;
  } EXTS[] = {{"bin", FV_IO_BINARY},   {"img", FV_IO_BINARY},    {"rom", FV_IO_BINARY},
              {"hex", FV_IO_INTEL},    {"ihex", FV_IO_INTEL},    {"ihx", FV_IO_INTEL},
              {"s19", FV_IO_MOTOROLA}, {"s28", FV_IO_MOTOROLA},  {"s37", FV_IO_MOTOROLA},
              {"srec", FV_IO_MOTOROLA}, {"mot", FV_IO_MOTOROLA}, {"s", FV_IO_MOTOROLA},
              {"tek", FV_IO_TEK}};
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  const std::string ext = name.substr(dot + 1);
  for (const auto& e : EXTS)
    if (!strcasecmp(ext.c_str(), e.ext)) return e.type;
  return 0;
}

// The load form's values as a user would leave them, then the reader.
void load(const bop& b, session& s) {
  begin("loading", b.file.c_str(), b.file.empty() ? std::string("--load") : b.file);
  xfer_opts o;
  if (b.has_type) {
    o.io_type = b.type;
  } else if (int16_t t = typeofname(b.file)) {
    o.io_type = t;
  } else {
    if (!exists(b.file.c_str())) return errorf("chkfile:  '%s', file does not exist", b.file.c_str());
    int16_t g = guessfile(b.file.c_str(), 1);
    // A pipe's type is not guessed (guessfile says so): the load needs --type.
    // Nor is a file that cannot be read loaded as binary.
    if (bs.errors || (!g && devicefile(b.file.c_str()))) return;
    o.io_type = g ? g : static_cast<int16_t>(FV_IO_BINARY);
  }
  const bool ram = o.io_type == FV_IO_RAM;
  if (ram) {
    if (!b.file.empty()) setenv("ROMPAD_RAM", b.file.c_str(), 1);
  } else if (!exists(b.file.c_str())) {
    return errorf("chkfile:  '%s', file does not exist", b.file.c_str());
  }
  o.offset = b.offset;
  o.range_lo = 0;
  o.range_hi = ram ? FV_RAMTOP : FV_TOP;
  val_inshift(o.offset, &o.range_lo, &o.range_hi);
  if (b.has_range && !given_range(b, o, 1)) return;
  o.positions = b.positions;
  o.merge = static_cast<int16_t>(s.loads > 0);
  if (!ram) {
    closein();
    if (in_open(b.file.c_str(), o.io_type != FV_IO_BINARY) != 0) {
      const int err = errno;
      return message_sys(MSG_ERROR, ("Unable to open '" + b.file + "'").c_str(), err);
    }
  }
  store.loading = 1;
  rd.textmarks = 1;
  rd_read(o);
  rd.textmarks = 0;
  store.loading = 0;
  closein();
  if (rd.entry.kind != ENTRY_NONE) s.entry = rd.entry;
  s.loads++;
  s.last_type = o.io_type;
}

// The save form's values as a user would leave them, the backup, the writer.
void save(const bop& b, session& s) {
  begin("saving", b.file.c_str(), b.file.empty() ? std::string("--save") : b.file);
  xfer_opts o;
  const int16_t named = typeofname(b.file);
  o.io_type = b.has_type ? b.type : named ? named : s.last_type;
  const bool ram = o.io_type == FV_IO_RAM;
  if (ram && !b.file.empty()) setenv("ROMPAD_RAM", b.file.c_str(), 1);
  o.offset = b.offset;
  val_saverange(o.io_type, &o.range_lo, &o.range_hi);
  if (val_outshift(o.offset, &o.range_lo, &o.range_hi) < 0)
    return message(MSG_ERROR,
                   ("--offset '" + b.offset_text + "': Failed to recognize input as a number").c_str());
  if (b.has_range && !given_range(b, o, -1)) return;
  o.positions = b.positions;
  o.write_ff = static_cast<int16_t>(b.ff && hextype(o.io_type));
  o.entry = s.entry;
  // Records of every size in one block, as srec_cat writes them: objcopy
  // stops at the first end record.
  o.oneblock = 1;
  // The save from the exit dialog condenses the buffer first; the records
  // follow the runs of the buffer, so batch mode does the same.
  packdat();
  s.last_type = o.io_type;
  // A build makes no backups unless asked: two outputs sharing a .BAK name
  // (fw.even.hex, fw.odd.hex) would race for it.
  const int rule = b.backup ? SAVE_BAK_MUST : SAVE_NOBAK;
  if (save_file(o, b.file, nullptr, rule) < 0 && bs.errors == 0) bs.errors++;
}

void edit(const bop& b) {
  begin("", "", b.what);
  const char* toolong = b.dec ? "Failed to recognize input as a valid number (1 - 65535)"
                              : "Failed to recognize input as a valid number (1 - 0xFFFF)";
  switch (b.kind) {
    case BOP_FILL:
    case BOP_INSERT:
      // The address and count fields keep the run inside the address space.
      if (!val_span(b.addr, b.count, b.kind == BOP_INSERT, buf_size()))
        return message(MSG_ERROR, toolong);
      if ((b.kind == BOP_FILL ? buf_fill(b.addr, b.count, b.byte)
                              : buf_insert(b.addr, b.count, b.byte)) != 0)
        message(MSG_ERROR, toolong);
      setmod();
      return;
    case BOP_DELETE:
      if (buf_delete(b.addr, b.count) == -1) message(MSG_INFO, "Past end-of-file; nothing to delete.");
      else setmod();
      return;
    default: {
      uint16_t sum = rangesum(b.lo, b.hi);
      if (b.has_at) sum_store(b.addr, b.lo, b.hi, static_cast<uint8_t>(b.byte), &sum);
      // A sum that does not reach its reader fails the run, as a save does.
      if (std::printf("%04X\n", static_cast<unsigned>(sum)) < 0 || std::fflush(stdout) != 0)
        message_sys(MSG_ERROR, "failed to write the sum to standard output", errno);
      return;
    }
  }
}

}  // namespace

int batch_run(const std::vector<bop>& ops) {
  snk = sink{};
  snk.message = say;
  snk.syserror = sayabout;
  snk.badline = badline;
  snk.progress = progress;
  snk.busy = busy;
  bs = batchstate{};
  bs.tty = isatty(2);
  // Nothing could use a batch run's checkpoint after it: a signal that ends
  // the run deletes it too.
  ckp_dropondeath(1);
  if (!store.cur) initdat();
  session s;
  int status = 0;
  for (const bop& b : ops) {
    switch (b.kind) {
      case BOP_LOAD: load(b, s); break;
      case BOP_SAVE: save(b, s); break;
      case BOP_ENTRY:
        s.entry.kind = b.has_entry ? ENTRY_LINEAR : ENTRY_NONE;
        s.entry.value = b.entry;
        break;
      default: edit(b); break;
    }
    endprogress();
    if (bs.errors) {
      // What follows would work on a buffer or files that are not as meant.
      status = 1;
      break;
    }
  }
  closein();
  delckp();
  freedat();
  return status;
}

int batch_main(int argc, char** argv) {
  std::vector<bop> ops;
  int help = 0;
  snk = sink{};
  snk.message = say;
  if (batch_parse(argc, argv, &ops, &help) != 0) return 1;
  if (help)
    return cli_out("rompad", "--help",
                   std::string("Usage: rompad [FILE]\n       rompad --load FILE [options] ... "
                               "--save FILE [options] ...\n\n") +
                       "The editor's screen is 80 x 25. A terminal of 24 rows shows it without\n"
                       "the function-key line (F1 help, F2 radix, F3 set address, F4 search,\n"
                       "F5 load, F6 fill, F7 insert, F8 delete, F9 checksum, F10 quit; in a\n"
                       "form F9 accepts, F10 or ESC quits); 25 rows show it again.\n"
                       "Alt-U (or Alt-Backspace, or Esc then u) undoes the last change to the\n"
                       "buffer, Alt-R (Esc then r) redoes it. While the buffer is modified a\n"
                       "recovery record is kept in $TMPDIR/rompad-UID; a session that ended\n"
                       "abnormally is offered for recovery at the next start.\n\n" +
                       BATCH_HELP);
  return batch_run(ops);
}
