/*
 * Lets rompad_info answer first; a negative result starts rompad_main.
 */
#include "editor/session/session.h"

int main(int argc, char** argv) {
  int r = rompad_info(argc, argv);
  if (r >= 0) return r;
  return rompad_main(argc, argv);
}
