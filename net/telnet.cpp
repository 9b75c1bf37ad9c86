// Telnet parsing, encoding and option negotiation.
#include "net/telnet.h"

#include <cstdint>

namespace {

// The parser's place between two bytes, kept in tn_parser::state. ST_DATA must stay first: a new
// parser starts with state 0.
enum : uint8_t { ST_DATA, ST_IAC, ST_OPT, ST_SBOPT, ST_SBDATA, ST_SBIAC };

}  // namespace

void tn_feed(tn_parser& p, const uint8_t* in, size_t n, std::string& data,
             std::vector<tn_event>& ev) {
  // SIZE_MAX as the limit never stops the parser early, so all n bytes are taken and the count
  // needs no look.
  tn_feed_some(p, in, n, SIZE_MAX, data, ev);
}

size_t tn_feed_some(tn_parser& p, const uint8_t* in, size_t n, size_t max_data, std::string& data,
                    std::vector<tn_event>& ev) {
  // data may hold bytes from before, so the limit and each event's at count from here.
  size_t base = data.size();
  auto emit = [&](tn_event e) {
    e.at = data.size() - base;
    ev.push_back(std::move(e));
  };
  for (size_t i = 0; i < n; i++) {
    uint8_t b = in[i];
    switch (p.state) {
      case ST_DATA:
        // Only a data byte is held back by the limit. With max_data 3, the bytes a b c IAC NOP d
        // give three data bytes and the NOP event, and 5 is returned.
        if (b == TN_IAC) p.state = ST_IAC;
        else if (data.size() - base >= max_data) return i;
        else data.push_back(char(b));
        break;
      case ST_IAC:
        if (b == TN_IAC && data.size() - base >= max_data) return i;  // the state keeps the first IAC
        p.state = ST_DATA;
        if (b == TN_IAC) {
          data.push_back(char(b));
        } else if (b >= TN_WILL && b <= TN_DONT) {
          // The verb waits in the parser because the option byte may come only with the next call.
          p.verb = b;
          p.state = ST_OPT;
        } else if (b == TN_SB) {
          p.state = ST_SBOPT;
        } else {
          tn_event e;
          e.kind = TN_EV_CMD;
          e.verb = b;
          emit(e);
        }
        break;
      case ST_OPT: {
        tn_event e;
        e.kind = TN_EV_OPT;
        e.verb = p.verb;
        e.opt = b;
        emit(e);
        p.state = ST_DATA;
        break;
      }
      case ST_SBOPT:
        p.sb = tn_event{};
        p.sb.kind = TN_EV_SB;
        p.sb.opt = b;
        p.state = ST_SBDATA;
        break;
      case ST_SBDATA:
      case ST_SBIAC:
        if (p.state == ST_SBDATA && b == TN_IAC) {
          p.state = ST_SBIAC;
          break;
        }
        if (p.state == ST_SBIAC && b == TN_SE) {
          emit(std::move(p.sb));
          p.sb = tn_event{};
          p.state = ST_DATA;
          break;
        }
        if (p.state == ST_SBIAC && b != TN_IAC) {
          // IAC and anything but SE or IAC inside a subnegotiation: it was
          // never ended. Drop it and read the byte as the command it is.
          p.sb = tn_event{};
          p.state = ST_IAC;
          // Undoes the loop's step so the same byte is read again in ST_IAC. At i = 0 the unsigned
          // index wraps and the loop's i++ brings it back to 0.
          i--;
          break;
        }
        // Here the byte is plain payload or the second IAC of a doubled pair, which is stored
        // once.
        p.state = ST_SBDATA;
        // Past 64 bytes the payload is still read through to its IAC SE, so parsing stays in step;
        // exactly 64 bytes are not marked cut.
        if (p.sb.data.size() < TN_SB_MAX) p.sb.data.push_back(char(b));
        else p.sb.cut = true;
        break;
    }
  }
  return n;
}

void tn_put_data(std::string& out, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    out.push_back(char(p[i]));
    if (p[i] == TN_IAC) out.push_back(char(TN_IAC));
  }
}

void tn_put_cmd(std::string& out, uint8_t cmd) {
  out.push_back(char(TN_IAC));
  out.push_back(char(cmd));
}

void tn_put_opt(std::string& out, uint8_t verb, uint8_t opt) {
  tn_put_cmd(out, verb);
  out.push_back(char(opt));
}

void tn_put_sb(std::string& out, uint8_t opt, const std::string& payload) {
  tn_put_cmd(out, TN_SB);
  out.push_back(char(opt));
  // The payload's IACs are doubled here, or a 255 in it followed by 240 would end the
  // subnegotiation early.
  tn_put_data(out, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
  tn_put_cmd(out, TN_SE);
}

// The reverse of the parser for one event; a cut payload goes out as the part that was kept.
void tn_put_event(std::string& out, const tn_event& e) {
  switch (e.kind) {
    case TN_EV_CMD: tn_put_cmd(out, e.verb); break;
    case TN_EV_OPT: tn_put_opt(out, e.verb, e.opt); break;
    case TN_EV_SB: tn_put_sb(out, e.opt, e.data); break;
  }
}

void tn_accept(tn_neg& n, bool local, uint8_t opt) { (local ? n.us : n.him)[opt] |= TN_Q_OK; }

void tn_ask(tn_neg& n, bool local, uint8_t opt, std::string& out) {
  uint8_t& q = (local ? n.us : n.him)[opt];
  q |= TN_Q_OK;
  // Nothing is sent while the option is on or a request is pending, so repeated calls do not
  // repeat the request.
  if (q & (TN_Q_ON | TN_Q_ASKED)) return;
  q |= TN_Q_ASKED;
  tn_put_opt(out, local ? TN_WILL : TN_DO, opt);
}

bool tn_answer(tn_neg& n, const tn_event& e, std::string& out) {
  if (e.kind != TN_EV_OPT) return false;
  // DO and DONT are about what we perform; WILL and WONT about the peer.
  bool local = e.verb == TN_DO || e.verb == TN_DONT;
  bool enable = e.verb == TN_DO || e.verb == TN_WILL;
  uint8_t& q = (local ? n.us : n.him)[e.opt];
  uint8_t yes = local ? TN_WILL : TN_DO, no = local ? TN_WONT : TN_DONT;
  bool asked = q & TN_Q_ASKED;
  // Any answer settles the pending request, whether it agrees or refuses.
  q &= uint8_t(~TN_Q_ASKED);
  if (enable) {
    if (q & TN_Q_ON) return false;  // already on: no answer, or peers loop
    if (!(q & TN_Q_OK)) {
      tn_put_opt(out, no, e.opt);
      return false;
    }
    q |= TN_Q_ON;
    // After our own request the peer's consent is the reply and gets none back. Asking for option
    // 3 leaves q at 6 (OK and ASKED); the peer's WILL makes it 5 (OK and ON) and nothing is sent.
    if (!asked) tn_put_opt(out, yes, e.opt);
    return true;
  }
  // Turning off is confirmed once. TN_Q_OK stays, so the peer may turn the option on again later;
  // a refusal of an option already off gets no answer.
  if (q & TN_Q_ON) {
    q &= uint8_t(~TN_Q_ON);
    tn_put_opt(out, no, e.opt);
    return true;
  }
  return asked;  // our request refused
}
