// The recovery record's writer: the session's log in memory, and the file
// that holds it while the buffer is modified.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "editor/buffer/recint.h"
#include "editor/buffer/reclog.h"
#include "editor/buffer/spill.h"
#include "winkit/winkit.h"

namespace {

enum { REC_SIGBUF = 1 << 16, REC_PUTMAX = 4096, REC_WAIT_MS = 1000 };

// The open run of typed bytes, in plain arrays: a fatal signal's hook
// writes it as it stands.
struct putrun {
  int32_t addr;
  int newrun;
  int32_t last;
  uint8_t vals[REC_PUTMAX];
  uint8_t adv[REC_PUTMAX / 8];
  volatile sig_atomic_t n;  // 0: no run open
};

struct recstate {
  int on = 0;
  std::string base;    // the record's name (and its copies') without folder or suffix
  std::string dir;     // the private folder; "" until it is needed
  int nodir = 0;       // there is none
  std::string log;     // every record since the start of the session
  int fd = -1;         // the record file, locked
  std::string path;
  int64_t last = 0;    // when it was last written (kit clock)
  int dirty = 0;       // written since the last flush to disk
  int rewrite = 0;     // a write failed: the next flush writes the file anew
  int runbroken = 1;   // the next typed byte starts a run
  int discard = 0;     // the key discarded the buffer and has loaded nothing yet
  int keyevents = 0;   // events of the key now going on
  int modified = 0;
  int keys = 0;        // keys ended so far (the first is the start-up's load)
  int64_t runs = 0, limit = -1;
  std::vector<rec_file> sources;
  std::vector<std::string> kept;   // sources already copied
  std::vector<std::string> owned;  // copies removed at the normal end
  int hooked = 0;
};
recstate R;
putrun P;
// Records in the log but not yet in the file, for the signal hook.
char sigbuf[REC_SIGBUF];
volatile sig_atomic_t sig_n = 0;

// The hook's signals held off while the log, the run and sigbuf change
// together, so it never writes a record twice or half.
struct sighold {
  sigset_t old;
  sighold() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGHUP);
    sigaddset(&s, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &s, &old);
  }
  ~sighold() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

void put32(char* o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o[i] = static_cast<char>(v >> (8 * i));
}

// The open run as a record, into out (room for REC_PUTMAX * 9 / 8 + 32).
// No allocation: the signal hook calls it.
size_t putrec(char* out) {
  const size_t n = static_cast<size_t>(P.n);
  char* b = out + 4;
  size_t k = 0;
  b[k++] = REC_PUT;
  b[k++] = static_cast<char>(P.newrun);
  put32(b + k, static_cast<uint32_t>(P.addr));
  k += 4;
  b[k++] = static_cast<char>(n & 0xFF);
  b[k++] = static_cast<char>(n >> 8);
  std::memcpy(b + k, P.vals, n);
  k += n;
  std::memcpy(b + k, P.adv, (n + 7) / 8);
  k += (n + 7) / 8;
  put32(out, static_cast<uint32_t>(k));
  put32(b + k, rec_check(reinterpret_cast<const uint8_t*>(b), k));
  return 4 + k + 4;
}

bool writeall(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// sigbuf into the file (signals held). A failed write leaves the file to
// be written anew from the log at the next flush.
void writepending() {
  if (sig_n > 0 && !R.rewrite && !writeall(R.fd, sigbuf, static_cast<size_t>(sig_n)))
    R.rewrite = 1;
  sig_n = 0;
  R.dirty = 1;
}

void add(const std::string& rec) {
  R.log += rec;
  if (R.fd < 0) return;
  if (static_cast<size_t>(sig_n) + rec.size() > REC_SIGBUF) writepending();
  if (rec.size() > REC_SIGBUF) {
    if (!R.rewrite && !writeall(R.fd, rec.data(), rec.size())) R.rewrite = 1;
    R.dirty = 1;
    return;
  }
  std::memcpy(sigbuf + sig_n, rec.data(), rec.size());
  sig_n = sig_n + static_cast<sig_atomic_t>(rec.size());
}

void closeput() {
  if (P.n == 0) return;
  sighold h;
  static char tmp[REC_PUTMAX + REC_PUTMAX / 8 + 32];
  const size_t k = putrec(tmp);
  add(std::string(tmp, k));
  P.n = 0;
}

void event(const rec_event& e) {
  closeput();
  std::string s;
  rec_encode(e, &s);
  sighold h;
  add(s);
  R.keyevents++;
}

// The whole file from the log: the header, then every record.
bool writefile() {
  std::string head = REC_MAGIC;
  char b[12];
  put32(b, static_cast<uint32_t>(getpid()));
  const int64_t t = static_cast<int64_t>(std::time(nullptr));
  put32(b + 4, static_cast<uint32_t>(t));
  put32(b + 8, static_cast<uint32_t>(t >> 32));
  head.append(b, 12);
  return ftruncate(R.fd, 0) == 0 && lseek(R.fd, 0, SEEK_SET) == 0 &&
         writeall(R.fd, head.data(), head.size()) && writeall(R.fd, R.log.data(), R.log.size());
}

// The folder, when first needed (a run that changes nothing makes none).
bool folder() {
  if (R.dir.empty() && !R.nodir) {
    char dir[4096];
    if (recdir(dir, sizeof dir, 1) == 0) R.dir = dir;
    else R.nodir = 1;
  }
  return !R.dir.empty();
}

void create() {
  if (R.fd >= 0 || !folder()) return;
  closeput();
  sighold h;
  const std::string path = R.dir + "/" + R.base + ".rec";
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    unlink(path.c_str());
    return;
  }
  R.fd = fd;
  R.path = path;
  R.rewrite = !writefile();
  sig_n = 0;
  R.dirty = 1;
  R.last = kit_now_ms() - REC_WAIT_MS;  // the first flush to disk need not wait
}

