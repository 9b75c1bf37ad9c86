// The output file of a save. A file is replaced by a new one of a unique
// name beside it, written, flushed and given the old one's owner, mode and
// attributes, then renamed onto the name after the backup is made: a kill
// at any moment leaves the old file or the new one whole under the name,
// and at most the new one's unfinished file (NAME.rompad-XXXXXX). Where
// that cannot be done (a file with other hard links, an owner the saver
// cannot give a new file, a folder it cannot write) the file is written in
// place, after a whole copy of its contents has been flushed to the disk.
#include "editor/transfer/outfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "editor/buffer/sink.h"
#include "editor/buffer/spill.h"
#include "editor/transfer/backup.h"
#include "editor/transfer/writer.h"
#include "winkit/winkit.h"

namespace {

enum { OF_PATH = 4200 };

// A message with one or two names in it; err, when not 0, is the errno of
// the system call that failed, for the reason.
void say(int level, const char* fmt, const std::string& a, const std::string& b = "", int err = 0) {
  char text[2 * OF_PATH + 120];
  snprintf(text, sizeof text, fmt, a.c_str(), b.c_str());
  message_sys(level, text, err);
}

int openfail(const std::string& name, int err) {
  say(MSG_ERROR, "hexopen:  failed to open '%s'", name, "", err);
  return -1;
}

// Removes a file of the save's own; a failure is told, since the file
// stays behind.
void drop(const std::string& path) {
  if (!path.empty() && fil_remove(path.c_str()) != 0)
    say(MSG_ERROR, "Failed to remove '%s'", path, "", errno);
}

std::string lastpart(const std::string& p) {
  size_t s = p.find_last_of('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

// The old contents copied before the file is written in place: to the .BAK
// when one is to be made (the folder allowing), else beside the file, else
// into the user's private temporary folder. 0, or -1 (reported).
int copyold(outfile* f, int rh) {
  const bool dirok = fil_dirwritable(f->target.c_str());
  std::string made;
  int e = 0;
  if (!f->bak.empty() && dirok) {
    e = bak_copyto(f->target, rh, f->bak, &made);
    if (e == 0 && fil_replace(made.c_str(), f->bak.c_str()) == 0) {
      say(MSG_INFO, "File '%s' copied to '%s'", f->target, f->bak);
      f->copy = f->bak;
      f->copy_is_bak = 1;
      return 0;
    }
    if (e == 0) {
      say(MSG_ERROR, "Failed to rename '%s' to '%s'", f->target, f->bak);
      if (f->rule == SAVE_BAK_MUST) {
        drop(made);
        return -1;
      }
      // No backup then; the copy still stands by until the save is done.
      f->copy = made;
      return 0;
    }
  } else if (!f->bak.empty() && f->rule == SAVE_BAK_MUST) {
    say(MSG_ERROR, "Failed to rename '%s' to '%s'", f->target, f->bak);
    return -1;
  } else if (dirok) {
    e = bak_copy(rh, f->target, &made);
  } else {
    char dir[OF_PATH];
    const char* tmp = std::getenv("TMPDIR");
    const int r = pickdir(dir, sizeof dir, tmp);
    f->copy_dir = r == 1;
    if (r < 0) {
      say(MSG_ERROR, "No private folder for a copy of '%s': not saved", f->target);
      return -1;
    }
    e = bak_copy(rh, std::string(dir) + "/" + lastpart(f->target), &made);
    if (e == 0) {
      f->copy = made;
      say(MSG_INFO, "The folder of '%s' cannot be written: its old contents are kept in '%s'",
          f->target, made);
      return 0;
    }
    if (f->copy_dir) rmdir(dir);
    f->copy_dir = 0;
  }
  if (e == FIL_EFULL) {
    message(MSG_ERROR, "Not enough disk space to make a back-up copy.");
    return -1;
  }
  if (e != 0) {
    say(MSG_ERROR, "Failed to copy '%s' before writing it in place", f->target);
    return -1;
  }
  f->copy = made;
  return 0;
}

void dropcopy(outfile* f) {
  if (f->copy_is_bak || f->copy.empty()) return;
  drop(f->copy);
  if (f->copy_dir) {
    std::string d = f->copy.substr(0, f->copy.find_last_of('/'));
    rmdir(d.c_str());
  }
}

int inplace(outfile* f) {
  int h = -1, rh = -1;
  if (fil_open(f->target.c_str(), &h, 1 | FIL_NOFOLLOW) != 0) return openfail(f->name, errno);
  if (fil_open(f->target.c_str(), &rh, 0 | FIL_NOFOLLOW) != 0) {
    fil_close(h);
    say(MSG_ERROR, "Failed to copy '%s' before writing it in place", f->target);
    return -1;
  }
  const int r = copyold(f, rh);
  fil_close(rh);
  // Only now is the file itself touched: marked unfinished (where the file
  // system allows) until it is whole again.
  if (r == 0) fil_setmark(h, 1);
  if (r != 0 || fil_cut(h, 0) != 0) {
    const int err = errno;
    if (r == 0) fil_setmark(h, 0);
    fil_close(h);
    if (r == 0) {
      dropcopy(f);
      return openfail(f->name, err);
    }
    return -1;
  }
  f->how = OUT_INPLACE;
  f->h = h;
  return 0;
}

// In place, a save that failed: the old contents go back from the copy.
int putback(outfile* f) {
  int c = -1;
  int e = fil_open(f->copy.c_str(), &c, 0 | FIL_NOFOLLOW);
  if (e == 0) e = fil_copyall(c, f->h);
  if (e == 0) e = fil_sync(f->h);
  if (c >= 0) fil_close(c);
  if (e != 0) say(MSG_ERROR, "Failed to write the old contents back to '%s'; they are in '%s'", f->target, f->copy);
  return e;
}

}  // namespace

int out_open(outfile* f, const std::string& name, int rule, int64_t need) {
  *f = outfile{};
  f->name = name;
  f->rule = rule;
  char t[OF_PATH];
  int handle_link = 0;
  if (fil_follow(name.c_str(), t, sizeof t, &handle_link) != 0) return openfail(name, errno);
  f->target = t;
  if (f->target != name && spillname(t)) {
    say(MSG_ERROR, "'%s' is ROMPAD's own spill or checkpoint file; save under another name", name);
    return -1;
  }
  fil_nodeinfo n;
  const int e = fil_node(t, &n);
  // A device, a pipe or a file the process has open is written as it is,
  // without a backup: there is no file to put in its place.
  if (handle_link || (e == 0 && n.kind == FIL_KOTHER)) {
    f->how = OUT_DEVICE;
    return 0;
  }
  if (e == 0 && n.kind != FIL_KFILE) return openfail(name, EISDIR);
  f->exists = e == 0;
  if (f->exists && rule != SAVE_NOBAK) f->bak = bakname(f->target);
  if (!f->bak.empty() && fil_hasmark(t)) {
    // A save in place cut short left it: its backup holds the last whole
    // contents and stays.
    say(MSG_INFO, "'%s' was left unfinished by a save cut short: its backup is kept", f->target);
    f->bak.clear();
  }
  if (!f->bak.empty()) {
    // The room of the file system the file is saved to, not the current one.
    const int64_t room = fil_pathfree(t);
    if (room >= 0 && room <= need) {
      message(rule == SAVE_BAK_MUST ? MSG_ERROR : MSG_INFO, "Not enough disk space to make a back-up copy.");
      if (rule == SAVE_BAK_MUST) return -1;
      f->bak.clear();
    }
  }
  if (!f->exists || n.links == 1) {
    char tmp[OF_PATH];
    int h = -1;
    const int c = fil_mktemp(t, &h, tmp, sizeof tmp);
    const int err = errno;
    if (c == 0 && (!f->exists || fil_keepowner(t, h) == 0)) {
      f->how = OUT_TEMP;
      f->temp = tmp;
      f->h = h;
      bak_guard(0, f->temp);
      return 0;
    }
    if (c == 0) {
      // The new file cannot have the old one's owner: the old one is kept.
      fil_close(h);
      drop(tmp);
    } else if (!f->exists || fil_dirwritable(t) || !fil_writable(t)) {
      return openfail(name, err);
    }
  }
  return inplace(f);
}

int out_done(outfile* f, int ok) {
  if (f->how == OUT_INPLACE) {
    if (ok && fil_sync(f->h) != 0) {
      hexfail("hexclose", f->h, errno);
      ok = 0;
    }
    const int back = ok ? 0 : putback(f);
    if (ok || back == 0) fil_setmark(f->h, 0);
    if (fil_close(f->h) != 0 && ok) {
      hexfail("hexclose", -1, errno);
      ok = 0;
    }
    f->h = -1;
    if (ok || back == 0) dropcopy(f);
    return ok ? 0 : -1;
  }
  if (f->how != OUT_TEMP) return ok ? 0 : -1;
  if (ok && fil_sync(f->h) != 0) {
    hexfail("hexclose", f->h, errno);
    ok = 0;
  }
  if (ok && (f->exists ? fil_keepattrs(f->target.c_str(), f->h) : fil_newmode(f->h)) != 0) {
    say(MSG_ERROR, "Failed to give the new '%s' the mode and attributes of the old one", f->target);
    ok = 0;
  }
  if (fil_close(f->h) != 0 && ok) {
    hexfail("hexclose", -1, errno);
    ok = 0;
  }
  f->h = -1;
  if (ok && !f->bak.empty()) {
    if (bak_link(f->target, f->bak) == 0) {
      say(MSG_INFO, "File '%s' renamed to '%s'", f->target, f->bak);
    } else {
      say(MSG_ERROR, "Failed to rename '%s' to '%s'", f->target, f->bak);
      if (f->rule == SAVE_BAK_MUST) ok = 0;
    }
  }
  if (ok && fil_replace(f->temp.c_str(), f->target.c_str()) != 0) {
    say(MSG_ERROR, "Failed to rename '%s' to '%s'", f->temp, f->target);
    ok = 0;
  }
  if (!ok) drop(f->temp);
  bak_guard(0, "");
  if (!ok) return -1;
  if (fil_syncdir(f->target.c_str()) != 0) {
    say(MSG_ERROR, "Failed to flush the folder of '%s' to the disk", f->target);
    return -1;
  }
  return 0;
}
