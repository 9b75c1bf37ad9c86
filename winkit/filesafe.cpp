// The file calls a safe replacement of a file is made of: a new file of a
// unique name beside the old one, links, renames that replace, flushes to
// the disk, and the old file's owner, attributes and mode given to the new.
// Each returns 0 or a DOS error code and leaves errno as the system call
// that failed set it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "winkit/kit.h"

namespace {

enum { FS_TRIES = 100, FS_STEM = 200, FS_PROC_MAGIC = 0x9fa0 };
// The attribute that marks a file being written in place until it is whole.
const char FS_MARK[] = "user.rompad.unfinished";
// The DOS error codes these calls give besides the kit's two of their own.
enum { FS_ENOFILE = 2, FS_ENOPATH = 3, FS_EMANY = 4, FS_EACCESS = 5, FS_EHANDLE = 6 };

int code(int e) {
  switch (e) {
    case ENOENT: return FS_ENOFILE;
    case ENOTDIR: case ELOOP: case ENAMETOOLONG: return FS_ENOPATH;
    case EMFILE: case ENFILE: return FS_EMANY;
    case EBADF: return FS_EHANDLE;
    case ENOSPC: case EDQUOT: case EFBIG: return FIL_EFULL;
    case EEXIST: return FIL_EEXIST;
    case EOPNOTSUPP: case EXDEV: case EMLINK: return FIL_EUNSUP;
    default: return FS_EACCESS;
  }
}

// The result of a call that set errno on failure.
int result(bool ok) { return ok ? 0 : code(errno); }

// Six letters no other run is likely to pick.
std::string letters() {
  static const char ABC[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char r[6];
  if (getrandom(r, sizeof r, GRND_NONBLOCK) != (ssize_t)sizeof r) {
    static unsigned long n = 0;
    unsigned long v = (unsigned long)getpid() * 2654435761u + (unsigned long)time(nullptr) + ++n * 40503u;
    for (auto& c : r) {
      c = (unsigned char)v;
      v = v * 6364136223846793005ull + 1442695040888963407ull;
      c ^= (unsigned char)(v >> 33);
    }
  }
  std::string s;
  for (unsigned char c : r) s += ABC[c % (sizeof ABC - 1)];
  return s;
}

// path's folder with its slash ("" for the current one) and its last part,
// cut short enough that a suffix still fits a file name.
void split(const char* path, std::string* dir, std::string* stem) {
  std::string p = path;
  size_t s = p.rfind('/');
  *dir = s == std::string::npos ? "" : p.substr(0, s + 1);
  *stem = s == std::string::npos ? p : p.substr(s + 1);
  if (stem->size() > FS_STEM) stem->resize(FS_STEM);
}

bool fits(const std::string& s, char* out, size_t size) {
  if (!out || s.size() >= size) return false;
  memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

// Makes a new name beside path (path + ".rompad-" + six letters) with make,
// which gives 0, or -1 with errno set (EEXIST: try another name); the
// name in out.
template <class F>
int uniquename(const char* path, char* out, size_t size, F make) {
  std::string dir, stem;
  split(path, &dir, &stem);
  for (int i = 0; i < FS_TRIES; i++) {
    const std::string name = dir + stem + ".rompad-" + letters();
    if (!fits(name, out, size)) {
      errno = ENAMETOOLONG;
      return FS_ENOPATH;
    }
    if (make(name.c_str()) == 0) return 0;
    if (errno != EEXIST) return -1;
  }
  return FIL_EEXIST;
}

}  // namespace

int fil_mktemp(const char* path, int* h, char* out, size_t size) {
  if (h) *h = -1;
  if (!path || !*path) return FS_ENOFILE;
  if (fil_faulted(FIL_FAULT_CREATE)) {
    errno = EACCES;
    return FS_EACCESS;
  }
  const int r = uniquename(path, out, size, [&](const char* name) {
    int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (h) *h = fd;
    else close(fd);
    return 0;
  });
  return r < 0 ? code(errno) : r;
}

int fil_linktemp(const char* old, const char* path, char* out, size_t size) {
  if (!old || !path || !*path) return FS_ENOFILE;
  if (fil_faulted(FIL_FAULT_LINK)) {
    errno = EPERM;
    return FIL_EUNSUP;
  }
  // linkat without AT_SYMLINK_FOLLOW links a symbolic link itself, never
  // what it points to.
  const int r = uniquename(path, out, size,
                           [&](const char* name) { return linkat(AT_FDCWD, old, AT_FDCWD, name, 0); });
  if (r >= 0) return r;
  // File systems without hard links say so in several ways.
  if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS) return FIL_EUNSUP;
  return code(errno);
}

int fil_replace(const char* oldpath, const char* newpath) {
  if (!oldpath || !newpath) return FS_ENOFILE;
  if (fil_faulted(FIL_FAULT_RENAME)) {
    errno = EACCES;
    return FS_EACCESS;
  }
  return result(rename(oldpath, newpath) == 0);
}

int fil_remove(const char* path) {
  if (!path || !*path) return FS_ENOFILE;
  return result(unlink(path) == 0);
}

int fil_sync(int h) {
  if (h < 0) return FS_EHANDLE;
  if (fil_faulted(FIL_FAULT_SYNC)) {
    errno = EIO;
    return FS_EACCESS;
  }
  // A device or a pipe has nothing to flush: EINVAL says so.
  if (fsync(h) == 0 || errno == EINVAL || errno == EROFS) return 0;
  return code(errno);
}

int fil_syncdir(const char* path) {
  if (!path || !*path) return FS_ENOFILE;
  if (fil_faulted(FIL_FAULT_SYNC)) {
    errno = EIO;
    return FS_EACCESS;
  }
  std::string dir, stem;
  split(path, &dir, &stem);
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return code(errno);
  int r = fsync(fd) == 0 || errno == EINVAL ? 0 : code(errno);
  const int e = errno;
  close(fd);
  errno = e;
  return r;
}

int fil_node(const char* path, fil_nodeinfo* n) {
  *n = fil_nodeinfo{};
  struct stat st;
  if (!path || !*path) return FS_ENOFILE;
  if (lstat(path, &st) != 0) return code(errno);
  n->kind = S_ISREG(st.st_mode) ? FIL_KFILE : S_ISDIR(st.st_mode) ? FIL_KDIR
          : S_ISLNK(st.st_mode) ? FIL_KLINK : FIL_KOTHER;
  n->size = (int64_t)st.st_size;
  n->links = (uint32_t)st.st_nlink;
  n->uid = (uint32_t)st.st_uid;
  n->gid = (uint32_t)st.st_gid;
  n->mode = (uint32_t)(st.st_mode & 07777);
  return 0;
}

int fil_follow(const char* path, char* out, size_t size, int* handle_link) {
  if (handle_link) *handle_link = 0;
  if (!path || !*path) return FS_ENOFILE;
  std::string p = path;
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      // The name the links end at (which need not exist).
      if (!fits(p, out, size)) {
        errno = ENAMETOOLONG;
        return FS_ENOPATH;
      }
      return 0;
    }
    std::string dir, stem;
    split(p.c_str(), &dir, &stem);
    // As the kernel's own rule for links in a folder that anyone may write
    // and only owners may delete from (/tmp): a link there that belongs
    // neither to us nor to the folder's owner is not followed, since anyone
    // could have planted it.
    struct stat ds;
    if (stat(dir.empty() ? "." : dir.c_str(), &ds) == 0 && (ds.st_mode & S_ISVTX) &&
        (ds.st_mode & S_IWOTH) && st.st_uid != geteuid() && st.st_uid != ds.st_uid) {
      errno = EACCES;
      return FS_EACCESS;
    }
    // A link of the process file system (/proc/self/fd/N, which
    // /dev/stdout leads to) stands for an open file, not for a path.
    struct statfs sf;
    if (statfs(dir.empty() ? "." : dir.c_str(), &sf) == 0 && sf.f_type == FS_PROC_MAGIC) {
      if (handle_link) *handle_link = 1;
      if (!fits(p, out, size)) {
        errno = ENAMETOOLONG;
        return FS_ENOPATH;
      }
      return 0;
    }
    std::vector<char> t((size_t)(st.st_size > 0 ? st.st_size : 4095) + 2);
    ssize_t k = readlink(p.c_str(), t.data(), t.size() - 1);
    if (k < 0) return code(errno);
    if ((size_t)k >= t.size() - 1) {
      errno = ENAMETOOLONG;
      return FS_ENOPATH;
    }
    const std::string to(t.data(), (size_t)k);
    p = !to.empty() && to[0] == '/' ? to : dir + to;
  }
  errno = ELOOP;
  return FS_ENOPATH;
}

