// Threads that take no signal meant for the program: a kill, a hang-up, a
// closed pipe or a resized window goes to the program's own thread, whose
// handlers put the terminal and the lines back while nothing else draws.
// The fault signals stay open: a thread only ever gets its own, and blocked
// they would end the program without its handler.
#pragma once

#include <csignal>
#include <pthread.h>
#include <thread>
#include <utility>

// Starts f on a new thread with those signals blocked, and names it (as
// top -H and gdb show it; at most 15 characters).
template <class F>
std::thread quiet_thread(const char* name, F&& f) {
  sigset_t quiet, old;
  sigfillset(&quiet);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&quiet, s);
  pthread_sigmask(SIG_BLOCK, &quiet, &old);
  std::thread t;
  try {
    t = std::thread(std::forward<F>(f));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_setname_np(t.native_handle(), name);
  return t;
}
