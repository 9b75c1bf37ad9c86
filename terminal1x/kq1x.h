// KQ 1.x: the terminal program of the earlier line, built as V1.05 or V1.19
// from one source (KQ1X_VERSION = 105 or 119).
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/pc.h"

#ifndef KQ1X_VERSION
#error "KQ1X_VERSION must be 105 or 119"
#endif

constexpr bool KQ1X_V105 = KQ1X_VERSION == 105;
constexpr bool KQ1X_V119 = KQ1X_VERSION == 119;

constexpr int KQ1X_RING = 128;      // receive ring size; at most 127 bytes wait
constexpr int KQ1X_RTS_OFF = 96;    // waiting count after which RTS drops
constexpr int KQ1X_RTS_ON = 32;     // waiting count at which a take raises RTS
constexpr int KQ1X_LINE = 512;      // characters of a line buffer
constexpr int KQ1X_NAME = 64;       // characters of a file name answer
constexpr int KQ1X_FILEBUF = 512;   // bytes of a received file held before they are written
constexpr uint8_t KQ1X_XON = 0x11;
constexpr uint8_t KQ1X_XOFF = 0x13;
constexpr int32_t KQ1X_DAY = 8640000;  // hundredths of a second in a day

// Calibration of V1.05's counted waits (see docs/kq1x.md): one pass of the
// idle loop, one empty poll of the port and one status read that finds DSR
// or CTS off each stand for this much time.
constexpr int32_t KQ1X_PASS_US = 5;
constexpr int32_t KQ1X_POLL_US = 500;
constexpr int32_t KQ1X_CHECK_US = 50;
// V1.19: longest wait of port_put_ready while CTS is off or XOFF holds.
constexpr int32_t KQ1X_HOLD_MS = 10000;
// V1.19: once DSR is seen off, what the KQ-9 sent before it went is taken
// first: the program ends when no byte has come for this long (and three
// characters' time) since DSR was seen off or the last byte, or once a
// ring's worth more than waited then has come.
constexpr int32_t KQ1X_GONE_QUIET_MS = 20;
// Longest silence (nothing sent or received) that a typed transfer command
// waits for its echo before the source is read again.
constexpr int32_t KQ1X_ECHO_MS = 2000;
// Wait of a loop that found nothing to do, so that it does not spin a core;
// after KQ1X_IDLE_ROUNDS such waits in a row, the longer one.
constexpr int32_t KQ1X_IDLE_MS = 1;
constexpr int32_t KQ1X_QUIET_MS = 10;
// Longest wait for the receive handler's news or a key: news comes for the
// first byte into an empty ring, or while a file is received for each
// quarter of the ring, so the program wakes once for many bytes.
constexpr int32_t KQ1X_NEWS_MS = 50;
constexpr uint8_t KQ1X_NEWS_RECV = KQ1X_RING / 4;
constexpr int32_t KQ1X_IDLE_ROUNDS = 100;

// The end of the program: finish throws it, kq1x_main catches it.
struct kq1x_exit {
  int code;
};

struct kq1x_linebuf {
  char text[KQ1X_LINE + 1];
  uint16_t count;
};

struct kq1x_state {
  // Serial port (the handler shares the ring indexes, the flag and flow_state).
  uint16_t base;  // UART base; 0 = no port open
  int vector;
  uint8_t irq_bit;  // controller mask bit of the port's line
  uint8_t eoi;      // specific end-of-interrupt byte
  pc_isr oldvec;
  uint8_t rxring[KQ1X_RING];
  std::atomic<uint8_t> put, take;
  std::atomic<uint16_t> overflow_flag;
  std::atomic<uint8_t> flow_state;
  std::atomic<uint8_t> rx_news;  // the handler tells when this many wait (1; more during a receive)
  int16_t idle_polls;    // V1.05: consecutive empty polls
  int32_t last_time;     // V1.19: time of day of the last byte sent or received
  int64_t last_ms;       // the model's clock at the last byte sent or received
  int16_t speed_factor;  // V1.05 -f
  uint16_t dsr_count, cts_count;  // V1.05: consecutive reads with DSR / CTS off
  bool dsr_out, cts_out;          // V1.05: that count has met its limit
  int32_t pace_debt_us;  // V1.05 counted time not yet waited
  bool checked;          // V1.05: this round read DSR or CTS off and waited its time
  int32_t idle_rounds;   // waits in a row with nothing sent, received or typed
  uint32_t got_count;    // bytes taken from the ring
  int64_t got_ms;        // the model's clock at the last byte taken
  bool dsr_gone;         // V1.19: DSR seen off; the ring's tail is being taken
  int64_t gone_ms;       // V1.19: when DSR was seen off
  uint32_t gone_until;   // V1.19: got_count at which that tail ends at the latest

