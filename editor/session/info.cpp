// ROMPAD's --help and --version, answered before anything else is done.
#include "cli/cli.h"
#include "editor/session/session.h"

const char ROMPAD_SIGNON[] = "ROMPAD V1.4  -  PROM data buffer editor for the KQ-9 programmer";

int rompad_info(int argc, char** argv) {
  const char* help =
      "Usage: rompad [file]\n"
      "A full-screen editor of PROM images. With a file, the load form opens on it.\n"
      "  file   a binary, Intel, Motorola, Tektronix or Straight hex file\n"
      "Keys: F1 help, F5 load, F10 exit and save; ESC then 1 .. 0 for F1 .. F10.\n"
      "Settings: ROMPAD_MEMORY (buffer memory, default 256M), ROMPAD_RAM (the PC\n"
      "memory image, default rom-pad.RAM), TMPDIR (spill files when the current\n"
      "folder cannot be written).\n"
      "  rompad --help, --version: this text; the version\n";
  return cli_info(argc, argv, help, ROMPAD_SIGNON, 0);
}
