// The handlers of the signals that end a program, and the restorers they run.
#include "host/signals.h"

#include <atomic>
#include <csignal>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

constexpr int SIG_FATAL[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
                             SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

struct restorer {
  void (*fn)();
  int last;
};
// Written under reg_m, a slot before the count that publishes it; the
// handler reads only the published slots.
restorer restorers[SIG_RESTORERS];
std::atomic<int> nrestorers{0};
std::mutex reg_m;

std::atomic<void (*)(int)> stop_fn{nullptr};
std::atomic<int> stop_asked{0};
std::atomic<int> restored{0};   // the restorers have run (or are running)
std::atomic<int> ending{0};     // the signal the program ends by
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<void (*)(int)>::is_always_lock_free);

bool asks_to_end(int sig) { return sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT; }
bool crash(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGABRT; }

// Async-signal-safe; the first caller runs them, later ones return at once.
void run_restorers() {
  if (restored.exchange(1)) return;
  const int n = nrestorers.load(std::memory_order_acquire);
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < n; i++)
      if (restorers[i].last == pass) restorers[i].fn();
}

void on_fatal(int sig) {
  void (*stop)(int) = stop_fn.load();
  if (stop && asks_to_end(sig) && !stop_asked.exchange(1)) {
    stop(sig);
    return;
  }
  // One that came while the program ends by another (a SIGPIPE of the
  // terminal's last write) lets that one end it.
  int was = 0;
  if (!ending.compare_exchange_strong(was, sig) && was != sig && !crash(sig)) return;
  run_restorers();
  // Ends the program by the signal: pending while this handler runs, it
  // is taken as the handler returns (a crash comes back at once).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

#if defined(__SANITIZE_ADDRESS__)
void on_sanitizer_death() { run_restorers(); }
#endif

}  // namespace

void sig_catch() {
  struct sigaction sa {};
  sa.sa_handler = on_fatal;
  // The other fatal signals wait while one's restorers run.
  sigemptyset(&sa.sa_mask);
  for (int s : SIG_FATAL) sigaddset(&sa.sa_mask, s);
  // SA_RESTART: a signal that arrives while a call waits on a pipe or the
  // terminal must not fail that call.
  sa.sa_flags = SA_RESTART;
  for (int s : SIG_FATAL) {
    struct sigaction now {};
    if (sigaction(s, nullptr, &now) != 0) continue;
    if (now.sa_handler == SIG_IGN || now.sa_handler == on_fatal) continue;
    sigaction(s, &sa, nullptr);
  }
#if defined(__SANITIZE_ADDRESS__)
  // A sanitizer that stops the program takes the crash signals for itself.
  __sanitizer_set_death_callback(on_sanitizer_death);
#endif
}

int sig_atrestore(void (*fn)(), int last) {
  if (!fn) return -1;
  {
    std::lock_guard<std::mutex> g(reg_m);
    const int n = nrestorers.load(std::memory_order_relaxed);
    bool known = false;
    for (int i = 0; i < n; i++) known = known || restorers[i].fn == fn;
    if (!known) {
      if (n == SIG_RESTORERS) return -1;
      restorers[n] = restorer{fn, last ? 1 : 0};
      nrestorers.store(n + 1, std::memory_order_release);
    }
  }
  sig_catch();
  return 0;
}

bool sig_askstop(int sig) {
  void (*stop)(int) = stop_fn.load();
  if (!stop) return false;
  if (!stop_asked.exchange(1)) stop(sig);
  return true;
}

bool sig_stopasked() { return stop_fn.load() && stop_asked.load(); }

void sig_atstop(void (*fn)(int)) {
  stop_fn = fn;
  stop_asked = 0;
  sig_catch();
}
