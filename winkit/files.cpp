// DOS handle file calls over POSIX; test builds fail them at will (filfault.cpp).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "winkit/kit.h"

// DOS error codes.
enum {
  FIL_ENOFILE = 2, FIL_ENOPATH = 3, FIL_EMANY = 4, FIL_EACCESS = 5, FIL_EHANDLE = 6,
  FIL_ENOMORE = 18, FIL_ESEEK = 25, FIL_EREAD = 30,
};

static int dos_error(int e) {
  switch (e) {
    case ENOENT: return FIL_ENOFILE;
    case ENOTDIR: return FIL_ENOPATH;
    case EMFILE: case ENFILE: return FIL_EMANY;
    case EBADF: return FIL_EHANDLE;
    default: return FIL_EACCESS;
  }
}

int fil_create(const char* path, int* h, int attr) {
  if (h) *h = -1;
  if (!path || fil_faulted(FIL_FAULT_CREATE)) return FIL_EACCESS;
  mode_t mode = (attr & 0x01) ? 0444 : 0666;  // DOS read-only attribute
  // A named pipe is opened for writing alone: opened for reading too it
  // would be its own reader, so a reader that leaves would go unnoticed
  // and the writes would wait for ever once the pipe is full.
  struct stat st;
  const int how = stat(path, &st) == 0 && S_ISFIFO(st.st_mode) ? O_WRONLY : O_RDWR | O_CREAT | O_TRUNC;
  // Opening a named pipe waits for its other end; a signal on the way
  // (a resized terminal) is no failure.
  int fd;
  do fd = open(path, how | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return dos_error(errno);
  if (h) *h = fd;
  return 0;
}

// A file of the program's own naming (checkpoint, images): made new, never
// through a symbolic link, readable by the user alone. Whatever is already
// under the name is left alone: it may be another run's or another user's.
int fil_createnew(const char* path, int* h) {
  if (h) *h = -1;
  if (!path || fil_faulted(FIL_FAULT_CREATE)) return FIL_EACCESS;
  int fd;
  do fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EEXIST ? FIL_EEXIST : dos_error(errno);
  if (h) *h = fd;
  else close(fd);
  return 0;
}

int fil_open(const char* path, int* h, int mode) {
  if (h) *h = -1;
  if (!path) return FIL_ENOFILE;
  const int extra = (mode & FIL_NOFOLLOW ? O_NOFOLLOW : 0) | (mode & FIL_NONBLOCK ? O_NONBLOCK : 0);
  mode &= ~(FIL_NOFOLLOW | FIL_NONBLOCK);
  int flags = mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : mode == 2 ? O_RDWR : -1;
  if (flags < 0) return 12;  // invalid access code
  int fd;
  do fd = open(path, flags | extra | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return dos_error(errno);
  if (h) *h = fd;
  return 0;
}

int fil_close(int h) {
  if (h < 0) return FIL_EHANDLE;
  return close(h) == 0 ? 0 : FIL_EHANDLE;
}

int fil_read(int h, void* buffer, uint32_t n, uint32_t* done) {
  if (done) *done = 0;
  if (fil_faulted(FIL_FAULT_READ)) return FIL_EREAD;
  uint32_t got = 0;
  while (got < n) {
    ssize_t r = read(h, static_cast<char*>(buffer) + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (done) *done = got;
      return dos_error(errno);
    }
    if (r == 0) break;
    got += (uint32_t)r;
  }
  if (done) *done = got;
  return 0;
}

// A full disk is no error to DOS: the write reports fewer bytes done.
int fil_write(int h, const void* buffer, uint32_t n, uint32_t* done) {
  if (done) *done = 0;
  if (fil_faulted(FIL_FAULT_DISKFULL)) return 0;
  uint32_t want = n;
  if (fil_faulted(FIL_FAULT_SHORTWRITE)) want = n / 2;
  uint32_t put = 0;
  while (put < want) {
    ssize_t r = write(h, static_cast<const char*>(buffer) + put, want - put);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC) break;
      if (done) *done = put;
      return dos_error(errno);
    }
    put += (uint32_t)r;
  }
  if (done) *done = put;
  return 0;
}

