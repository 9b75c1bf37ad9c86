// Command files: sent line by line, each line followed by ENQ, the next line
// only after the KQ-9's ESC s. The file also carries the answers to the
// transfer prompts (inputline reads from cmdfile_in).
#include <string>

#include "terminal/asy.h"
#include "terminal/kq.h"
#include "terminal/recv.h"
#include "terminal/xfer.h"
#include "winkit/winkit.h"

namespace {

enum { CMD_NONE = -2 };   // no byte pending
enum { CMD_SENDING, CMD_ENQ, CMD_WAITING };

struct cmd_loop {
  int answers;
  int uploads;
};

bool cmd_act(int byte, void* ctx) {
  cmd_loop* c = (cmd_loop*)ctx;
  if (recv_download(byte)) return false;
  switch (byte) {
    case 'p':
    case 'v':
      c->uploads++;
      return false;
    case 's':
      c->answers++;
      if (c->uploads > 0) {
        sendfile();
        c->uploads = 0;
      }
      return false;
    case 'q':
      c->answers++;
      return true;
    default: {
      uint8_t b = (uint8_t)byte;
      termout(&b, 1);
      return false;
    }
  }
}

}  // namespace

// The next byte of a command file (opened in DOS text mode: CR LF comes in
// as LF, Ctrl-Z ends it), or KQ_END.
int cmd_getc(FILE* f) {
  int c = fgetc(f);
  return c == EOF ? KQ_END : c;
}

void cmdfile(const char* name) {
  FILE* f = kit_fopen(name, "r");
  if (!f) {
    // Nothing of the file reaches the KQ-9: the run ends with status 1.
    termprintf("\r");
    xfer_lost(("Cannot open " + std::string(name) + ".").c_str());
    return;
  }
  kq.cmdfile_in = f;
  int pending = CMD_NONE;
  int state = CMD_SENDING;
  cmd_loop c{0, 0};
  bool esc = false, stop = false;
  while (!stop && !(pending == KQ_END && state == CMD_SENDING)) {
    int busy = 0;
    if (keypoll()) {
      getkey();
      busy = 1;
    }
    // Under -q an error ends the file wherever it is, also while it waits
    // for the KQ-9's answer (which may never come after an error).
    if (kq.quit_on_error && error_seen()) break;
    if (state == CMD_SENDING) {
      if (pending == CMD_NONE) {
        int b = cmd_getc(f);
        if (b == 10) b = 13;
        if (b == 0x05 || b == 0xFE) b = CMD_NONE;
        if (b == 0xFF) b = KQ_END;
        pending = b;
        busy = 1;
      }
      if (pending >= 0) {
        uint8_t b = (uint8_t)pending;
        if (asywrite(kq.handle, &b, 1) == 1) {
          if (b == 13) state = CMD_ENQ;
          pending = CMD_NONE;
          busy = 1;
        }
      }
    } else if (state == CMD_ENQ) {
      uint8_t enq = 0x05;
      if (asywrite(kq.handle, &enq, 1) == 1) {
        state = CMD_WAITING;
        busy = 1;
      }
    } else if (c.answers > 0) {
      c.answers--;
      state = CMD_SENDING;
      busy = 1;
    }
    busy |= recv_step(&esc, cmd_act, &c, &stop);
    if (!stop) poll_done(busy);
  }
  if (kq.cmdfile_in) fclose(kq.cmdfile_in);
  kq.cmdfile_in = nullptr;
}
