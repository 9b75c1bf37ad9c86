#include "editor/transfer/backup.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "editor/buffer/sink.h"
#include "winkit/winkit.h"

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

void backup(const std::string& name, int64_t need) {
  fil_info info;
  if (name.empty() || fil_find(name.c_str(), 0, &info) != 0) return;
  int64_t room = fil_diskfree(0);
  if (room >= 0 && room <= need) {
    remove(name.c_str());
    message(MSG_INFO, "Not enough disk space to make a back-up copy.");
    return;
  }
  std::string bak = bakname(name);
  if (bak.empty()) return;
  remove(bak.c_str());
  char text[2 * 4096 + 40];
  if (fil_rename(name.c_str(), bak.c_str()) == 0) {
    snprintf(text, sizeof text, "File '%s' renamed to '%s'", name.c_str(), bak.c_str());
    message(MSG_INFO, text);
  } else {
    snprintf(text, sizeof text, "Failed to rename '%s' to '%s'", name.c_str(), bak.c_str());
    message(MSG_ERROR, text);
  }
}
