// The machine model that KQ's programs drive directly: an I/O port bus with
// the 8259 pair, 8250/16450 UARTs, a printer port, the interrupt vector
// table, the BIOS data area and the DOS services the programs use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---------------------------------------------------------------- start and stop

// Reads KQ_COM1..KQ_COM4 and KQ_LPT1 and starts the device thread. Safe to call twice.
void pc_start();
// Stops the device thread and closes every host line (restoring its settings).
// The machine is then as before the first pc_start; a later pc_start reads
// the environment again.
void pc_stop();
// Puts every open host line's settings back and removes the UUCP lock files
// made for them, without locks: for signal handlers that end the program
// (pc_stop does it on a normal end).
void pc_restore_lines();
// A program that ends itself in good order when a signal asks it to
// (SIGTERM, SIGHUP, SIGINT, SIGQUIT; KQ 1.x): the first such signal only
// calls fn with its number, and the program looks at what fn noted; a
// second one ends it at once, the lines and the terminal put back
// (sig_atstop of host/signals.h, which also serves the window kit). An
// opened host line and the direct console register their restorers there
// themselves.
void pc_atstop(void (*fn)(int sig));
// A device path given in place of a port number: true for a word that
// begins with ./ or ../, or with / and has another / in it (/dev/ttyUSB0;
// /b9600 is not one).
bool pc_devpath(const char* word);
// Puts the device at path behind COM com (1..4) for this run, as KQ_COMn
// would; before the program first touches the port.
void pc_com_device(int com, const char* path);
// When COM com has no port because the device its variable names is not
// there, or its network address is malformed, tells so on standard error,
// once ("PATH: No such file or directory", "rfc2217://host: give
// HOST:PORT"); nothing otherwise. For the program's message about a port
// it did not find.
void pc_com_tell(int com);
// The machine's reports (a line gone and why, a port not found) go to
// standard error at once, ending with CR LF where the terminal has been
// left without output processing (KQ 1.x's raw console). While a program
// holds the terminal for a full screen, which would take them in and wipe
// them, pc_say_hold(true) keeps them; pc_say_hold(false), once the
// terminal is given back, writes what was kept and ends the hold.
void pc_say_hold(bool on);

// ---------------------------------------------------------------- port I/O

uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);

// ---------------------------------------------------------------- interrupts

using pc_isr = void (*)();
// Vector numbers as on the PC: IRQ 0-7 are 0x08-0x0F, IRQ 8-15 are 0x70-0x77.
pc_isr pc_getvect(int vector);
void pc_setvect(int vector, pc_isr handler);
// "Interrupts disabled" is one machine-wide lock. int_off takes it, int_on
// gives it back; each returns 1 if interrupts were enabled before the call.
// An interrupt handler runs holding the lock.
int int_off();
int int_on();

// ---------------------------------------------------------------- memory

// The BIOS data area and the rest of the first megabyte as the programs read it.
uint8_t pc_peekb(uint16_t seg, uint16_t off);
uint16_t pc_peekw(uint16_t seg, uint16_t off);
void pc_pokeb(uint16_t seg, uint16_t off, uint8_t value);
void pc_pokew(uint16_t seg, uint16_t off, uint16_t value);

// ---------------------------------------------------------------- DOS services

// Time of day in hundredths of a second since midnight (function 2Ch).
int32_t pc_timeofday();
// The clock behind it and every wait of the model; tests and the window kit
// can put their own clock in (milliseconds, monotonic).
void pc_set_clock(int64_t (*now_ms)(), void (*sleep_ms)(int64_t));
int64_t pc_now_ms();
void pc_sleep_ms(int64_t ms);

// Waiting for the devices instead of polling them: an interrupt handler
// calls pc_news() when it has news for the program (a ring moved far
// enough, a line changed); the device thread tells a waiting program at the
// end of its wake's work, once however many handlers told. pc_wait_news
// waits up to ms for news since the program last looked; 1 with news, else
// 0. For a wait that also watches the keyboard: pc_news_arm() (1: news came
// already, do not wait), then wait until pc_news_fd() is readable, then
// pc_news_seen(). These waits are on the host's clock (a virtual clock put
// in by pc_set_clock does not move); without a machine running pc_wait_news
// is pc_sleep_ms.
int pc_wait_news(int64_t ms);
int pc_news_fd();  // -1 while no machine runs
void pc_news();
int pc_news_arm();
void pc_news_seen();

// Flow control on time: a receiving program's interrupt handler acts on the
// n-th byte the UART at base takes in from now (its receive ring reaches an
// XOFF or RTS mark there). The device thread takes the bytes before it in
// batches, as it does, but that one reaches the handler within a character
// of its arrival, and what the handler sends for it (the XOFF) goes out as
// soon as the transmitter has it. The count runs down by itself with every
// byte received; a handler sets it anew with each byte. 0: no byte needs it
// (the default).
void pc_rx_watch(uint16_t base, int n);

// A program that polls its transmitter (it has no transmitter interrupt)
// waits here while the holding register of the UART at base is full,
// instead of spinning on the line status: until the register has had room
// for a quantum of the line's time (the device thread's, 8 ms), news comes
// or ms pass. Its next bytes then follow on from the last one at the
// line's pace, as for a program that had polled all along, so the line
// keeps its rate while the program wakes once for a batch. 1 when the
// register has room (at once if it has).
int pc_tx_wait(uint16_t base, int64_t ms);

// Ctrl-Break checking flag (function 33h).
int dos_getbreak();
void dos_setbreak(int on);

// Direct console I/O (function 06h): dos_conin gives a character or -1 when
// none waits; dos_conout writes one. The console is the terminal in raw mode.
int dos_conin();
void dos_conout(uint8_t c);
// Waits up to ms for console input; 1 when a character is ready.
int dos_conwait(int64_t ms);
// The same, ending early too when descriptor fd becomes readable (a
// program's pc_news_fd()); 1 only for console input.
int dos_conwait_or(int64_t ms, int fd);
// 1 once console input has ended: standard input reached its end (a file,
// a pipe, /dev/null, a terminal hung up) and every key read has been taken.
// 0 while keys wait or more may come. Never waits.
int dos_coneof();
// Puts the terminal back as it was found (every exit path calls it).
void dos_conrestore();

// ---------------------------------------------------------------- tests

// (The line and console doubles, pacing and settling: pc/double.h, for
// tests only.)

