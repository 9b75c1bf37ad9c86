// The save's output written by a thread of its own, one buffer at a time,
// while the writer formats the next: the two take about as long each, so a
// big save takes half the time.
#pragma once

#include <cstdint>

// Hands n bytes at buf for the file of handle h; buf must stay untouched
// until the next outpipe_put or outpipe_wait. Waits for the buffer handed
// before: when that write failed or was short, nothing is handed and the
// result is -1; otherwise 0.
int outpipe_put(int h, const char* buf, uint32_t n);
// Waits for the buffer in hand to be written: 0, or -1 when its write
// failed or was short (or the pipe was halted). 0 with nothing in hand.
int outpipe_wait();
// Ends the thread (after outpipe_wait and the output's last write) and
// gives back the disk it set aside past the end of the file of handle h.
void outpipe_end(int h);
// For a signal hook: no write starts after it, and one under way is waited
// for (a few seconds at most). Safe in a signal handler.
void outpipe_halt();
