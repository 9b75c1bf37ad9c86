// KQ's interrupt-driven driver for an 8250/16450 UART: two slots, a receive
// and a transmit ring each, XON/XOFF and RTS/CTS flow control, the line
// errors and modem status gathered for the session.
#pragma once

#include <atomic>
#include <cstdint>

#include "pc/pc.h"

constexpr int ASY_SLOTS = 2;

// Status bits of asyport.flags.
enum : uint16_t {
  ASY_OPEN = 0x001,
  ASY_TXBUSY = 0x002,
  ASY_HWFLOW = 0x004,
  ASY_XONXOFF = 0x008,
  ASY_XOFFRCVD = 0x010,
  ASY_XOFFSENT = 0x020,
  ASY_CTSHOLD = 0x040,
  ASY_RTSOFF = 0x080,
  ASY_XOFFWANT = 0x100,
  ASY_STRIP = 0x200,
  ASY_MODE = 0x20C,  // the bits that form the port's mode
};

// Result codes.
enum { ASY_NOPORT = -1, ASY_NOROOM = -2, ASY_NOTOPEN = -4, ASY_BADSIZE = -5, ASY_BADHANDLE = -6 };

// asyctl operations.
enum {
  ASY_GET = 1,
  ASY_SET = 2,
  ASY_TXFREE = 3,
  ASY_RXCOUNT = 4,
  ASY_TXFLUSH = 6,
  ASY_RXFLUSH = 7,
  ASY_ATTN = 8,
  ASY_TXCOUNT = 12,
};

// Ring sizes accepted by asyopen.
constexpr uint16_t ASY_MINRING = 8;
constexpr uint16_t ASY_MAXRING = 16384;

// The settings record of ASY_GET and ASY_SET.
struct asyparm {
  uint16_t mode, baud, mcr, msr, lsr, lcr, ier;
};

// One slot. The handler and the foreground share it: the fields either side
// may change while the other runs are atomics (read them with .load()).
struct asyport {
  std::atomic<uint16_t> flags{0};
  uint16_t port = 0;  // UART base; 0 when never opened or the open failed
  uint16_t mask = 0;  // 1 << line: low byte master, high byte slave
  uint16_t vector = 0;
  uint16_t line = 0;
  std::atomic<uint16_t> msr{0};
  std::atomic<uint16_t> lsr{0};
  pc_isr oldvect = nullptr;
  std::atomic<uint16_t> txget{0}, txput{0};
  uint16_t txsize = 0;
  uint8_t* txring = nullptr;
  std::atomic<uint16_t> rxget{0}, rxput{0};
  uint16_t rxsize = 0;
  uint8_t* rxring = nullptr;
  uint16_t xofflevel = 0, xonlevel = 0, rtsofflevel = 0, rtsonlevel = 0;
  // The handler tells a waiting program (pc_news) when the receive ring's
  // count reaches rxnews (1: the first byte into an empty ring; a download
  // sets more), when the transmit ring's falls to txnews (half) or to 0, and
  // of every line or modem status change.
  std::atomic<uint16_t> rxnews{1};
  uint16_t txnews = 0;
  asyparm saved{};  // settings found at open, written back by asyclose
};

extern asyport asyports[ASY_SLOTS];
// Set by the handler on every interrupt.
extern std::atomic<int> isr_seen;

int asyopen(int port, int line, int rxsize, int txsize);
int asyclose(int h, int nowait);
int asyread(int h, uint8_t* buf, int max);
int asywrite(int h, const uint8_t* buf, int n);
int asyctl(int h, int op, asyparm* p);

// The interrupt handler's entries, one per slot.
void asyint0();
void asyint1();

// Tells the machine which received byte the handler acts on next (the one
// that brings the receive ring to its XOFF or RTS-off level), so that it
// comes in and its XOFF goes out on time however the device thread batches
// the bytes before it. The handler calls it for every byte; the foreground
// where it changes the flow-control flags.
void asywatch(asyport& a);

// Frees both slots as at program start (tests).
void asyreset();

// Bytes in a ring: put - get, plus the size when negative.
inline uint16_t asycount(uint16_t get, uint16_t put, uint16_t size) {
  return put >= get ? uint16_t(put - get) : uint16_t(put + size - get);
}