  // Program settings and state.
  uint16_t port;
  int32_t baud;
  bool silent, nul;
  uint16_t exit_code;
  FILE* srcfile;
  FILE* argfile;
  FILE* outfile;  // the file a receive is writing
  bool out_binary; // that receive decodes digit pairs
  bool hexmode;
  bool prev_nul;
  bool kbd_ended;  // the console's input has ended: no key will come

  // File transfer.
  kq1x_linebuf linebuf[2];
  uint16_t cmd_pending;
  char xfer_type[2];
  char xfer_name[KQ1X_NAME + 1];
  uint16_t hex_pending, hex_high;                 // hexpair
  uint16_t hex_count, hex_due; int16_t hex_last;  // hexnext

#ifdef KQ_TEST_SEAMS
  // Console stand-in for tests: when set, output goes here and input comes
  // from here instead of the machine's direct console.
  void (*con_put)(uint8_t c);
  int (*con_get)();
  int (*con_eof)();
#endif
};

extern kq1x_state kqx;
// A test's console stands in for the direct console (test builds only).
#ifdef KQ_TEST_SEAMS
inline bool con_standin() { return kqx.con_get != nullptr; }
#else
constexpr bool con_standin() { return false; }
#endif
void kq1x_reset();

// Program body: kq1x_main runs KQ n ... and returns the exit status.
int kq1x_main(int argc, char** argv);
std::string kq1x_usage_text();    // the usage text the program shows
std::string kq1x_version_line();  // "KQ-9 Communications Program  V1.05"
[[noreturn]] void finish();
// A signal asked the program to end (SIGTERM, SIGHUP): its number, set by
// kq1x_onstop from the machine's handler. stop_check, which every loop runs
// (kbdpoll, port_get), then puts what a receive has in the ring into its
// file and ends the program with status 128 + it.
extern volatile sig_atomic_t kq1x_stop;
void kq1x_onstop(int sig);
void stop_check();
int signon();
void termloop();
int nextsrc();
int kbdpoll();

// Console.
void con_out(uint8_t c);
int con_in();
int con_ended();
void conputs(const char* s);
void conputn(const char* s, int n);

// Serial port access.
int port_open(int n);
int port_close();
void rx_reset();
void set_divisor(uint16_t d);
void set_break(int on);
int rx_take();
int rx_waiting();  // bytes in the ring
int port_status();
void port_put(uint8_t b);
int port_put_empty(uint8_t b);
int port_put_ready(uint8_t b);
int port_get();
int linecheck();
void delay_units(int16_t n);
void delay_ms(int32_t ms);
int32_t timeofday();
int32_t tod_since(int32_t from, int32_t now);
void pace_us(int32_t us);
// The end of a loop round that sent, received and typed nothing (g: what
// port_get gave); tx: a file's next byte waits for the transmitter.
void idle_wait(int g, bool tx = false);
// Waits up to ms for the receive handler's news or a key.
void news_wait(int32_t ms);

// File names typed at a question, found whatever the case of their letters.
std::string dos_path(const char* name);
FILE* dos_fopen(const char* name, const char* mode);

// File transfer.
int lineadd(int ch, int side);
int recognise(const char* line, int state);
void cmdmatch(int ch, int side);
int portline();
int drain();
int ask(char* def, int max);
void xfer_receive(bool binary);
void xfer_send(bool binary);
void xfer_abort();
int hexpair(int ch);
int hexnext();
