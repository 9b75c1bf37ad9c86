// COM-PORT-OPTION subnegotiations: decoding, encoding and names.
#include "net/comport.h"

namespace {

// Translates between cpo_msg and the payload of a COM-PORT subnegotiation: a command byte, then
// its value or text. value_size sets the length for decoding and encoding alike, so a change there
// alters both; framing and the doubling of IAC are left to tn_put_sb. The names are indexed by
// command number, so their order must follow the CPO_ constants.
const char* const CPO_NAMES[] = {
    "SIGNATURE",        "SET-BAUDRATE",      "SET-DATASIZE",        "SET-PARITY",
    "SET-STOPSIZE",     "SET-CONTROL",       "NOTIFY-LINESTATE",    "NOTIFY-MODEMSTATE",
    "FLOWCONTROL-SUSPEND", "FLOWCONTROL-RESUME", "SET-LINESTATE-MASK", "SET-MODEMSTATE-MASK",
    "PURGE-DATA",
};
constexpr uint8_t CPO_LAST = CPO_PURGE;

// Payload length a command carries; -1 for any (the signature).
int value_size(uint8_t cmd) {
  switch (cmd) {
    case CPO_SIGNATURE: return -1;
    case CPO_BAUDRATE: return 4;
    case CPO_FLOW_SUSPEND:
    case CPO_FLOW_RESUME: return 0;
    default: return 1;
  }
}

}  // namespace

bool cpo_decode(const tn_event& e, cpo_msg* m) {
  if (e.kind != TN_EV_SB || e.opt != TN_COMPORT || e.data.empty() || e.cut) return false;
  uint8_t cmd = uint8_t(e.data[0]);
  // A server's 101 becomes 1, SET-BAUDRATE; 13 to 99 and 113 upwards match no command and are
  // refused.
  uint8_t base = cmd >= CPO_SERVER ? uint8_t(cmd - CPO_SERVER) : cmd;
  if (base > CPO_LAST) return false;
  int size = value_size(base);
  size_t have = e.data.size() - 1;
  bool poll = (base == CPO_LINESTATE || base == CPO_MODEMSTATE) && have == 0;
  if (size >= 0 && have != size_t(size) && !poll) return false;
  *m = cpo_msg{};
  m->cmd = cmd;
  m->poll = poll;
  if (size < 0) {
    m->text = e.data.substr(1);
    return true;
  }
  // The high byte comes first: 00 00 25 80 gives 0x2580, or 9600. A poll has no bytes here and
  // keeps 0.
  for (size_t i = 1; i < e.data.size(); i++) m->value = m->value << 8 | uint8_t(e.data[i]);
  return true;
}

void cpo_put(std::string& out, uint8_t cmd, uint32_t value) {
  uint8_t base = cmd >= CPO_SERVER ? uint8_t(cmd - CPO_SERVER) : cmd;
  std::string p(1, char(cmd));
  int size = value_size(base);
  // Sizes 0 and -1 both skip the loop, leaving the command byte alone.
  for (int i = size - 1; i >= 0; i--) p.push_back(char(uint8_t(value >> (8 * i))));
  tn_put_sb(out, TN_COMPORT, p);
}

void cpo_put_text(std::string& out, uint8_t cmd, const std::string& text) {
  tn_put_sb(out, TN_COMPORT, std::string(1, char(cmd)) + text);
}

void cpo_put_poll(std::string& out, uint8_t cmd) { tn_put_sb(out, TN_COMPORT, std::string(1, char(cmd))); }

const char* cpo_name(uint8_t cmd) {
  if (cmd >= CPO_SERVER) cmd = uint8_t(cmd - CPO_SERVER);
  return cmd <= CPO_LAST ? CPO_NAMES[cmd] : "unknown command";
}
