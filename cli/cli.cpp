// --help and --version for the five programs.
#include "cli/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kq_build.h"

std::string cli_build() { return std::string("kq9tools ") + KQ_BUILD_VERSION; }

std::string cli_ports(int ports) {
  std::string s;
  for (int i = 1; i <= ports; i++) {
    // Ports count from 1 but the ttyS devices from 0, so COM1 with its variable unset falls back
    // to /dev/ttyS0. A variable that is set but empty is a separate case and shows the port as
    // none.
    std::string name = "KQ_COM" + std::to_string(i);
    const char* v = std::getenv(name.c_str());
    std::string dev = !v ? "/dev/ttyS" + std::to_string(i - 1)
                      : *v ? std::string(v) + "  (" + name + ")"
                           : "none (" + name + " is empty)";
    s += "  COM" + std::to_string(i) + "  " + dev + "\n";
  }
  return s;
}

int cli_info(int argc, char** argv, const std::string& usage, const std::string& version,
             int ports) {
  if (argc < 2) return -1;
  std::string text;
  if (std::strcmp(argv[1], "--help") == 0) {
    text = usage;
    if (ports > 0) {
      // Two ports read as "KQ_COM1 and KQ_COM2", four as "KQ_COM1 .. KQ_COM4".
      std::string last = std::to_string(ports), sep = ports > 2 ? " .. " : " and ";
      text += "\nThe COM ports are host serial devices named by KQ_COM1" + sep + "KQ_COM" + last +
              "\n(unset: /dev/ttyS0" + sep + "/dev/ttyS" + std::to_string(ports - 1) +
              "; empty: no such port). Now:\n" + cli_ports(ports);
    }
  } else if (std::strcmp(argv[1], "--version") == 0) {
    text = version + "\n" + cli_build() + "\n";
  } else {
    return -1;
  }
  const char* prog = std::strrchr(argv[0], '/');
  return cli_out(prog ? prog + 1 : argv[0], argv[1], text);
}

int cli_out(const char* prog, const char* what, const std::string& text) {
  // Cleared first so that an error left by an earlier call is not reported as the reason.
  errno = 0;
  // Buffered text can pass fputs and fail only when flushed, so both results count.
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  // EIO stands in when the failure left errno at zero.
  std::fprintf(stderr, "%s: %s: failed to write standard output: %s\n", prog, what,
               std::strerror(errno ? errno : EIO));
  return 1;
}
