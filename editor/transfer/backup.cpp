#include "editor/transfer/backup.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <atomic>
#include <csignal>

#include "editor/buffer/sink.h"
#include "editor/transfer/outpipe.h"
#include "winkit/winkit.h"

#include <fcntl.h>
#include <unistd.h>

std::string bakname(const std::string& name) {
  size_t base = name.find_last_of('/');
  base = base == std::string::npos ? 0 : base + 1;
  size_t dot = name.find('.', base);
  if (dot == std::string::npos) return name + ".BAK";
  std::string ext = name.substr(dot + 1);
  if (ext.size() == 3 && tolower(static_cast<unsigned char>(ext[0])) == 'b' &&
      tolower(static_cast<unsigned char>(ext[1])) == 'a' &&
      tolower(static_cast<unsigned char>(ext[2])) == 'k')
    return "";
  return name.substr(0, dot) + ".BAK";
}

namespace {

void renamed(const char* fmt, int level, const std::string& a, const std::string& b) {
  char text[2 * 4096 + 40];
  snprintf(text, sizeof text, fmt, a.c_str(), b.c_str());
  message(level, text);
}

// Moves the old file out of the way under a name of its own next to it, so
// that a failed save can put it back; "" (aside set to the last name tried)
// when it cannot be moved.
std::string moveaside(const std::string& name, std::string& aside) {
  for (int i = 0; i < 100; i++) {
    aside = name + ".rompad-old" + (i ? std::to_string(i) : "");
    if (fil_rename(name.c_str(), aside.c_str()) == 0) return aside;
    fil_info info;
    if (fil_find(aside.c_str(), 0, &info) != 0) break;   // not taken: the rename itself fails
  }
  return "";
}

std::string setaside(const std::string& name) {
  std::string aside;
  if (!moveaside(name, aside).empty()) return aside;
  renamed("Failed to rename '%s' to '%s'", MSG_ERROR, name, aside);
  return "";
}

// The old file's bytes, for a failed save to write back where the file
// could not be moved out of the way (a folder that cannot be written, a
// rename refused): hexopen is about to truncate it.
void keepbytes(const std::string& name, bakstate& b) {
  int h = -1;
  if (fil_open(name.c_str(), &h, 0) != 0 || h < 0) return;
  std::string data;
  char piece[1 << 16];
  uint32_t done = 0;
  int e = 0;
  while ((e = fil_read(h, piece, sizeof piece, &done)) == 0 && done > 0) data.append(piece, done);
  fil_close(h);
  if (e != 0) return;
  b.kept = std::move(data);
  b.haskept = 1;
}

}  // namespace

bakstate backup(const std::string& name, int64_t need) {
  bakstate b;
  fil_info info;
  if (name.empty() || fil_find(name.c_str(), 0, &info) != 0) return b;
  // A device or a pipe is no file to back up: renamed, its name would be a
  // plain file afterwards (as root, /dev/null's).
  if (info.attribute & FIL_ADEVICE) {
    b.device = 1;
    return b;
  }
  // The room of the file system the file is saved to, not the current one.
  const int64_t room = fil_pathfree(name.c_str());
  const std::string bak = bakname(name);
  if (room >= 0 && room <= need) {
    message(MSG_INFO, "Not enough disk space to make a back-up copy.");
  } else if (!bak.empty()) {
    // An older backup is kept aside, not deleted, until the save is done: a
    // failed save puts it back. Where it cannot be moved it is deleted, as
    // it always was.
    if (fil_find(bak.c_str(), 0, &info) == 0) {
      std::string aside;
      b.oldbak = moveaside(bak, aside);
      if (b.oldbak.empty()) remove(bak.c_str());
    }
    if (fil_rename(name.c_str(), bak.c_str()) == 0) {
      renamed("File '%s' renamed to '%s'", MSG_INFO, name, bak);
      b.moved = bak;
      b.keep = 1;
    } else {
      // No backup then; the old file still waits aside (or its bytes in
      // memory) until the new one is complete.
      renamed("Failed to rename '%s' to '%s'", MSG_ERROR, name, bak);
      std::string aside;
      b.moved = moveaside(name, aside);
      if (b.moved.empty()) keepbytes(name, b);
    }
    return b;
  }
  // No backup is kept (no room for one, or the name is a backup's own): the
  // old file stays aside until the new one is complete.
  b.moved = setaside(name);
  if (b.moved.empty()) keepbytes(name, b);
  return b;
}

