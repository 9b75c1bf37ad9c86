// File names as DOS takes them: the case of a letter does not matter. A
// name typed at a question (upper-cased, as DOS keeps names) is looked up
// one directory level at a time; a part that does not exist stays as typed.
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "terminal1x/kq1x.h"

namespace {

bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The entry of dir (empty or ending in '/') whose name equals part but for
// case (the first in sorted order when several do), or part itself.
std::string match(const std::string& dir, const std::string& part) {
  if (exists(dir + part)) return part;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return part;
  std::vector<std::string> found;
  while (dirent* e = ::readdir(d))
    if (strcasecmp(e->d_name, part.c_str()) == 0) found.push_back(e->d_name);
  ::closedir(d);
  if (found.empty()) return part;
  std::sort(found.begin(), found.end());
  return found.front();
}

}  // namespace

std::string dos_path(const char* name) {
  std::string in = name, out;
  size_t i = 0;
  for (;;) {
    size_t j = in.find('/', i);
    std::string part = in.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (!part.empty() && part != "." && part != "..") part = match(out, part);
    out += part;
    if (j == std::string::npos) break;
    out += '/';
    i = j + 1;
  }
  return out;
}

FILE* dos_fopen(const char* name, const char* mode) {
  return std::fopen(dos_path(name).c_str(), mode);
}
