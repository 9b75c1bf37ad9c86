// UUCP lock files, as minicom and the other serial programs keep them: a
// file LCK..NAME in /run/lock (or /var/lock) holding the PID of the program
// that has the device, in ten characters and a line end. A lock whose
// process is gone is stale and taken over. Each lock made here is removed
// when its line closes and at exit; uucp_drop serves signal handlers.
#include "net/uucplock.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int UUCP_SLOTS = 4;   // one per COM port
const char* const UUCP_DIRS[] = {"/run/lock", "/var/lock"};

// The locks this program holds, for a signal handler: the name is written
// before the flag is set, and the flag cleared before the name changes.
struct uucp_held {
  std::atomic<bool> on{false};
  char path[PATH_MAX];
};
uucp_held held[UUCP_SLOTS];
uucp_held making;   // the file a lock is being written under, until it is linked

// The lock's name for a device: its path under /dev with / as _ (ttyUSB0,
// pts_3), found through links, so two names of one device share a lock.
std::string lockname(const char* device) {
  char real[PATH_MAX];
  std::string p = realpath(device, real) ? real : device;
  if (p.compare(0, 5, "/dev/") == 0)
    p.erase(0, 5);
  else if (size_t s = p.rfind('/'); s != std::string::npos)
    p.erase(0, s + 1);
  for (char& c : p)
    if (c == '/') c = '_';
  return "LCK.." + p;
}

// The PID a lock file names: ten characters (or any ASCII number), or the
// four-byte binary form of old UUCP. 0 when it names none.
long lockpid(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[32] = {};
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  // Four bytes are binary unless they end as an ASCII number does: a PID's
  // high byte is 0, while its low byte may well be a digit's code.
  if (n == 4 && buf[3] != '\n' && (buf[3] < '0' || buf[3] > '9')) {
    int32_t v;
    std::memcpy(&v, buf, 4);
    return v;
  }
  return n > 0 ? std::strtol(buf, nullptr, 10) : 0;
}

bool alive(long pid) { return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// Another program's live lock at path: its PID (-1 for a lock that names
// none yet, being written), else 0. A stale lock is removed on the way:
// its process is gone, or it has named none for a few seconds. *err is the
// reason a stale lock could not be removed, else 0.
long other(const std::string& path, int* err) {
  *err = 0;
  struct stat sb;
  if (lstat(path.c_str(), &sb) != 0) return 0;
  long pid = lockpid(path);
  if (pid == long(getpid())) return 0;
  if (alive(pid)) return pid;
  if (pid <= 0 && time(nullptr) - sb.st_mtime < 3) return -1;
  if (unlink(path.c_str()) != 0 && errno != ENOENT) *err = errno;
  return 0;
}

std::string busy(long pid, const std::string& path) {
  std::string who = pid > 0 ? "process " + std::to_string(pid) + ", " : "";
  return "in use by another program (" + who + "lock file " + path + ")";
}

// Makes path hold our PID, all at once: written under a name of its own,
// then linked to the lock's name, which fails when another program was
// quicker.
bool make(const std::string& dir, const std::string& path) {
  std::string tmp = dir + "/LTMP." + std::to_string(getpid());
  if (tmp.size() >= PATH_MAX) return false;
  unlink(tmp.c_str());
  std::memcpy(making.path, tmp.c_str(), tmp.size() + 1);
  making.on.store(true, std::memory_order_release);
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    making.on.store(false);
    return false;
  }
  char text[16];
  int n = std::snprintf(text, sizeof text, "%10ld\n", long(getpid()));
  bool ok = write(fd, text, size_t(n)) == n;
  close(fd);
  ok = ok && link(tmp.c_str(), path.c_str()) == 0;
  unlink(tmp.c_str());
  making.on.store(false);
  return ok;
}

bool writable(const char* dir) {
  struct stat sb;
  return stat(dir, &sb) == 0 && S_ISDIR(sb.st_mode) && access(dir, W_OK) == 0;
}

}  // namespace

int uucp_lock(int slot, const char* device, std::string* why) {
  if (slot < 0 || slot >= UUCP_SLOTS) return 0;
  uucp_unlock(slot);
  std::string name = lockname(device);
  // Every lock folder there is is honoured (they may be two); ours goes into
  // the first one we may write.
  std::string mine, stuck;
  int stuck_err = 0;
  for (const char* dir : UUCP_DIRS) {
    std::string path = std::string(dir) + "/" + name;
    int err;
    if (long pid = other(path, &err)) {
      *why = busy(pid, path);
      return -1;
    }
    if (err && stuck.empty()) {
      stuck = path;
      stuck_err = err;
    }
    if (mine.empty() && writable(dir)) mine = dir;
  }
  // A dead program's lock we may not remove (another user's, in a sticky
  // folder) keeps ours from being made: the port goes on without one, and
  // the user hears of it.
  if (!stuck.empty()) {
    *why = "cannot take over the stale lock " + stuck + ": " + std::strerror(stuck_err) +
           "; the port is only flock-ed";
    return 1;
  }
  if (mine.empty()) return 0;   // nowhere to lock: flock and TIOCEXCL still guard the port
  std::string path = mine + "/" + name;
  if (!make(mine, path)) {
    int err;
    if (long pid = other(path, &err)) {
      *why = busy(pid, path);
      return -1;
    }
    if (!make(mine, path)) return 0;   // a folder that takes no files: no lock
  }
  if (path.size() >= PATH_MAX) return 0;
  std::memcpy(held[slot].path, path.c_str(), path.size() + 1);
  held[slot].on.store(true, std::memory_order_release);
  return 0;
}

void uucp_unlock(int slot) {
  if (slot < 0 || slot >= UUCP_SLOTS || !held[slot].on.load()) return;
  held[slot].on.store(false);
  // Only while it is still ours: never another program's newer lock.
  if (lockpid(held[slot].path) == long(getpid())) unlink(held[slot].path);
}

void uucp_drop() {
  for (auto& h : held)
    if (h.on.exchange(false)) unlink(h.path);
  if (making.on.exchange(false)) unlink(making.path);
}
