// The seam between a UART and whatever stands behind its line side: one
// record per COM port and a small table of operations. The termios line
// (hostline.cpp), "no device" (line.cpp) and the tests' double (double.cpp)
// sit beneath it; the UART knows only this.
//
// Every operation runs with the machine lock held, on the program's thread
// (open, send, format, brk, outputs: through a register access) or on the
// device thread (poll, send, deferred). A line that keeps a thread of its own
// takes care of its own state and calls pc_line_wake() when it has news.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

// Line status bits a received byte carries (as in the UART's line status).
constexpr uint8_t PC_LSR_OE = 0x02, PC_LSR_PE = 0x04, PC_LSR_FE = 0x08, PC_LSR_BI = 0x10;
constexpr uint8_t PC_LSR_ERRS = PC_LSR_OE | PC_LSR_PE | PC_LSR_FE | PC_LSR_BI;

// Modem inputs as the peer shows them (the same bits as the UART's modem
// status register, upper half).
constexpr uint8_t PC_MODEM_CTS = 0x10, PC_MODEM_DSR = 0x20, PC_MODEM_RI = 0x40,
                  PC_MODEM_DCD = 0x80;
constexpr uint8_t PC_MODEM_ALL = 0xF0;

// What a line can do (pc_hostline::caps).
enum : uint32_t {
  PC_LINE_BREAK = 1,    // brk can put a real break on the line (the attention
                        // pulse then goes out as one; else as a NUL byte)
  PC_LINE_RTSHOLD = 2,  // the model holds the receiver while RTS is off (no RTS
                        // wire, or one that reaches the far end late)
};

// Bytes a line reads ahead of the UART's receiver; beyond it the peer's bytes
// stay with the host (its buffer fills and stops the writer).
constexpr size_t PC_RXQ_MAX = 16;

// One received byte with the line status bits it arrives with (PC_LSR_*).
struct pc_rxbyte {
  uint8_t byte;
  uint8_t lsr;
};

// Speed and character format as the UART is programmed.
struct pc_lineformat {
  uint32_t baud = 9600;  // 0: a rate too slow to carry data (only the attention
                         // pulse uses it); the line keeps its speed
  uint8_t bits = 8;      // 5..8
  char parity = 'N';     // N, O, E, M (mark), S (space)
  uint8_t stop = 1;      // 1 or 2 (1.5 for 5 bits reads as 2)
  bool operator==(const pc_lineformat&) const = default;
};

struct pc_hostline;

struct pc_lineops {
  const char* kind;  // "none", "termios", "double", ...
  // At the program's first touch of the UART. 0, or -1 after telling on
  // standard error why not (the UART then vanishes: nothing answers at its
  // address). Sets fd, caps and modem.
  int (*open)(pc_hostline& l);
  // Puts back what open changed and lets the line go. Safe to call twice.
  void (*close)(pc_hostline& l);
  // One byte out: 1 taken (a gone line takes and drops it), 0 no room now;
  // the line then sets want_out and the device thread waits for fd to take
  // output (or for pc_line_wake) before it tries again.
  int (*send)(pc_hostline& l, uint8_t b);
  // Due work on the device thread, after a wait: moves what arrived into rxq
  // (while it holds fewer than PC_RXQ_MAX), updates modem and gone. revents
  // holds what the wait saw on fd. Returns the time (pc_host_ns) it wants to
  // be called again without news, or 0.
  int64_t (*poll)(pc_hostline& l, int64_t now);
  // Line settings, called when they change and once after open. 0, or -1
  // (each failure is told on standard error, once until the call works again).
  int (*format)(pc_hostline& l, const pc_lineformat& f);
  // Break on or off: 1 when the peer sees a real break, 0 when it cannot.
  int (*brk)(pc_hostline& l, bool on);
  int (*outputs)(pc_hostline& l, bool dtr, bool rts);
  // Work to run outside the machine lock (a test's peer answering), or an
  // empty function. May be null.
  std::function<void()> (*deferred)(pc_hostline& l);
  // Hands on what send kept back, before the device thread waits and after
  // a register access: a line may gather the bytes of one wake into one
  // write. May be null (send hands each byte on at once).
  void (*flush)(pc_hostline& l) = nullptr;
};

struct pc_hostline {
  const pc_lineops* ops = nullptr;  // null: "no device"
  std::string name;                 // the KQ_COMn value
  int com = 0;                      // 0..3
  std::shared_ptr<void> impl;       // the kind's own state
  // Kept up to date by the line, read by the device thread and the UART.
  int fd = -1;                 // descriptor the device thread waits on, -1 none
  short revents = 0;           // what the last wait saw on fd (POLLIN, ...)
  bool want_out = false;       // a byte waits for room: wait for fd writable
  bool gone = false;           // the peer went away: modem reads all off, fd no longer waited on
  uint32_t caps = 0;           // PC_LINE_*
  uint8_t modem = PC_MODEM_CTS | PC_MODEM_DSR | PC_MODEM_DCD;  // PC_MODEM_*
  std::deque<pc_rxbyte> rxq;   // received, waiting to enter the UART's receiver
};

// The operations of "no device": sends go nowhere, nothing arrives.
extern const pc_lineops PC_LINE_NONE;

// Sets l up for the device a KQ_COMn value names: false when it names none
// (empty, or a path that does not exist), or names a network address
// malformed (*why then says how, when why is given).
bool pc_line_make(pc_hostline& l, const std::string& name, std::string* why = nullptr);

// Wakes the device thread (from any thread): it then polls every line.
void pc_line_wake();
// Monotonic nanoseconds, the clock of poll's deadlines.
int64_t pc_host_ns();

// The text of an errno value, safe on any thread (strerror_r).
std::string pc_errtext(int err);
// One line of the machine's reports for standard error (pc_say_hold).
void pc_say(const std::string& text);
// Tells "NAME: what: error" on standard error.
void pc_line_say(const pc_hostline& l, const char* what, int err = 0);
