#include "terminal1x/kq1x.h"

int main(int argc, char** argv) {
  int code = kq1x_main(argc, argv);
  pc_stop();
  return code;
}