void removefile() {
  if (R.fd < 0) return;
  sighold h;
  unlink(R.path.c_str());
  close(R.fd);
  R.fd = -1;
  R.path.clear();
  sig_n = 0;
  R.dirty = R.rewrite = 0;
}

void flushnow() {
  closeput();
  sighold h;
  if (R.fd < 0) return;
  if (R.rewrite) {
    sig_n = 0;
    R.rewrite = !writefile();
  } else {
    writepending();
  }
  fdatasync(R.fd);
  R.dirty = 0;
  R.last = kit_now_ms();
}

// A fatal signal: what the file lacks goes in as it stands.
void onsignal() {
  if (!R.on || R.fd < 0 || R.rewrite) return;
  if (sig_n > 0 && write(R.fd, sigbuf, static_cast<size_t>(sig_n)) < 0) return;
  if (P.n > 0) {
    static char tmp[REC_PUTMAX + REC_PUTMAX / 8 + 32];
    const size_t k = putrec(tmp);
    if (write(R.fd, tmp, k) < 0) return;
  }
}

// The fatal ends (exit status 1) pass here: the record is written whole.
void onexit() {
  if (R.on && R.fd >= 0) flushnow();
}

void files(int modified) {
  if (modified && R.fd < 0) create();
  else if (!modified && R.fd >= 0) removefile();
}

std::string absolute(const char* path) {
  char real[PATH_MAX];
  if (realpath(path, real)) return real;
  if (path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : std::string(path);
}

// A copy of the file at src into dst, flushed; false when it failed (dst
// gone). Never a link: a save that finds a second link writes the file in
// place, and the copy must keep the old bytes. The kernel copies where it
// can (a file system may share the blocks until either side changes).
bool copyfile(const std::string& src, const std::string& dst) {
  const int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = open(dst.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  bool kernel = true;
  char buf[65536];
  while (ok) {
    ssize_t got = kernel ? copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0) : -1;
    if (got < 0 && kernel && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                              errno == EOPNOTSUPP)) {
      kernel = false;  // not here: by hand from where it got to
      continue;
    }
    if (!kernel) {
      got = read(in, buf, sizeof buf);
      if (got > 0) ok = writeall(out, buf, static_cast<size_t>(got));
    }
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    ok = ok && got > 0;
  }
  if (out >= 0) {
    ok = ok && fsync(out) == 0;
    ok = close(out) == 0 && ok;
  }
  close(in);
  if (!ok && out >= 0) unlink(dst.c_str());
  return ok;
}

}  // namespace

void rec_enable(int on) {
  if (on && !R.on) {
    R = recstate{};
    P.n = 0;
    sig_n = 0;
    std::random_device rd;
    char base[64];
    std::snprintf(base, sizeof base, "rompad-%d-%08x", static_cast<int>(getpid()), rd());
    R.base = base;

    static int hooked = 0;
    if (!hooked) {
      hooked = 1;
      std::atexit(onexit);
      kit_atrestore(onsignal);
    }
  }
  if (!on && R.on) removefile();
  R.on = on;
  rec_counting = R.on || R.limit >= 0;
}

int rec_on() { return R.on; }

