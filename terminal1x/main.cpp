#include "cli/cli.h"
#include "terminal1x/kq1x.h"

namespace {

std::string help() {
  std::string s = kq1x_usage_text() + "\n";
  if constexpr (KQ1X_V105)
    s += "  kq105 n|DEVICE [-bRATE] [-fFACTOR] [item ...]\n"
         "  item: con (a keyboard session), a file to send, or -o FILE (sent hex-encoded)\n";
  else
    s += "  kq119 n|DEVICE [-s] [-n] [-bRATE] [item ...]\n"
         "  item: con (a keyboard session) or a file to send\n";
  s += "  DEVICE: a device path (/dev/ttyUSB0, ./link) in place of n is COM1 for the run.\n"
       "  Ctrl-D ends a keyboard session once the KQ-9 is silent.\n"
       "  kq" + std::to_string(KQ1X_VERSION) + " --help, --version: this text; the version\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int r = cli_info(argc, argv, help(), kq1x_version_line(), 2);
  if (r >= 0) return r;
  // SIGTERM and SIGHUP (a closed terminal) end the program in good order: a
  // receive's file keeps what arrived, the line and the terminal go back.
  pc_atstop(kq1x_onstop);
  int code = kq1x_main(argc, argv);
  pc_stop();
  return code;
}
