// The BIOS interrupts the programs call through the kit: video (10h) on the
// cell screen, keyboard (16h) on the key queue, and a few harmless others.
#include "winkit/kit.h"

static uint8_t hi(uint16_t v) { return (uint8_t)(v >> 8); }
static uint8_t lo(uint16_t v) { return (uint8_t)(v & 0xFF); }

enum { BIOS_ZF = 0x40 };

// Teletype output at the hardware cursor, scrolling the whole screen.
static void teletype(uint8_t ch, uint8_t attr) {
  switch (ch) {
    case 7: snd_tone(800, 2); return;
    case 8: if (kt.cur_col > 0) kt.cur_col--; return;
    case 10: break;
    case 13: kt.cur_col = 0; return;
    default:
      kt.screen[kt.cur_row][kt.cur_col].ch = ch;
      if (++kt.cur_col < SCR_COLS) return;
      kt.cur_col = 0;
      break;
  }
  if (++kt.cur_row >= SCR_ROWS) {
    kt.cur_row = SCR_ROWS - 1;
    scr_scroll(1, attr, 0, 0, SCR_ROWS - 1, SCR_COLS - 1, 0);
  }
}

static int video(bios_regs* g) {
  pr_start();
  uint8_t ah = hi(g->ax), al = lo(g->ax);
  switch (ah) {
    case 0x00:  // set mode
      scr_setmode(al);
      return 0;
    case 0x01: {  // cursor shape: bit 5 of the start line hides it
      uint8_t ch = hi(g->cx);
      scr_setshape((ch & 0x20) != 0, ch & 0x1F, lo(g->cx) & 0x1F);
      return 0;
    }
    case 0x02:  // set cursor
      scr_setcur(hi(g->dx), lo(g->dx));
      return 0;
    case 0x03: {  // get cursor and shape
      int s = kt.shape_start | (kt.hidden ? 0x20 : 0);
      g->dx = (uint16_t)((kt.cur_row << 8) | kt.cur_col);
      g->cx = (uint16_t)((s << 8) | kt.shape_end);
      return 0;
    }
    case 0x05:  // select page: there is one
      return 0;
    case 0x06:
    case 0x07: {  // scroll window up / down
      scr_scroll(al, hi(g->bx), hi(g->cx), lo(g->cx), hi(g->dx), lo(g->dx), ah == 0x07);
      return 0;
    }
    case 0x08: {  // read character and attribute at the cursor
      scr_cell c = kt.screen[kt.cur_row][kt.cur_col];
      g->ax = (uint16_t)((c.attr << 8) | c.ch);
      return 0;
    }
    case 0x09:
    case 0x0A: {  // write character (and attribute) CX times; cursor stays
      int pos = kt.cur_row * SCR_COLS + kt.cur_col;
      for (int i = 0; i < g->cx && pos < SCR_ROWS * SCR_COLS; i++, pos++) {
        scr_cell& c = kt.screen[pos / SCR_COLS][pos % SCR_COLS];
        c.ch = al;
        if (ah == 0x09) c.attr = lo(g->bx);
      }
      return 0;
    }
    case 0x0E:  // teletype
      teletype(al, kt.screen[kt.cur_row][kt.cur_col].attr);
      return 0;
    case 0x0F:  // get mode
      g->ax = (uint16_t)((SCR_COLS << 8) | kt.mode);
      g->bx = (uint16_t)(g->bx & 0x00FF);
      return 0;
    default:
      return 0;
  }
}

static int keyboard(bios_regs* g) {
  uint8_t ah = hi(g->ax);
  if (ah == 0x00 || ah == 0x10) {
    int code = 0;
    int ascii = kbd_read(&code);
    g->ax = ascii ? (uint16_t)code : (uint16_t)(code << 8);
    return 0;
  }
  if (ah == 0x01 || ah == 0x11) {
    int a = 0, s = 0;
    if (kbd_ready(&a, &s)) {
      g->ax = (uint16_t)((s << 8) | a);
      g->flags &= (uint16_t)~BIOS_ZF;
    } else {
      g->flags |= BIOS_ZF;
    }
    return 0;
  }
  if (ah == 0x02) g->ax = (uint16_t)(g->ax & 0xFF00);  // no shift keys down
  return 0;
}

int int_bios(int n, bios_regs* regs) {
  if (n < 0x10 || n > 0x1C || !regs) return -1;
  switch (n) {
    case 0x10: return video(regs);
    case 0x16: return keyboard(regs);
    case 0x11:  // equipment: 80-column colour or monochrome display
      regs->ax = kt.colour ? 0x0020 : 0x0030;
      return 0;
    case 0x12:  // memory size in KiB
      regs->ax = 640;
      return 0;
    case 0x1A: {  // ticks since midnight
      uint32_t t = (uint32_t)((kit_now_ms() * 182 / 10000) % 1573040);
      regs->cx = (uint16_t)(t >> 16);
      regs->dx = (uint16_t)t;
      regs->ax &= 0xFF00;
      return 0;
    }
    default:
      return 0;
  }
}
