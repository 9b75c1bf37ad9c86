// Inside the machine model: the one machine record shared by the bus, the
// devices and the device thread. Not for the programs; they use pc.h.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

#include "pc/pc.h"

constexpr int PC_COMS = 4;
constexpr int64_t PC_NS_MS = 1000000;
constexpr size_t PC_RXQ_MAX = 16;  // bytes read ahead from a host line

// One received byte with the line status bits it arrives with
// (2 overrun, 4 parity, 8 framing, 16 break).
struct pc_rxbyte {
  uint8_t byte;
  uint8_t lsr;
};

// What stands behind a UART's line side.
enum pc_linekind { PC_LINE_NONE, PC_LINE_HOST, PC_LINE_DOUBLE };

struct pc_line {
  pc_linekind kind = PC_LINE_NONE;
  std::string path;             // host device name (KQ_COMn)
  // Host line.
  int fd = -1;                  // -1 until the program first touches the UART
  bool tried = false;           // an open was attempted
  bool dead = false;            // device went away: DSR off, fd no longer polled
  bool is_pty = false;          // no modem lines and no real break
  bool has_modem = false;       // TIOCMGET works
  bool saved_ok = false;
  struct termios saved {};      // settings found at open, restored at close
  int64_t next_modem_poll = 0;  // ns
  bool out_pending = false;     // a byte waits for room in the host's buffer
  bool readable = true;         // the last poll said input waits (or not polled yet)
  std::vector<uint8_t> raw;     // bytes read but not yet parsed (mark sequences)
  // Both kinds: bytes waiting to enter the receiver.
  std::deque<pc_rxbyte> rxq;
  // Modem inputs as the UART sees them.
  bool cts = true, dsr = true, ri = false, dcd = true;
  // Line double.
  std::string sent;             // every byte the PC sent
  int breaks = 0;               // break conditions started
  std::function<void(uint8_t)> peer;
};

struct pc_uart {
  uint16_t base = 0;
  int irq = 0;
  bool present = false;
  uint8_t rbr = 0, thr = 0, tsr = 0;
  uint8_t ier = 0, lcr = 0, mcr = 0, lsr = 0x60, msr_delta = 0, scr = 0;
  uint8_t dll = 0x0C, dlm = 0;   // 9600 baud after the BIOS set it up
  bool thr_full = false;         // a byte waits in the holding register
  bool tsr_busy = false;         // a byte is being shifted out
  int64_t tx_done = 0;           // ns when the byte in the shift register has gone
  bool rx_busy = false;          // a byte is being shifted in
  int64_t rx_done = 0;
  pc_rxbyte rx_next{};
  bool thre_int = false;         // transmitter-empty interrupt pending
  bool intr = false;             // level of the interrupt output (after OUT2)
  bool brk = false;              // break bit as last applied to the line
  bool attn = false;             // an attention pulse holds the line in break
  bool nosend = false;           // the byte in the shift register went out as a break
  int fault = 0;                 // PC_FAULT_* of a test's double
  pc_line line;
};

struct pc_pic {
  uint8_t imr = 0xFF, irr = 0, isr = 0;
  int icw_step = 0;  // initialisation sequence in progress
  bool read_isr = false;
};

struct pc_lpt {
  uint16_t base = 0x378;
  bool present = false;
  uint8_t data = 0, ctrl = 0x0C;
  std::string path;
  int fd = -1;
  bool busy = false;  // the output had no room for the last byte printed
  uint8_t held = 0;   // that byte, written as soon as there is room
};

struct pc_machine {
  std::mutex m;  // guards every device below
  pc_uart com[PC_COMS];
  pc_pic pic[2];
  pc_lpt lpt;
  std::vector<uint8_t> mem;  // the first megabyte
  pc_isr vec[256] = {};
  bool paced = true;
  // Device thread.
  std::thread dev;
  std::thread::id dev_id;
  bool running = false;
  bool stopping = false;
  int wakefd = -1;
  std::condition_variable idle_cv;
  uint64_t quiet = 0;    // device thread rounds that found nothing left to do
  std::vector<std::pair<int, uint8_t>> peer_calls;  // bytes for the doubles' peers
};

extern pc_machine pcm;

// The "interrupts disabled" lock.
struct pc_intlock {
  std::mutex m;
  std::condition_variable cv;
  bool held = false;
  std::thread::id owner;
  std::atomic<bool> waiting{false};  // the device thread has an interrupt to deliver
};
extern pc_intlock pcil;

int64_t pc_host_ns();
void pc_kick();

// UART (uart.cpp); every call with pcm.m held.
uint8_t uart_read(pc_uart& u, int reg);
void uart_write(pc_uart& u, int reg, uint8_t v);
void uart_update(pc_uart& u);            // recompute the interrupt output
int64_t uart_step(pc_uart& u, int64_t now);  // due work; returns the next deadline or 0
int64_t uart_chartime(const pc_uart& u);
void uart_reset(pc_uart& u, uint16_t base, int irq);
void uart_modem_in(pc_uart& u, bool cts, bool dsr, bool ri, bool dcd);

// PIC (pic.cpp); with pcm.m held.
uint8_t pic_read(int which, int reg);
void pic_write(int which, int reg, uint8_t v);
void pic_raise(int irq);
int pic_next();        // the line to deliver now, or -1
void pic_ack(int irq);

// Host lines (hostline.cpp); with pcm.m held.
void host_open(pc_uart& u);
void host_close(pc_line& l);
void host_apply(pc_uart& u);              // speed, format, break, DTR/RTS
bool host_write(pc_line& l, uint8_t b);   // false: no room now, try again
void host_read(pc_uart& u);               // drain the device into rxq
int64_t host_modem_poll(pc_uart& u, int64_t now);
bool host_break(pc_line& l, bool on);     // false when the line cannot send one
bool host_exact_speed(int fd, uint32_t baud);  // hostspeed.cpp
// Moves the bytes of raw, as read with PARMRK, into out with their line
// status; an unfinished mark stays in raw for the next read (hostmarks.cpp).
void host_marks(std::vector<uint8_t>& raw, std::deque<pc_rxbyte>& out, bool parity);

// Line side of a UART (line.cpp); with pcm.m held.
void line_touch(pc_uart& u);
bool line_send(pc_uart& u, uint8_t b);   // false: the host has no room yet
void line_format(pc_uart& u);

// Printer port (lpt.cpp); with pcm.m held.
uint8_t lpt_read(int reg);
void lpt_write(int reg, uint8_t v);
void lpt_close();

// Device thread (device.cpp).
void dev_start();
void dev_stop();
