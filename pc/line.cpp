// What a UART's line side does with a byte, a format change or a first touch,
// whichever kind of line stands behind it.
#include "pc/machine.h"

void line_touch(pc_uart& u) {
  if (u.line.kind == PC_LINE_HOST && !u.line.tried) host_open(u);
}

bool line_send(pc_uart& u, uint8_t b) {
  if (u.mcr & 0x10) {  // loopback: the byte comes back to our own receiver
    u.line.rxq.push_back({b, 0});
    return true;
  }
  switch (u.line.kind) {
    case PC_LINE_HOST:
      return host_write(u.line, b);
    case PC_LINE_DOUBLE:
      u.line.sent.push_back(char(b));
      if (u.line.peer) pcm.peer_calls.push_back({int(&u - pcm.com), b});
      return true;
    default:
      return true;
  }
}

void line_format(pc_uart& u) {
  if (u.line.kind == PC_LINE_HOST) host_apply(u);
}
