// The telnet protocol as a pure codec (no sockets): bytes from the peer in,
// data bytes and telnet events out; data and events back into bytes, with
// IAC doubled. On top, the option negotiation of both sides and the
// COM-PORT-OPTION commands (comport.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t TN_IAC = 255, TN_DONT = 254, TN_DO = 253, TN_WONT = 252, TN_WILL = 251,
                  TN_SB = 250, TN_GA = 249, TN_BRK = 243, TN_NOP = 241, TN_SE = 240;
constexpr uint8_t TN_BINARY = 0, TN_ECHO = 1, TN_SGA = 3, TN_COMPORT = 44;
// The longest subnegotiation payload kept; the rest of a longer one is
// dropped and the event marked cut. The parser's memory stays this small.
constexpr size_t TN_SB_MAX = 64;

enum tn_kind : uint8_t {
  TN_EV_CMD,  // IAC and a command byte (NOP, BRK, GA, or any other)
  TN_EV_OPT,  // IAC WILL/WONT/DO/DONT and an option
  TN_EV_SB,   // IAC SB option payload IAC SE
};

struct tn_event {
  tn_kind kind = TN_EV_CMD;
  uint8_t verb = 0;   // the command byte; WILL..DONT for TN_EV_OPT
  uint8_t opt = 0;    // the option of TN_EV_OPT and TN_EV_SB
  bool cut = false;   // payload longer than TN_SB_MAX
  size_t at = 0;      // data bytes of this feed that came before the event
  std::string data;   // payload of TN_EV_SB, IAC undoubled
};

struct tn_parser {
  uint8_t state = 0;
  uint8_t verb = 0;
  tn_event sb;  // the subnegotiation being read
};

// Parses n bytes from the peer, continuing where the last call stopped
// (a command or a subnegotiation may be split over any number of calls).
// Data bytes are appended to data, events to ev.
void tn_feed(tn_parser& p, const uint8_t* in, size_t n, std::string& data,
             std::vector<tn_event>& ev);
// The same, stopping before the data byte that would make more than
// max_data of them: the bytes the caller has room for, with every command
// before the next data byte. Returns how many of the n bytes it took; the
// rest is fed again later.
size_t tn_feed_some(tn_parser& p, const uint8_t* in, size_t n, size_t max_data, std::string& data,
                    std::vector<tn_event>& ev);

// Encoders: append the bytes for the peer to out.
void tn_put_data(std::string& out, const uint8_t* p, size_t n);  // IAC doubled
void tn_put_cmd(std::string& out, uint8_t cmd);
void tn_put_opt(std::string& out, uint8_t verb, uint8_t opt);
void tn_put_sb(std::string& out, uint8_t opt, const std::string& payload);
void tn_put_event(std::string& out, const tn_event& e);

// Option negotiation (the rules of RFC 854 with a pending request per
// option, so that no two peers can loop): per option and side, whether it
// is on, whether we asked for it, and whether we accept it.
constexpr uint8_t TN_Q_ON = 1, TN_Q_ASKED = 2, TN_Q_OK = 4;
struct tn_neg {
  uint8_t us[256] = {};   // options we perform (our WILL, the peer's DO)
  uint8_t him[256] = {};  // options the peer performs (its WILL, our DO)
};
// Accept an option when the peer asks (local: we perform it).
void tn_accept(tn_neg& n, bool local, uint8_t opt);
// Accept it and ask for it now.
void tn_ask(tn_neg& n, bool local, uint8_t opt, std::string& out);
// Answers a TN_EV_OPT event; true when the option's state changed (on, off,
// or our request refused).
bool tn_answer(tn_neg& n, const tn_event& e, std::string& out);
inline bool tn_on(const tn_neg& n, bool local, uint8_t opt) {
  return (local ? n.us : n.him)[opt] & TN_Q_ON;
}
