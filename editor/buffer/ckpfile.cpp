// Spill and checkpoint files that each run owns: names taken under a lock,
// files made new (never through a link, never over anything), and only the
// run's own files, or a stale leftover of the user's that no run holds,
// ever deleted.
#include "editor/buffer/ckpfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/buffer/sink.h"
#include "editor/buffer/spill.h"
#include "winkit/winkit.h"

namespace {

const char CKP_SHARED[] = "rom-pad.CKP";
const char TMP_SHARED[] = "rom-pad.TMP";
enum { CKP_TRIES = 8 };

// What a signal that ends the program deletes: the spill file being
// written, an empty name taken for it, and in batch mode the checkpoint.
// The handler reads one record while the program fills in the other.
struct deathfile {
  char path[CKP_PATH];
  int fd;
};
struct deathfiles {
  deathfile tmp, claim, ckp;
};
deathfiles deaths[2];
volatile sig_atomic_t death_cur = 0;
volatile sig_atomic_t death_ckp = 0;
bool death_hooked = false;

// The path names the file open as fd (nothing was put in its place).
bool isfile(const char* path, int fd) {
  struct stat a, b;
  return fd >= 0 && path[0] && fstat(fd, &a) == 0 && lstat(path, &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void ondeath() {
  const deathfiles& d = deaths[death_cur];
  if (isfile(d.tmp.path, d.tmp.fd)) unlink(d.tmp.path);
  if (isfile(d.claim.path, d.claim.fd)) unlink(d.claim.path);
  if (death_ckp && isfile(d.ckp.path, d.ckp.fd)) unlink(d.ckp.path);
}

void setdeath(deathfile& e, const char* path, int fd) {
  std::snprintf(e.path, sizeof e.path, "%s", fd >= 0 ? path : "");
  e.fd = fd;
}

// Brings the record up to date: the spill file and claim of an attempt
// (nullptr: none) and the run's checkpoint.
void deathnote(const spillfile* f) {
  if (!death_hooked) {
    death_hooked = true;
    kit_atrestore(ondeath);
  }
  const int next = 1 - death_cur;
  deathfiles& d = deaths[next];
  setdeath(d.tmp, f ? f->path : "", f ? f->h : -1);
  setdeath(d.claim, f ? f->ckp : "", f && f->made ? f->claim : -1);
  setdeath(d.ckp, store.ckpname, store.ckp);
  death_cur = next;
}

void joinpath(char* out, const char* dir, const char* name) {
  if (std::strcmp(dir, ".") == 0) std::snprintf(out, CKP_PATH, "%s", name);
  else std::snprintf(out, CKP_PATH, "%s/%s", dir, name);
}

bool ours(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == geteuid(); }

// Deletes path when it is still the file open as fd; a failure is reported.
void unlinkown(const char* path, int fd, const char* who) {
  if (!isfile(path, fd)) return;
  if (unlink(path) == 0 || errno == ENOENT) return;
  char text[CKP_PATH + 64];
  std::snprintf(text, sizeof text, "%s:  unable to delete %s", who, path);
  message(MSG_ERROR, text);
}

// Locks fd: 0; -1 with errno EEXIST when another run holds it, or the
// error of a file system that cannot lock.
int lockfd(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK) errno = EEXIST;
  return -1;
}

// Takes the name for this run: a new empty file, or a plain file of the
// user's own under it that no live run holds (a leftover: the rename at the
// end of the spill replaces it). The locked handle; -1 with errno EEXIST
// when the name is taken (a live run's file, another user's, a link, a
// folder, a pipe), another errno when the folder cannot take a file.
int claim(const char* path, int* made) {
  for (int tries = 0; tries < CKP_TRIES; tries++) {
    *made = 0;
    struct stat st;
    int fd;
    if (lstat(path, &st) != 0) {
      if (errno != ENOENT) return -1;
      fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) continue;  // made meanwhile: look again
      if (fd < 0) return -1;
      *made = 1;
    } else {
      if (!ours(st)) {
        errno = EEXIST;
        return -1;
      }
      fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;
      if (fd < 0) {
        errno = EEXIST;
        return -1;
      }
    }
    if (lockfd(fd) != 0) {
      const int e = errno;
      // A name this run made and another run locked first is that run's now.
      close(fd);
      errno = e;
      return -1;
    }
    // Locked: still the file under the name, and still ours? (A run that
    // was deleting it, or replacing it, may have done so meanwhile.)
    if (isfile(path, fd) && fstat(fd, &st) == 0 && ours(st)) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

// A new file of a name of the run's own, dir/rom-pad-XXXXXX.ext, locked.
int uniquefile(const char* dir, const char* ext, char* out) {
  char name[32];
  std::snprintf(name, sizeof name, "rom-pad-XXXXXX%s", ext);
  joinpath(out, dir, name);
  const int fd = mkostemps(out, static_cast<int>(std::strlen(ext)), O_CLOEXEC);
  if (fd < 0) {
    out[0] = 0;
    return -1;
  }
  if (lockfd(fd) != 0) {
    const int e = errno;
    unlink(out);
    close(fd);
    out[0] = 0;
    errno = e;
    return -1;
  }
  return fd;
}

// rom-pad.TMP for the run that holds rom-pad.CKP (no other run makes a file
// of that name): a stale one of the user's is deleted first, after its lock
// shows that no run is writing it. -1 with errno EEXIST when the name is
// taken by anything else.
int sharedtmp(const char* path) {
  for (int tries = 0; tries < CKP_TRIES; tries++) {
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (lockfd(fd) == 0) return fd;
      const int e = errno;
      unlink(path);
      close(fd);
      errno = e;
      return -1;
    }
    if (errno != EEXIST) return -1;
    struct stat st;
    if (lstat(path, &st) != 0) continue;
    if (!ours(st)) {
      errno = EEXIST;
      return -1;
    }
    const int old = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old < 0) continue;
    const int free = lockfd(old) == 0;
    if (free && isfile(path, old) && unlink(path) != 0 && errno != ENOENT) {
      close(old);
      errno = EEXIST;
      return -1;
    }
    close(old);
    if (!free) {
      errno = EEXIST;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

const char* placedir(int place) { return place == CKP_HERE ? "." : privdir(); }

int spill_open(int place, spillfile* f) {
  *f = spillfile{};
  f->place = place;
  const char* dir = placedir(place);
  if (!dir[0] || fil_faulted(FIL_FAULT_CREATE)) return -1;
  bool shared;
  if (store.ckp >= 0 && store.ckpplace == place) {
    // The run's checkpoint is here: the new one takes its name.
    std::snprintf(f->ckp, sizeof f->ckp, "%s", store.ckpname);
    const char* base = std::strrchr(f->ckp, '/');
    shared = std::strcmp(base ? base + 1 : f->ckp, CKP_SHARED) == 0;
  } else {
    joinpath(f->ckp, dir, CKP_SHARED);
    f->claim = claim(f->ckp, &f->made);
    shared = f->claim >= 0;
    if (!shared) {
      if (errno != EEXIST) return -1;
      f->claim = uniquefile(dir, ".CKP", f->ckp);
      if (f->claim < 0) return -1;
      f->made = 1;
    }
  }
  deathnote(f);
  if (shared) {
    joinpath(f->path, dir, TMP_SHARED);
    f->h = sharedtmp(f->path);
    if (f->h < 0 && errno != EEXIST) {
      spill_drop(f);
      return -1;
    }
  }
  if (f->h < 0) f->h = uniquefile(dir, ".TMP", f->path);
  if (f->h < 0) {
    spill_drop(f);
    return -1;
  }
  deathnote(f);
  return 0;
}

void spill_drop(spillfile* f) {
  if (f->h >= 0) {
    unlinkown(f->path, f->h, "flushdat");
    fil_close(f->h);
  }
  if (f->claim >= 0) {
    if (f->made) unlinkown(f->ckp, f->claim, "flushdat");
    close(f->claim);
  }
  f->h = f->claim = -1;
  f->made = 0;
  deathnote(nullptr);
}

int spill_commit(spillfile* f) {
  // The rename replaces the name taken (or the run's old checkpoint of that
  // name) in one step: the name always holds a file this run has locked.
  if (fil_replace(f->path, f->ckp) != 0) {
    spill_drop(f);
    return -1;
  }
  if (store.ckp >= 0) {
    if (std::strcmp(store.ckpname, f->ckp) != 0) unlinkown(store.ckpname, store.ckp, "flushdat");
    fil_close(store.ckp);
  }
  if (f->claim >= 0) close(f->claim);
  store.ckp = f->h;
  store.ckpplace = f->place;
  std::snprintf(store.ckpname, sizeof store.ckpname, "%s", f->ckp);
  *f = spillfile{};
  deathnote(nullptr);
  return 0;
}

void ckp_delete() {
  if (store.ckp < 0) return;
  // Deleted while still locked, so no other run can take the name and see
  // it go.
  unlinkown(store.ckpname, store.ckp, "delckp");
  ckp_close();
}

void ckp_close() {
  if (store.ckp >= 0) fil_close(store.ckp);
  store.ckp = -1;
  store.ckpname[0] = 0;
  store.ckpplace = CKP_HERE;
  if (death_hooked) deathnote(nullptr);
}

void ckp_dropondeath(int on) { death_ckp = on ? 1 : 0; }