void backup_end(const bakstate& b, const std::string& name, int saved, int created) {
  if (saved) {
    if (!b.moved.empty() && !b.keep) remove(b.moved.c_str());
    // The older backup goes once a new one stands in its place.
    if (!b.oldbak.empty()) {
      if (b.keep)
        remove(b.oldbak.c_str());
      else
        fil_rename(b.oldbak.c_str(), bakname(name).c_str());
    }
    return;
  }
  // A failed save leaves nothing that looks like a finished file.
  if (created && b.haskept) {
    // The old file could not be moved: its bytes go back over the output.
    int h = -1;
    uint32_t done = 0;
    int ok = fil_create(name.c_str(), &h, 0) == 0 && h >= 0 &&
             fil_write(h, b.kept.data(), static_cast<uint32_t>(b.kept.size()), &done) == 0 &&
             done == b.kept.size();
    if (h >= 0 && fil_close(h) != 0) ok = 0;
    if (!ok) {
      std::string text = "Failed to write the old contents back to '" + name + "'";
      message(MSG_ERROR, text.c_str());
    }
  } else if (created) {
    remove(name.c_str());
  }
  int back = 1;   // the backup name is free again
  if (!b.moved.empty()) {
    if (fil_rename(b.moved.c_str(), name.c_str()) == 0) {
      if (b.keep) renamed("File '%s' renamed to '%s'", MSG_INFO, b.moved, name);
    } else {
      renamed("Failed to rename '%s' to '%s'", MSG_ERROR, b.moved, name);
      back = !b.keep;
    }
  }
  if (b.oldbak.empty()) return;
  const std::string bak = bakname(name);
  if (!back || fil_rename(b.oldbak.c_str(), bak.c_str()) != 0)
    renamed("Failed to rename '%s' to '%s'", MSG_ERROR, b.oldbak, bak);
}

namespace {

// What a save ended by a signal must undo, in plain arrays that the kit's
// signal hook can use with unlink and rename alone.
enum { BK_PATH = 4200 };
struct killundo {
  char name[BK_PATH];     // the output, removed when created is set
  char moved[BK_PATH];    // the old file, renamed back to name ("" none)
  char oldbak[BK_PATH];   // an older backup, renamed back to bak ("" none)
  char bak[BK_PATH];
  int created;
  const char* kept;       // the old file's bytes to write back (nullptr none)
  size_t nkept;
};
killundo ku;
volatile sig_atomic_t ku_armed = 0;

void undo_onkill() {
  if (!ku_armed) return;
  ku_armed = 0;
  outpipe_halt();  // no more of the new output lands after the undo
  if (ku.created && ku.kept) {
    int fd = open(ku.name, O_WRONLY | O_TRUNC);
    for (size_t put = 0; fd >= 0 && put < ku.nkept;) {
      ssize_t w = write(fd, ku.kept + put, ku.nkept - put);
      if (w <= 0) break;
      put += static_cast<size_t>(w);
    }
    if (fd >= 0) close(fd);
  } else if (ku.created) {
    unlink(ku.name);
  }
  if (ku.moved[0]) rename(ku.moved, ku.name);
  if (ku.oldbak[0]) rename(ku.oldbak, ku.bak);
}

bool fits(char* to, const std::string& from) {
  if (from.size() >= BK_PATH) return false;
  memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

}  // namespace

void backup_guard(const bakstate& b, const std::string& name, int created) {
  static int hooked = 0;
  backup_unguard();
  if (!hooked) {
    kit_atrestore(undo_onkill);
    hooked = 1;
  }
  if (!fits(ku.name, name) || !fits(ku.moved, b.moved) || !fits(ku.oldbak, b.oldbak) ||
      !fits(ku.bak, b.oldbak.empty() ? std::string() : bakname(name)))
    return;
  ku.created = created;
  ku.kept = b.haskept ? b.kept.data() : nullptr;
  ku.nkept = b.kept.size();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ku_armed = 1;
}

void backup_unguard() {
  ku_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}
