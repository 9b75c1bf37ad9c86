// The save's output written by a thread of its own, a buffer at a time,
// while the writer formats the next ones: the two take about as long each,
// so a big save takes about half the time.
#pragma once

#include <cstdint>

// The writer's buffers, used in turn: at most OUTPIPE_BUFS - 1 of them are
// with the thread while the writer fills the next.
enum { OUTPIPE_BUFS = 4 };

// Hands n bytes at buf for the file of handle h, to be written after those
// handed before; buf stays untouched until OUTPIPE_BUFS - 1 more buffers
// have been handed or outpipe_wait returns. Waits for a turn. -1 (nothing
// handed) once a write has failed or was short; nothing is written after
// such a write.
int outpipe_put(int h, const char* buf, uint32_t n);
// -1 once a write has failed or was short, without waiting.
int outpipe_failed();
// The errno of the last write that failed (0 for a short one, or none).
int outpipe_errno();
// Waits until everything handed is written (or given up after a failure):
// 0, or -1 when a write failed or was short (or the pipe was halted), which
// it forgets then.
int outpipe_wait();
// The output being written is one its caller flushes to the disk at the
// end: each buffer is started on its way there as soon as it is written,
// so the flush waits only for the last. Until outpipe_end.
void outpipe_sendon();
// Ends the thread (after outpipe_wait and the output's last write) and
// gives back the disk it set aside past the end of the file of handle h.
void outpipe_end(int h);
