// The printer port at 0x378: data latch, status (busy, selected, no error)
// and control with the strobe. A byte is printed on the falling edge of the
// strobe, into the file or device named by KQ_LPT1. The output is written
// without waiting: while it has no room (a pipe nobody reads, a printer
// device that is busy) the port reports busy and keeps the byte.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "pc/machine.h"

namespace {
constexpr uint8_t LPT_STATUS_READY = 0xDF;  // not busy, no ack, selected, no error
constexpr uint8_t LPT_NOT_BUSY = 0x80;
constexpr uint8_t LPT_STROBE = 0x01;

// Writes b; false when the output has no room for it now.
bool put(pc_lpt& p, uint8_t b) {
  if (p.fd < 0)
    p.fd = open(p.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                0644);
  if (p.fd < 0) return true;  // cannot be opened: the byte is lost, the next one tries again
  ssize_t n;
  do n = write(p.fd, &b, 1);
  while (n < 0 && errno == EINTR);
  return !(n < 0 && errno == EAGAIN);  // other errors lose the byte
}

// Tries the kept byte again; true when the printer is ready.
bool ready(pc_lpt& p) {
  if (p.busy && put(p, p.held)) p.busy = false;
  return !p.busy;
}
}  // namespace

uint8_t lpt_read(int reg) {
  switch (reg) {
    case 0:
      return pcm.lpt.data;
    case 1:
      return ready(pcm.lpt) ? LPT_STATUS_READY : uint8_t(LPT_STATUS_READY & ~LPT_NOT_BUSY);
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
    // A busy printer ignores the strobe: the byte is not taken.
    if (fall && ready(p) && !put(p, p.data)) {
      p.busy = true;
      p.held = p.data;
    }
  }
}

void lpt_close() {
  if (pcm.lpt.fd >= 0) close(pcm.lpt.fd);
  pcm.lpt.fd = -1;
}
