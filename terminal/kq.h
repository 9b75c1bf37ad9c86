// KQ 2.05a: the program-wide values of the terminal and the routines that
// share them (start-up, session, transfers, screen and keyboard).
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>

enum {
  KQ_MAXWORDS = 21,    // words taken from KQ9
  KQ_MAXFILES = 20,    // file names on the command line
  KQ_RCVBUF = 256,     // rcvbuf
  KQ_IOBUF = 1024,     // iobuf
  KQ_XFERTYPE = 12,    // xfertype
  KQ_XFERNAME = 60,    // xfername
  KQ_MSGBUF = 160,     // termprintf's buffer
  KQ_END = -1,         // end mark of a byte stream (hexdecode, command files)
  KQ_DAY = 8640000,    // hundredths of a second in a day
};

struct kq_state {
  // settings (command line and KQ9)
  int16_t port;
  const char* portpath;   // a device path given as the port: COM1 is that device
  int16_t line;
  uint16_t baud;
  int16_t handshake;
  uint16_t rxsize;
  uint16_t txsize;
  bool quit_on_error;
  bool screen_on;
  bool use_bios_video;
  int speed_display;
  const char* files[KQ_MAXFILES];
  int nfiles;

  int handle;          // driver handle of the open port, -1 before the open
  bool early;          // before the port is open: messages go to standard error

  // session
  uint8_t rcvbuf[KQ_RCVBUF];
  uint16_t rcvfill;
  uint16_t rcvnext;
  bool idle;
  int32_t idle_since;
  int32_t dsr_left;        // DSR off: bytes still to deliver before KQ ends (-1: DSR on)
  int32_t last_overrun;    // -1: no overrun yet
  int32_t last_lineerr;    // -1: no line error yet
  int warn_stage;
  int idle_rounds;     // polling rounds in a row that found nothing to do
  int16_t bell_count;
  int16_t error_count;
  FILE* cmdfile_in;

  // transfers
  char xfertype[KQ_XFERTYPE];
  char xfername[KQ_XFERNAME];
  int xferfile;
  uint8_t iobuf[KQ_IOBUF];
  uint16_t hex_pending;
  uint16_t hex_byte;
  uint16_t hex_count;   // bytes waiting in iobuf for the download file (decoded, or a hex file's text)
  char download;       // the download under way: 'b' binary, 'h' hex file, 0 none
  bool file_lost;      // a transfer's or command file is short, never made or unreadable: status 1

  // screen and keyboard
  bool printer_echo;
  uint16_t printer_port;
};

extern kq_state kq;
void kq_reset();

// What the program found at start (main.cpp): standard input or output is no
// terminal, so there is no keyboard or no screen (command files run from a
// script). Tests leave both clear.
extern bool kq_nokeys;
extern bool kq_noscreen;

// An error has been seen: a BEL beyond the first, or any counted error.
bool error_seen();

// start.cpp
int kq_main(int argc, char** argv);
const char* kq_usage_text();  // the usage text KQ shows
[[noreturn]] void terminate(int code);
[[noreturn]] void usage();
void tostderr(const char* text);   // to the shell, which gets the terminal back

// clock.cpp
int32_t timeofday();
int32_t tod_since(int32_t then);   // hundredths since then, across midnight
void delay_ms(int n);
int fib(int n);
int32_t autobaud();
void poll_done(int busy);           // end of a polling round: waits a little when idle
#ifdef KQ_TEST_SEAMS
extern void (*kq_idle)();          // replaces poll_done's wait (tests)
#endif

// words.cpp
int split_kq9(const char* value, char* store, size_t size, const char** words, int max);
int take_word(const char* word);
int16_t optnum(const char* text);

// termout.cpp
void termout(const uint8_t* bytes, int n);
void termprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void lpt_putc(uint8_t byte);

// keys.cpp
// A signal asked KQ to end (SIGTERM, SIGHUP: a closed terminal): its number,
// set by kq_onstop from the kit's handler. The next keypoll, which every
// loop and wait runs, ends KQ as Ctrl-Break does, with status 128 + it.
extern volatile sig_atomic_t kq_stop;
void kq_onstop(int sig);
int keypoll();
int getkey();
int inputline(char* buffer, int size);
int askfield(const char* label, char* value, int size);

// rcvtoken.cpp
int rcvtoken(int handle, int max, int delimiter, uint8_t** start, int* length);
bool kq9_present(int handle);      // DSR on: the KQ-9 is there
void chkpresent(int handle);       // ends KQ when DSR is off: the KQ-9 has gone

// session.cpp
void keysession();
int waitprompt();
void cmdfile(const char* name);
int cmd_getc(FILE* f);             // next byte of a DOS text file, or KQ_END

// transfer
void rcvfile(int letter);
void sendfile();
int hexdecode(int byte);
void rcvfile_rest();   // an end in mid-download: what arrived goes into its file