int fil_keepowner(const char* from, int h) {
  struct stat old, now;
  if (!from || lstat(from, &old) != 0) return code(errno);
  if (fstat(h, &now) != 0) return code(errno);
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return 0;
  // The owner can change only for a privileged saver; the group also for
  // an owner in that group.
  if (fchown(h, old.st_uid, old.st_gid) == 0) return 0;
  const int e = errno;
  if (now.st_uid == old.st_uid && fchown(h, (uid_t)-1, old.st_gid) == 0) return 0;
  errno = e;
  return code(e);
}

int fil_keepattrs(const char* from, int h) {
  struct stat old;
  if (!from || lstat(from, &old) != 0) return code(errno);
  ssize_t n = llistxattr(from, nullptr, 0);
  std::vector<char> names;
  for (int tries = 0; n > 0 && tries < 4; tries++) {
    names.resize((size_t)n);
    n = llistxattr(from, names.data(), names.size());
    if (n >= 0 || errno != ERANGE) break;
    n = llistxattr(from, nullptr, 0);
  }
  if (n < 0 && errno != ENOTSUP) return code(errno);
  std::vector<char> value;
  for (ssize_t at = 0; n > 0 && at < n; at += (ssize_t)strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    if (!strcmp(name, FS_MARK)) continue;
    ssize_t v = lgetxattr(from, name, nullptr, 0);
    if (v < 0) continue;
    value.resize((size_t)v + 1);
    v = lgetxattr(from, name, value.data(), value.size());
    if (v < 0) continue;
    if (fsetxattr(h, name, value.data(), (size_t)v, 0) == 0) continue;
    // The user's attributes and the access lists must come along; others
    // (a security label, trusted.*) belong to the system, which gives the
    // new file its own where it may not copy them.
    const bool mine = !strncmp(name, "user.", 5) || !strncmp(name, "system.posix_acl_", 17);
    if (mine) return code(errno);
  }
  // The mode last: a change of owner clears the set-user and set-group
  // bits, and an access list sets the group bits.
  return result(fchmod(h, old.st_mode & 07777) == 0);
}

