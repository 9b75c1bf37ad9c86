// Whole files for the tests: written from a string, read back into one
// (empty when the file cannot be read).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline void writefile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

inline std::string readfile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
