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
#include <thread>
#include <vector>

#include "pc/line.h"
#include "pc/pc.h"
#include "pc/uartregs.h"

constexpr int PC_COMS = 4;
constexpr int64_t PC_NS_MS = 1000000;
// The device thread wakes at most this often for a deadline or for input
// (a register access, an interrupt to deliver or output room wake it at
// once); what fell due meanwhile is done in order, at the times it fell due.
constexpr int64_t PC_QUANTUM_NS = 8 * PC_NS_MS;
// With nothing due the device thread still wakes this often.
constexpr int64_t PC_LOOKOUT_NS = 1000 * PC_NS_MS;

struct pc_uart {
  uint16_t base = 0;
  int irq = 0;
  bool present = false;
  uint8_t rbr = 0, thr = 0, tsr = 0;
  uint8_t ier = 0, lcr = 0, mcr = 0, lsr = 0x60, msr_delta = 0, scr = 0;
  uint8_t dll = 0x0C, dlm = 0;   // 9600 baud after the BIOS set it up
  uint8_t modem = PC_MODEM_CTS | PC_MODEM_DSR | PC_MODEM_DCD;  // inputs as the UART sees them
  bool thr_full = false;         // a byte waits in the holding register
  bool tsr_busy = false;         // a byte is being shifted out
  int64_t tx_done = 0;           // ns when the byte in the shift register has gone
  int64_t tx_idle_at = 0;        // when the transmitter last went idle (0: the format changed since)
  bool tx_follow = false;        // a polling program waits on it (pc_tx_wait): its bytes follow on
  bool rx_busy = false;          // a byte is being shifted in
  int64_t rx_done = 0;
  int64_t rx_read = 0;           // when the program last took a byte from RBR
  pc_rxbyte rx_next{};
  // DSR or DCD fell on the line: how many bytes that came before the fall
  // the receiver has yet to take (the fall waits for them).
  bool fall_seen = false;
  uint32_t rx_before_fall = 0;
  int rx_watch = 0;              // the program acts on this byte to enter the receiver from now (0: none)
  int64_t on_time_until = 0;     // till then the device thread keeps the line's time (a watched byte's answer)
  bool thre_int = false;         // transmitter-empty interrupt pending
  bool intr = false;             // level of the interrupt output (after OUT2)
  bool brk = false;              // break bit as last applied to the line
  bool attn = false;             // an attention pulse holds the line in break
  bool nosend = false;           // the byte in the shift register went out as a break
#ifdef KQ_TEST_SEAMS
  int fault = 0;                 // PC_FAULT_* of a test's double
#endif
  // The line side.
  bool opened = false;           // the line's open was tried (at the first touch)
  pc_lineformat applied{};       // format as last given to the line
  uint8_t applied_out = 0xFF;    // DTR and RTS as last given to the line (0xFF: never)
  pc_hostline line;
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
  std::atomic<int> dev_tid{0};  // its system thread id, once it runs
  bool running = false;
  bool stopping = false;
  int wakefd = -1;
  int64_t sleep_until = 0;  // the device thread waits until then (INT64_MAX: no deadline; 0: awake)
  // News for the program: an interrupt handler ran. The device thread writes
  // newsfd at the end of a wake's work when the program waits for it (armed).
  std::atomic<int> newsfd{-1};
  std::atomic<bool> news_armed{false};
  std::atomic<uint64_t> news{0};  // pc_news calls so far
  int64_t vnow = 0;         // the time the device thread's round stands for (it may be behind)
  int64_t quantum = PC_QUANTUM_NS;  // the wake quantum (tests lengthen it)
  bool on_time = false;     // the device thread waits for a watched byte: no kick is spared
  std::condition_variable idle_cv;
  uint64_t quiet = 0;    // device thread rounds that found nothing left to do
};

extern pc_machine pcm;

// The "interrupts disabled" lock.
struct pc_intlock {
  std::mutex m;
  std::condition_variable cv;
  bool held = false;
  std::thread::id owner;
  int64_t taken_at = 0;  // when int_off took it
  std::atomic<bool> waiting{false};  // the device thread has an interrupt to deliver
  std::atomic<int64_t> freed_at{0};  // when int_on last gave the lock back to a waiting interrupt
  std::atomic<int> queued{0};  // threads waiting in int_off for the lock
};
extern pc_intlock pcil;

void pc_bios_words();  // the BIOS data area for the ports found (start.cpp)
void pc_kick();  // pc_line_wake, but a no-op on the device thread itself
void pc_kick_by(int64_t t);  // with pcm.m held: wakes the device thread unless it wakes by t anyway
void pc_kick_irq(int64_t now);  // with pcm.m held: an interrupt is due since now
void uart_catchup(pc_uart& u);  // with pcm.m held: due work up to now, before a register access
bool dos_clock_put_in();  // a clock was put in by pc_set_clock (its waits are its own)
int64_t pc_access_ns();  // with pcm.m held: the time a register access happens at

// UART (uart.cpp); every call with pcm.m held.
uint8_t uart_read(pc_uart& u, int reg);
void uart_write(pc_uart& u, int reg, uint8_t v);
void uart_update(pc_uart& u);            // recompute the interrupt output
int64_t uart_step(pc_uart& u, int64_t now);  // due work; returns the next deadline or 0
int64_t uart_chartime(const pc_uart& u);
int64_t uart_watch_at(const pc_uart& u, int64_t now);  // when the watched byte can come in at the earliest, or 0
pc_lineformat uart_format(const pc_uart& u);  // speed and format as programmed
void uart_reset(pc_uart& u, uint16_t base, int irq);
void uart_modem_in(pc_uart& u, uint8_t modem);  // PC_MODEM_* bits

// PIC (pic.cpp); with pcm.m held.
uint8_t pic_read(int which, int reg);
void pic_write(int which, int reg, uint8_t v);
void pic_raise(int irq);
int pic_next();        // the line to deliver now, or -1
void pic_ack(int irq);

// Termios host lines (hostline.cpp).
extern const pc_lineops PC_LINE_TERMIOS;
// Moves the bytes of raw, as read with PARMRK, into out with their line
// status; an unfinished mark stays in raw for the next read (hostmarks.cpp).
void host_marks(std::vector<uint8_t>& raw, std::deque<pc_rxbyte>& out, bool parity);

// Line side of a UART (line.cpp); with pcm.m held.
void line_touch(pc_uart& u);               // opens the line at the first touch
bool line_send(pc_uart& u, uint8_t b);     // false: the line has no room yet
void line_flush(pc_uart& u);               // what the line kept back goes out
void line_settings(pc_uart& u);            // format and DTR/RTS, where they changed
int line_break(pc_uart& u, bool on);       // 1: a real break
int64_t line_poll(pc_uart& u, int64_t now);  // the line's due work; next deadline or 0
void line_sync(pc_uart& u);                // the line's modem state into the UART
void line_close(pc_uart& u);               // closes and puts "no device" behind the UART

// Printer port (lpt.cpp); with pcm.m held.
uint8_t lpt_read(int reg);
void lpt_write(int reg, uint8_t v);
void lpt_close();

// Device thread (device.cpp).
void dev_start();
void dev_stop();

#ifdef KQ_TEST_SEAMS
// The console's stand-in for tests (console.cpp); the tests reach it only
// through pc/double.h.
void con_twin(int on);
void con_twin_feed(const std::string& keys);
void con_twin_end();
std::string con_twin_take();
#endif
