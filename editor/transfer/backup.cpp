#include "editor/transfer/backup.h"

#include <atomic>
#include <cctype>
#include <csignal>
#include <cerrno>
#include <cstring>

#include "editor/buffer/sink.h"
#include "winkit/winkit.h"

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

enum { BK_PATH = 4200, BK_SLOTS = 2 };

// The files a signal's end removes, in plain arrays the hook can use with
// unlink alone.
char guarded[BK_SLOTS][BK_PATH];
volatile sig_atomic_t armed[BK_SLOTS];

void onkill() {
  for (int i = 0; i < BK_SLOTS; i++)
    if (armed[i]) unlink(guarded[i]);
}

// A backup that is a copy takes the old file's owner, mode and attributes,
// as far as the program may, as a link would show them.
void likeold(const std::string& old, const std::string& copy) {
  int c = -1;
  if (fil_open(copy.c_str(), &c, 1 | FIL_NOFOLLOW) != 0) return;
  fil_keepowner(old.c_str(), c);
  fil_keepattrs(old.c_str(), c);
  fil_close(c);
}

// The old file's contents copied to a new file beside near.
int copyto(const std::string& old, const std::string& near, std::string* made) {
  int h = -1;
  if (int e = fil_open(old.c_str(), &h, 0 | FIL_NOFOLLOW)) return e;
  int e = bak_copy(h, near, made);
  fil_close(h);
  if (e == 0) likeold(old, *made);
  return e;
}

}  // namespace

void bak_guard(int slot, const std::string& path) {
  if (slot < 0 || slot >= BK_SLOTS) return;
  static int hooked = 0;
  if (!hooked) {
    kit_atrestore(onkill);
    hooked = 1;
  }
  armed[slot] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path.empty() || path.size() >= BK_PATH) return;
  memcpy(guarded[slot], path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  armed[slot] = 1;
}

int bak_copy(int h, const std::string& near, std::string* made) {
  char name[BK_PATH];
  int c = -1;
  if (int e = fil_mktemp(near.c_str(), &c, name, sizeof name)) return e;
  int e = fil_copyall(h, c);
  if (e == 0) e = fil_sync(c);
  if (fil_close(c) != 0 && e == 0) e = FIL_EFULL;
  if (e != 0) {
    const int err = errno;
    if (fil_remove(name) != 0) {
      const std::string t = std::string("Failed to remove '") + name + "'";
      message_sys(MSG_ERROR, t.c_str(), errno);
    }
    errno = err;
    return e;
  }
  *made = name;
  return 0;
}

int bak_copyto(const std::string& old, int h, const std::string& bak, std::string* made) {
  int e = bak_copy(h, bak, made);
  if (e == 0) likeold(old, *made);
  return e;
}

int bak_link(const std::string& old, const std::string& bak) {
  char name[BK_PATH];
  std::string tmp;
  int e = fil_linktemp(old.c_str(), bak.c_str(), name, sizeof name);
  if (e == 0) {
    tmp = name;
  } else if (e != FIL_EUNSUP || copyto(old, bak, &tmp) != 0) {
    return -1;
  }
  bak_guard(1, tmp);
  e = fil_replace(tmp.c_str(), bak.c_str());
  // A rename onto another name of the same file (a backup that another
  // save made of it a moment ago) does nothing: the link goes then.
  fil_remove(tmp.c_str());
  bak_guard(1, "");
  return e == 0 ? 0 : -1;
}
