// The two line buffers (sent and received), the recogniser of transfer
// commands, and reading the KQ-9's lines.
#include "terminal1x/kq1x.h"

namespace {

// Character classes: 1 blank, 2 comma, 3 hex digit, 4 R, 5 I M T, 6 P V,
// 7 the prompt, 8 H; 0 anything else.
int rxclass(int c) {
  switch (c) {
    case ' ': return 1;
    case ',': return 2;
    case 'R': case 'r': return 4;
    case 'I': case 'M': case 'T': case 'i': case 'm': case 't': return 5;
    case 'P': case 'V': case 'p': case 'v': return 6;
    case '>': return 7;
    case 'H': case 'h': return 8;
  }
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) return 3;
  return 0;
}

// State 0 waits for ">", 1 for the command letter, 3 for the letter after
// R; 5 rejects. Ends: 2 P or V, 4 RI RM RT, 6 RH.
constexpr uint8_t RX_NEXT[7][9] = {
    {0, 0, 0, 0, 0, 0, 0, 1, 0}, {5, 1, 5, 5, 3, 5, 2, 1, 5}, {5, 2, 2, 2, 5, 5, 5, 5, 5},
    {5, 5, 5, 5, 5, 4, 5, 5, 6}, {5, 4, 4, 4, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5, 5, 5, 5},
    {5, 6, 6, 6, 5, 5, 5, 5, 5},
};

constexpr int RX_SEND = 2, RX_RECV = 4, RX_RECVH = 6;

int complete(kq1x_linebuf& lb) {
  lb.text[lb.count] = 0;
  lb.count = 0;
  return 1;
}

int append(kq1x_linebuf& lb, int ch) {
  lb.text[lb.count++] = char(ch);
  if (lb.count == KQ1X_LINE) return complete(lb);
  lb.text[lb.count] = 0;
  return 0;
}

int backspace(kq1x_linebuf& lb) {
  if (lb.count > 0) lb.text[--lb.count] = 0;
  return 0;
}

// Asks "Binary file or Hex file": 1 binary, 0 hex, -1 nothing more to do.
int asktype() {
  conputs("Binary file or Hex file");
  if (ask(kqx.xfer_type, 1) == 3) {
    port_put_empty(3);
    return -1;
  }
  switch (kqx.xfer_type[0]) {
    case 'B': return 1;
    case 'H': return 0;
    case 0: return -1;
  }
  port_put_empty(3);
  return -1;
}

}  // namespace

int lineadd(int ch, int side) {
  kq1x_linebuf& lb = kqx.linebuf[side];
  ch &= 0x7F;
  // A Linux terminal's backspace key gives DEL: in the typed line it
  // corrects as BS does, as the KQ-9's echo of the line does.
  if (side == 0 && ch == 0x7F) ch = '\b';
  if (KQ1X_V105 || side == 1) {
    if (ch == '\n') return complete(lb);
    if (ch == '\r') return 0;
    if (ch == '\b') return backspace(lb);
    return append(lb, ch);
  }
  if (ch == '\r' || ch == 0x1A || ch == 3) return complete(lb);
  if (ch == '\b') return backspace(lb);
  if (ch < 0x20) return 0;
  return append(lb, ch);
}

int recognise(const char* line, int state) {
  for (; *line; line++) state = RX_NEXT[state][rxclass(*line & 0x7F)];
  return state;
}

void cmdmatch(int ch, int side) {
  if (!lineadd(ch, side)) return;
  if (KQ1X_V105 && kqx.srcfile != kqx.argfile) return;  // a transfer file is being sent
  int s = recognise(kqx.linebuf[side].text, side == 1 ? 0 : 1);
  if (s != RX_SEND && s != RX_RECV && s != RX_RECVH) return;
  if (side == 0) {
    kqx.cmd_pending++;
    return;
  }
  if (KQ1X_V119 && kqx.cmd_pending == 0) return;
  kqx.cmd_pending = 0;
  if (s == RX_RECV) {
    xfer_receive(false);
    return;
  }
  int t = asktype();
  if (t < 0) return;
  if (s == RX_SEND)
    xfer_send(t == 1);
  else
    xfer_receive(t == 1);
}

int portline() {
  for (;;) {
    if ((kbdpoll() & 0x7F) == 3) return 3;
    int g = port_get();
    if (g == -1) {
      kq1x_linebuf& lb = kqx.linebuf[1];
      if (KQ1X_V119) lb.text[lb.count] = 0;
      return 0;
    }
    if (g > 0) {
      if (lineadd(g, 1)) return 1;
    } else {
      idle_wait(g);
    }
  }
}

int drain() {
  for (;;) {
    if ((kbdpoll() & 0x7F) == 3) return 3;
    int g = port_get();
    if (g == -1) return 0;
    if (g > 0)
      lineadd(g, 1);
    else
      idle_wait(g);
  }
}