int fil_seek(int h, int from, int64_t* pos) {
  if (fil_faulted(FIL_FAULT_SEEK)) return FIL_ESEEK;
  int whence = from == 0 ? SEEK_SET : from == 1 ? SEEK_CUR : from == 2 ? SEEK_END : -1;
  if (whence < 0) return 1;  // invalid function
  off_t r = lseek(h, pos ? (off_t)*pos : 0, whence);
  if (r < 0) return errno == EBADF ? FIL_EHANDLE : FIL_ESEEK;
  if (pos) *pos = (int64_t)r;
  return 0;
}

int fil_rename(const char* oldpath, const char* newpath) {
  if (!oldpath || !newpath || fil_faulted(FIL_FAULT_RENAME)) return FIL_EACCESS;
  // DOS refuses to rename onto an existing file.
  struct stat st;
  if (stat(newpath, &st) == 0) return FIL_EACCESS;
  return rename(oldpath, newpath) == 0 ? 0 : dos_error(errno);
}

static void fill_info(const char* name, const struct stat& st, fil_info* info) {
  info->attribute = S_ISDIR(st.st_mode) ? 0x10 : S_ISREG(st.st_mode) ? 0x20 : FIL_ADEVICE;
  if (!(st.st_mode & S_IWUSR)) info->attribute |= 0x01;
  struct tm tm;
  time_t t = st.st_mtime;
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900 - 1980;
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  info->time = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  info->date = (uint16_t)((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  info->size = (int64_t)st.st_size;
  snprintf(info->name, sizeof info->name, "%s", name);
}

// Finds the first file matching the path (its last part may hold * and ?).
// Directories are found only when attr asks for them (0x10).
int fil_find(const char* path, int attr, fil_info* info) {
  if (!path || !*path) return FIL_ENOFILE;
  std::string p = path;
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : p.substr(0, slash + 1);
  std::string pat = slash == std::string::npos ? p : p.substr(slash + 1);
  bool wild = pat.find_first_of("*?") != std::string::npos;
  fil_info tmp;
  if (!info) info = &tmp;
  if (!wild) {
    struct stat st;
    if (stat(path, &st) != 0) return dos_error(errno) == FIL_ENOPATH ? FIL_ENOPATH : FIL_ENOFILE;
    if (S_ISDIR(st.st_mode) && !(attr & 0x10)) return FIL_ENOFILE;
    fill_info(pat.c_str(), st, info);
    return 0;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return FIL_ENOPATH;
  int result = FIL_ENOMORE;
  while (struct dirent* e = readdir(d)) {
    if (fnmatch(pat.c_str(), e->d_name, FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
    std::string full = (slash == std::string::npos ? "" : dir) + e->d_name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) && !(attr & 0x10)) continue;
    fill_info(e->d_name, st, info);
    result = 0;
    break;
  }
  closedir(d);
  return result;
}

// Free bytes on the drive (0 the current one, 1 A:, 2 B:, ...; all are the
// file system of the current directory here). A fired disk-full fault makes
// the disk read as full.
int64_t fil_diskfree(int drive) {
  if (drive < 0 || drive > 26) return -1;
  if (fil_fault_fired(FIL_FAULT_DISKFULL)) return 0;
  struct statvfs sv;
  if (statvfs(".", &sv) != 0) return -1;
  return (int64_t)sv.f_bavail * (int64_t)sv.f_frsize;
}

// Free bytes of the file system a file is written to, which may not be the
// current directory's. A fired disk-full fault makes it read as full too.
static int64_t vfs_free(const struct statvfs& sv) {
  if (fil_fault_fired(FIL_FAULT_DISKFULL)) return 0;
  return (int64_t)sv.f_bavail * (int64_t)sv.f_frsize;
}

int64_t fil_handlefree(int h) {
  struct statvfs sv;
  if (h < 0 || fstatvfs(h, &sv) != 0) return -1;
  return vfs_free(sv);
}

int64_t fil_pathfree(const char* path) {
  if (!path || !*path) return -1;
  std::string p = path;
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  struct statvfs sv;
  if (statvfs(dir.c_str(), &sv) != 0) return -1;
  return vfs_free(sv);
}

int fil_reserve(int h, int64_t from, int64_t n) {
  struct stat st;
  if (h < 0 || fstat(h, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return fallocate(h, FALLOC_FL_KEEP_SIZE, (off_t)from, (off_t)n) == 0 ? 0 : -1;
}

// Cutting a file to its own size drops the blocks set aside past it.
int fil_trim(int h) {
  struct stat st;
  if (h < 0 || fstat(h, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return ftruncate(h, st.st_size) == 0 ? 0 : -1;
}