void rec_put(int32_t a, uint8_t v) {
  if (!R.on) return;
  const bool goes_on = P.n > 0 && !R.runbroken && P.n < REC_PUTMAX &&
                       (a == P.last || a == P.last + 1);
  if (!goes_on) {
    closeput();
    P.addr = a;
    P.newrun = R.runbroken;
    P.last = a;
    std::memset(P.adv, 0, sizeof P.adv);
  }
  R.runbroken = 0;
  const int k = P.n;
  P.vals[k] = v;
  if (k > 0 && a == P.last + 1) P.adv[k / 8] = static_cast<uint8_t>(P.adv[k / 8] | 1u << (k % 8));
  P.last = a;
  P.n = k + 1;  // last, so the signal hook sees the byte whole
  R.keyevents++;
}

void rec_cmd(int type, int32_t a, int32_t n, int b) {
  if (!R.on) return;
  rec_event e;
  e.type = type;
  e.a = a;
  e.n = n;
  e.b = b;
  event(e);
}

void rec_discard() {
  if (R.on) R.discard = 1;
}

void rec_load(const rec_event& settings, const char* path, int fd) {
  if (!R.on) return;
  rec_event e = settings;
  e.type = REC_LOAD;
  e.discard = R.discard;
  R.discard = 0;
  e.runs = R.runs;
  e.atstart = R.keys == 0;
  e.src = rec_file{};
  e.src.path = absolute(path);
  int own = -1;
  if (fd < 0) fd = own = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 && errno == ENOENT) {
    e.src.size = -2;  // a RAM image that is not there reads as 0xFF
  } else if (fd >= 0 && fstat(fd, &st) == 0) {
    e.src.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    e.src.hash = rec_hash(fd, &e.src.size);
  }
  if (own >= 0) close(own);
  R.sources.push_back(e.src);
  event(e);
}

void rec_undo(int redo, int modified) {
  if (!R.on) return;
  rec_event e;
  e.type = redo ? REC_REDO : REC_UNDO;
  event(e);
  R.runbroken = 1;
  R.modified = modified;
  R.keyevents = 0;
  files(modified);
}

void rec_endkey(int typed, int modified) {
  if (!R.on) return;
  if (!typed) R.runbroken = 1;
  if (R.discard) {
    rec_event e;
    e.type = REC_DISCARD;
    event(e);
    R.discard = 0;
  }
  if (!modified && R.modified) {
    rec_event e;
    e.type = REC_CLEAN;
    e.samekey = R.keyevents > 0;
    event(e);
  }
  R.modified = modified;
  R.keyevents = 0;
  R.keys++;
  files(modified);
}

void rec_presave(const char* path) {
  if (!R.on || R.sources.empty() || !folder()) return;
  const std::string real = absolute(path);
  for (const rec_file& s : R.sources) {
    if (s.path != real || s.size < 0) continue;
    bool done = false;
    for (const std::string& k : R.kept) done = done || k == real;
    struct stat st;
    if (done || stat(real.c_str(), &st) != 0 || st.st_size != s.size ||
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec != s.mtime)
      continue;  // kept already, or no longer what was loaded
    char name[64];
    std::snprintf(name, sizeof name, ".src%zu", R.kept.size());
    const std::string dst = R.dir + "/" + R.base + name;
    if (!copyfile(real, dst)) continue;
    rec_event e;
    e.type = REC_COPY;
    e.src = s;
    e.src.path = dst;
    R.kept.push_back(real);
    R.owned.push_back(dst);
    event(e);
  }
}

void rec_adopt(const rec_event& copy) {
  if (!R.on) return;
  R.owned.push_back(copy.src.path);
  event(copy);
}

void rec_disown() { R.owned.clear(); }

void rec_idle() {
  if (!R.on || R.fd < 0) return;
  if (sig_n == 0 && P.n == 0 && !R.dirty && !R.rewrite) return;
  int a = 0, s = 0;
  if (kbd_ready(&a, &s)) return;
  const int64_t wait = R.last + REC_WAIT_MS - kit_now_ms();
  if (wait > 0 && kit_wait_key(wait)) return;
  flushnow();
}

void rec_flush() {
  if (R.on && R.fd >= 0) flushnow();
}

void rec_end() {
  removefile();
  for (const std::string& p : R.owned) unlink(p.c_str());
  R.owned.clear();
  R.on = 0;
  rec_counting = R.limit >= 0;
}

int rec_counting = 0;

int rec_countrun() {
  R.runs++;
  return R.limit < 0 || R.runs <= R.limit;
}

void rec_runlimit(int64_t limit) {
  R.runs = 0;
  R.limit = limit;
  rec_counting = R.on || R.limit >= 0;
}

std::string rec_path() { return R.path; }

const std::string& rec_logbytes() { return R.log; }