int fil_copyall(int from, int to) {
  if (from < 0 || to < 0) return FS_EHANDLE;
  if (lseek(from, 0, SEEK_SET) < 0 || lseek(to, 0, SEEK_SET) < 0 || ftruncate(to, 0) != 0)
    return code(errno);
  for (bool plain = false;;) {
    if (!plain) {
      ssize_t k = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
      if (k > 0) continue;
      if (k == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return code(errno);
      plain = true;
    }
    char buf[1 << 15];
    ssize_t k = read(from, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return code(errno);
    if (k == 0) return 0;
    for (ssize_t put = 0; put < k;) {
      ssize_t w = write(to, buf + put, (size_t)(k - put));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? code(errno) : FIL_EFULL;
      put += w;
    }
  }
}

int fil_cut(int h, int64_t size) {
  if (h < 0) return FS_EHANDLE;
  if (ftruncate(h, (off_t)size) != 0) return code(errno);
  return result(lseek(h, (off_t)size, SEEK_SET) >= 0);
}

int fil_writable(const char* path) { return path && access(path, W_OK) == 0; }

int fil_dirwritable(const char* path) {
  if (!path) return 0;
  std::string dir, stem;
  split(path, &dir, &stem);
  return access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0;
}

int fil_newmode(int h) {
  const mode_t mask = umask(022);
  umask(mask);
  return result(fchmod(h, 0666 & ~mask) == 0);
}

int fil_setmark(int h, int on) {
  if (h < 0) return FS_EHANDLE;
  if (on) return result(fsetxattr(h, FS_MARK, "1", 1, 0) == 0);
  return result(fremovexattr(h, FS_MARK) == 0 || errno == ENODATA);
}

int fil_hasmark(const char* path) { return path && lgetxattr(path, FS_MARK, nullptr, 0) >= 0; }

int fil_flushstart(int h, int64_t from, int64_t n) {
  if (h < 0 || n <= 0) return FS_EHANDLE;
  return result(sync_file_range(h, (off_t)from, (off_t)n, SYNC_FILE_RANGE_WRITE) == 0);
}
