// Where rom-pad.TMP and rom-pad.CKP live: the current directory when it can
// be written, else a private directory of the user's own under $TMPDIR (or
// /tmp), so the fixed names cannot be planted or read by others there.
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"

static char tmp_name[4200];
static char ckp_name[4200];

static bool privatedir(const char* path) {
  struct stat st;
  if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
  if (lstat(path, &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
         access(path, W_OK | X_OK) == 0;
}

int pickdir(char* out, size_t size, int cwd_writable, const char* tmpbase) {
  if (cwd_writable) {
    std::snprintf(out, size, ".");
    return 0;
  }
  if (!tmpbase || tmpbase[0] != '/') tmpbase = "/tmp";
  char dir[4096];
  std::snprintf(dir, sizeof dir, "%s/rompad-%u", tmpbase, static_cast<unsigned>(geteuid()));
  if (privatedir(dir)) {
    std::snprintf(out, size, "%s", dir);
    return 0;
  }
  // Someone else's, open to others, or not a folder: a new one of our own
  // under another name, for this run only.
  std::snprintf(dir, sizeof dir, "%s/rompad-%u-XXXXXX", tmpbase, static_cast<unsigned>(geteuid()));
  if (mkdtemp(dir) && privatedir(dir)) {
    std::snprintf(out, size, "%s", dir);
    return 1;
  }
  // No private folder at all: the current directory, where creating the
  // spill file fails and is reported.
  std::snprintf(out, size, ".");
  return 0;
}

const char* ckpdir() {
  if (!store.dir[0])
    store.dir_made =
        pickdir(store.dir, sizeof store.dir, access(".", W_OK | X_OK) == 0, std::getenv("TMPDIR"));
  return store.dir;
}

void dropdir() {
  if (store.dir_made) rmdir(store.dir);
  store.dir_made = 0;
  store.dir[0] = 0;
}

// A file of that directory; plain names in the current directory.
static const char* inside(char* out, size_t size, const char* name) {
  const char* dir = ckpdir();
  if (std::strcmp(dir, ".") == 0) std::snprintf(out, size, "%s", name);
  else std::snprintf(out, size, "%s/%s", dir, name);
  return out;
}

const char* tmppath() { return inside(tmp_name, sizeof tmp_name, "rom-pad.TMP"); }
const char* ckppath() { return inside(ckp_name, sizeof ckp_name, "rom-pad.CKP"); }

// A path's folder made canonical, and its last part: "" when the folder
// cannot be resolved.
static std::string canon(const std::string& path) {
  size_t s = path.rfind('/');
  std::string dir = s == std::string::npos ? "." : s == 0 ? "/" : path.substr(0, s);
  std::string base = s == std::string::npos ? path : path.substr(s + 1);
  char real[PATH_MAX];
  if (base.empty() || !realpath(dir.c_str(), real)) return "";
  return std::string(real) + "/" + base;
}

bool spillname(const char* path) {
  if (!path || !*path) return false;
  const std::string p = canon(path);
  if (p.empty()) return false;
  const std::string dir = store.dir[0] ? store.dir : ".";
  for (const char* name : {"rom-pad.TMP", "rom-pad.CKP"})
    if (p == canon(dir + "/" + name)) return true;
  return false;
}
