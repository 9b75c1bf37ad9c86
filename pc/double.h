// The machine model's test controls: in-process line doubles behind the
// COM ports, pacing off, waiting for the devices to settle. Only tests link
// the library (pc_double) behind this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/line.h"
#include "pc/pc.h"
#include "pc/uartregs.h"

// Output paced at the programmed baud rate (the default), or off: every
// character then takes no time at all.
void pc_set_pacing(int on);
// How long the device thread may sleep between its looks at the lines while
// bytes come and go (8 ms; 0 puts the default back): a test that lengthens
// it shows what does not depend on it.
void pc_set_quantum(int64_t ms);
// Waits until the devices have nothing left to do (every byte sent, every
// received byte waiting in its UART or held back, no interrupt due).
// 0, or -1 after limit_ms. Not to be called with interrupts disabled.
int pc_settle(int64_t limit_ms = 5000);

// The device thread's system thread id (0 until it runs).
int pc_device_tid();
// Threads waiting in int_off because the lock is held (by a handler, say).
int pc_int_queued();

// An in-process line double behind COM port com (1-4) in place of the host
// line (starts the machine if needed); the port's BIOS word is then set.
void pc_attach_double(int com);
// Everything the PC has sent on the line, in order (a NUL for each
// attention pulse); pc_double_take also forgets it.
std::string pc_double_sent(int com);
std::string pc_double_take(int com);
// The peer sends: bytes for the PC's receiver, one character time each.
void pc_double_send(int com, const std::string& bytes);
// One byte that arrives with line status bits: 2 overrun, 4 parity error,
// 8 framing error, 16 break (a break arrives as a NUL).
void pc_double_send_err(int com, uint8_t byte, uint8_t lsr_bits);
// Bytes the peer sent that the PC's receiver has not taken yet.
size_t pc_double_pending(int com);
// The peer's modem lines as the PC sees them (all on at attach).
void pc_double_modem(int com, int cts, int dsr, int dcd, int ri);
// The PC's modem control outputs as the peer sees them: 1 DTR, 2 RTS,
// 8 OUT2, 0x40 break.
int pc_double_lines(int com);
// Faults of the UART itself: its divisor latch low byte does not read back
// what was written (bit 0 stuck at 0), or its identification register shows
// bits 3 to 7 (as a 16550 with its FIFO on).
// (PC_FAULT_NONE, PC_FAULT_LATCH, PC_FAULT_IIR: pc/uartregs.h)
void pc_double_fault(int com, int fault);
// Speed and format as the UART last gave them to the line.
pc_lineformat pc_double_format(int com);
// The peer goes away, as a pulled cable: the modem inputs read off from
// now on and whatever the PC sends is dropped.
void pc_double_gone(int com);
// Break conditions the PC started (line control bit 6).
int pc_double_breaks(int com);
// A peer that answers: called on the device thread for every byte the PC
// sends (outside the machine's lock, so it may call pc_double_send).
void pc_double_peer(int com, std::function<void(uint8_t)> peer);
// A scripted peer: each step waits until the PC's output (since the step
// before) contains `expect`, then sends `reply`.
struct pc_script_step {
  std::string expect;
  std::string reply;
};
void pc_double_script(int com, std::vector<pc_script_step> steps);
// The steps of the script not yet played.
size_t pc_double_script_left(int com);

// A console double: dos_conin takes the fed keys (an extended key is 0 and
// its scan code), dos_conout collects what is written; the terminal is not
// touched. Off again with 0.
void pc_con_double(int on);
void pc_con_feed(const std::string& keys);
// The double's keyboard ends once the keys fed so far are taken (dos_coneof
// then gives 1); a new pc_con_double starts without an end.
void pc_con_feed_end();
std::string pc_con_take();
