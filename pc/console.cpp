// DOS direct console I/O (function 06h) on the terminal: raw mode while the
// program runs, put back on every exit (dos_conrestore, atexit, signals).
// Terminal key sequences come in as DOS extended keys: 0, then the scan code.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "host/signals.h"
#include "pc/machine.h"

namespace {

constexpr int CON_ESC_WAIT_MS = 25;  // how long a lone ESC waits for the rest of a sequence

struct con_state {
  bool ready = false;
  bool eof = false;
#ifdef KQ_TEST_SEAMS
  bool twin = false;           // the console double of the tests
  bool fed_end = false;        // the double's keyboard ends after the fed keys
  std::string fed, out;        // the double's keyboard and screen
#endif
  std::deque<uint8_t> in;      // bytes read from the terminal, not yet decoded
  int64_t asked = INT64_MIN / 2;  // when dos_conin last found nothing there
  std::deque<int> keys;        // decoded: what dos_conin gives next
};
con_state con;
std::mutex con_m;

struct termios con_saved;
std::atomic<bool> con_raw{false};

void restore_now() {
  if (con_raw.exchange(false)) tcsetattr(0, TCSANOW, &con_saved);
}

void setup() {
  if (con.ready) return;
  con.ready = true;
#ifdef KQ_TEST_SEAMS
  if (con.twin) return;
#endif
  if (!isatty(0)) return;
  if (tcgetattr(0, &con_saved) != 0) return;
  struct termios t = con_saved;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(restore_now);
    // A fatal signal puts the terminal back too, after the lines.
    sig_atrestore(restore_now, 1);
  }
  if (tcsetattr(0, TCSANOW, &t) == 0) con_raw = true;
}

}  // namespace

void pc_atstop(void (*fn)(int)) { sig_atstop(fn); }

namespace {

// Moves what the terminal has into con.in, waiting up to ms for the first byte.
// Reads what the terminal has, waiting up to ms for it (or for `also` to
// become readable).
void fill(int ms, int also = -1) {
  if (con.eof) return;
  pollfd p[2] = {{0, POLLIN, 0}, {also, POLLIN, 0}};
  if (poll(p, also >= 0 ? 2 : 1, ms) <= 0 || !p[0].revents) return;
  uint8_t buf[64];
  ssize_t n = read(0, buf, sizeof buf);
  if (n > 0) con.in.insert(con.in.end(), buf, buf + n);
  else if (n == 0 || (errno != EAGAIN && errno != EINTR)) con.eof = true;
}

struct con_seq {
  const char* text;  // after the ESC
  uint8_t scan;
};
constexpr con_seq CON_SEQS[] = {
    {"[A", 72},   {"[B", 80},   {"[C", 77},   {"[D", 75},   {"OA", 72},   {"OB", 80},
    {"OC", 77},   {"OD", 75},   {"[H", 71},   {"[F", 79},   {"OH", 71},   {"OF", 79},
    {"[1~", 71},  {"[4~", 79},  {"[2~", 82},  {"[3~", 83},  {"[5~", 73},  {"[6~", 81},
    {"OP", 59},   {"OQ", 60},   {"OR", 61},   {"OS", 62},   {"[11~", 59}, {"[12~", 60},
    {"[13~", 61}, {"[14~", 62}, {"[15~", 63}, {"[17~", 64}, {"[18~", 65}, {"[19~", 66},
    {"[20~", 67}, {"[21~", 68},
};

// Length of a complete escape sequence at the front of con.in (0: not one,
// -1: it may still be coming).
int seq_length() {
  if (con.in.size() < 2) return -1;
  uint8_t k = con.in[1];
  if (k == 'O') return con.in.size() < 3 ? -1 : 3;
  if (k != '[') return 0;
  for (size_t i = 2; i < con.in.size(); i++) {
    uint8_t c = con.in[i];
    if (c >= 0x40 && c <= 0x7E) return int(i + 1);
    if (!(c >= '0' && c <= '9') && c != ';') return 0;
  }
  return -1;
}

void decode() {
  if (con.in.empty()) return;
  if (con.in.front() != 0x1B) {
    con.keys.push_back(con.in.front());
    con.in.pop_front();
    return;
  }
  int n = seq_length();
  if (n < 0) {
    fill(CON_ESC_WAIT_MS);
    n = seq_length();
  }
  if (n > 0) {
    std::string s(con.in.begin() + 1, con.in.begin() + n);
    for (auto& q : CON_SEQS)
      if (s == q.text) {
        con.in.erase(con.in.begin(), con.in.begin() + n);
        con.keys.push_back(0);
        con.keys.push_back(q.scan);
        return;
      }
  }
  con.keys.push_back(0x1B);  // a lone ESC, or a sequence we do not know: as typed
  con.in.pop_front();
}

int take() {
  if (con.keys.empty()) return -1;
  int c = con.keys.front();
  con.keys.pop_front();
  return c;
}

}  // namespace

