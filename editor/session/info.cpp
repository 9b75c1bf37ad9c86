// ROMPAD's --version, answered before anything else is done. (--help is
// batch mode's: its text covers both ways of running ROMPAD.)
#include <cstring>

#include "cli/cli.h"
#include "editor/session/session.h"

const char ROMPAD_SIGNON[] = "ROMPAD V1.4  -  PROM data buffer editor for the KQ-9 programmer";

int rompad_info(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--version") != 0) return -1;
  return cli_info(argc, argv, "", ROMPAD_SIGNON, 0);
}
