// The printer port at 0x378: data latch, status (not busy, selected, no
// error) and control with the strobe. A byte is printed on the falling
// edge of the strobe, into the file or device named by KQ_LPT1.
#include <fcntl.h>
#include <unistd.h>

#include "pc/machine.h"

namespace {
constexpr uint8_t LPT_STATUS_READY = 0xDF;  // not busy, no ack, selected, no error
constexpr uint8_t LPT_STROBE = 0x01;
}  // namespace

uint8_t lpt_read(int reg) {
  switch (reg) {
    case 0:
      return pcm.lpt.data;
    case 1:
      return LPT_STATUS_READY;
    default:
      return uint8_t(pcm.lpt.ctrl | 0xE0);
  }
}

void lpt_write(int reg, uint8_t v) {
  pc_lpt& p = pcm.lpt;
  if (reg == 0) {
    p.data = v;
  } else if (reg == 2) {
    bool fall = (p.ctrl & LPT_STROBE) && !(v & LPT_STROBE);
    p.ctrl = v & 0x1F;
    if (fall) {
      if (p.fd < 0) p.fd = open(p.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0644);
      if (p.fd >= 0) {
        ssize_t n = write(p.fd, &p.data, 1);
        (void)n;
      }
    }
  }
}

void lpt_close() {
  if (pcm.lpt.fd >= 0) close(pcm.lpt.fd);
  pcm.lpt.fd = -1;
}