int dos_conin() {
  std::lock_guard<std::mutex> g(con_m);
  setup();
#ifdef KQ_TEST_SEAMS
  if (con.twin) {
    if (con.fed.empty()) return -1;
    int c = uint8_t(con.fed[0]);
    con.fed.erase(0, 1);
    return c;
  }
#endif
  if (con.keys.empty()) {
    // A terminal is asked at most once a millisecond while it has nothing
    // (a polling program asks at every round; nobody types faster).
    int64_t now = pc_host_ns();
    if (con.in.empty() && now - con.asked >= PC_NS_MS) {
      fill(0);
      if (con.in.empty()) con.asked = now;
    }
    decode();
  }
  return take();
}

int dos_conwait(int64_t ms) { return dos_conwait_or(ms, -1); }

int dos_conwait_or(int64_t ms, int fd) {
  bool twin = false;
  {
    std::lock_guard<std::mutex> g(con_m);
    setup();
#ifdef KQ_TEST_SEAMS
    twin = con.twin;
    if (twin && !con.fed.empty()) return 1;
#endif
    if (!twin) {
      if (!con.keys.empty() || !con.in.empty()) return 1;
      if (!con.eof) {
        fill(int(ms), fd);
        return con.in.empty() ? 0 : 1;
      }
    }
  }
  if (fd >= 0 && !twin) {
    // No key can come: the descriptor alone.
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, int(ms));
    return 0;
  }
  pc_sleep_ms(ms);  // nothing can come: wait all the same, never spin
#ifdef KQ_TEST_SEAMS
  std::lock_guard<std::mutex> g(con_m);
  return con.twin && !con.fed.empty();
#else
  return 0;
#endif
}

int dos_coneof() {
  std::lock_guard<std::mutex> g(con_m);
  setup();
#ifdef KQ_TEST_SEAMS
  if (con.twin) return con.fed_end && con.fed.empty();
#endif
  if (!con.keys.empty() || !con.in.empty()) return 0;
  fill(0);  // finds out about an end that has not been read yet
  return con.eof && con.in.empty();
}

void dos_conout(uint8_t c) {
  std::lock_guard<std::mutex> g(con_m);
  setup();
#ifdef KQ_TEST_SEAMS
  if (con.twin) {
    con.out.push_back(char(c));
    return;
  }
#endif
  while (write(1, &c, 1) < 0 && errno == EINTR) {
  }
}

void dos_conrestore() {
  std::lock_guard<std::mutex> g(con_m);
  restore_now();
  con.ready = false;
}

#ifdef KQ_TEST_SEAMS
void con_twin(int on) {
  std::lock_guard<std::mutex> g(con_m);
  restore_now();
  con = con_state{};
  con.twin = on != 0;
}

void con_twin_feed(const std::string& keys) {
  std::lock_guard<std::mutex> g(con_m);
  con.fed += keys;
}

void con_twin_end() {
  std::lock_guard<std::mutex> g(con_m);
  con.fed_end = true;
}

std::string con_twin_take() {
  std::lock_guard<std::mutex> g(con_m);
  std::string s;
  s.swap(con.out);
  return s;
}
#endif
