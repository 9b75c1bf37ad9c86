// Where the spill and checkpoint files go: the current directory first; when
// it cannot take them (it cannot be written, it is full), a private folder of
// the user's own under $TMPDIR (or /tmp), where others can neither plant nor
// read files.
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/buffer/ckpfile.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"

static bool privatedir(const char* path) {
  struct stat st;
  if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
  if (lstat(path, &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
         access(path, W_OK | X_OK) == 0;
}

int pickdir(char* out, size_t size, const char* tmpbase) {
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
  if (size > 0) out[0] = 0;
  return -1;
}

const char* privdir() {
  if (!store.dir[0]) {
    const int r = pickdir(store.dir, sizeof store.dir, std::getenv("TMPDIR"));
    store.dir_made = r == 1;
  }
  return store.dir;
}

int recdir(char* out, size_t size, int make) {
  const char* base = std::getenv("TMPDIR");
  if (!base || base[0] != '/') base = "/tmp";
  std::snprintf(out, size, "%s/rompad-%u", base, static_cast<unsigned>(geteuid()));
  if (!make && access(out, F_OK) != 0) return -1;
  return privatedir(out) ? 0 : -1;
}

void dropdir() {
  if (store.dir_made) rmdir(store.dir);
  store.dir_made = 0;
  store.dir[0] = 0;
}

const char* ckpdir() {
  static char dir[CKP_PATH];
  const char* slash = std::strrchr(store.ckpname, '/');
  if (store.ckp < 0 || !slash) return ".";
  std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(slash - store.ckpname), store.ckpname);
  return dir;
}

const char* ckppath() { return store.ckp >= 0 ? store.ckpname : "rom-pad.CKP"; }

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
  if (store.ckp >= 0 && p == canon(store.ckpname)) return true;
  for (const char* dir : {static_cast<const char*>("."), static_cast<const char*>(store.dir)})
    if (dir[0])
      for (const char* name : {"rom-pad.TMP", "rom-pad.CKP"})
        if (p == canon(std::string(dir) + "/" + name)) return true;
  return false;
}
