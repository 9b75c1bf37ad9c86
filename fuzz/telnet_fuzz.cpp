// Arbitrary bytes from a telnet peer through the codec. The first byte
// chooses where the input is split in two reads. Stops (abort) when the two
// ways of reading differ, when what was read does not come back the same
// after encoding it again, or when an answer or the parser's memory grows
// beyond what the input explains.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/comport.h"
#include "net/telnet.h"

namespace {

struct result {
  std::string data;
  std::vector<tn_event> ev;
};

result parse(const uint8_t* p, size_t n, size_t split) {
  tn_parser t;
  result r;
  tn_feed(t, p, split, r.data, r.ev);
  std::vector<tn_event> more;
  size_t before = r.data.size();
  tn_feed(t, p + split, n - split, r.data, more);
  for (auto& e : more) {
    e.at += before;
    r.ev.push_back(e);
  }
  if (t.sb.data.size() > TN_SB_MAX) std::abort();
  return r;
}

bool same(const tn_event& a, const tn_event& b, bool cut) {
  return a.kind == b.kind && a.verb == b.verb && a.opt == b.opt && a.at == b.at &&
         a.data == b.data && (!cut || a.cut == b.cut);
}

bool same(const result& a, const result& b, bool cut) {
  if (a.data != b.data || a.ev.size() != b.ev.size()) return false;
  for (size_t i = 0; i < a.ev.size(); i++)
    if (!same(a.ev[i], b.ev[i], cut)) return false;
  return true;
}

// Data and events back into bytes, in the order they came.
std::string encode(const result& r) {
  std::string out;
  size_t at = 0;
  auto data_to = [&](size_t to) {
    tn_put_data(out, reinterpret_cast<const uint8_t*>(r.data.data()) + at, to - at);
    at = to;
  };
  for (auto& e : r.ev) {
    data_to(e.at);
    tn_put_event(out, e);
  }
  data_to(r.data.size());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t split = data[0] % size;
  const uint8_t* p = data + 1;
  size_t n = size - 1;
  if (split > n) split = n;
  result whole = parse(p, n, n);
  result parts = parse(p, n, split);
  if (!same(whole, parts, true)) std::abort();
  if (whole.data.size() > n) std::abort();
  std::string again = encode(whole);
  result back = parse(reinterpret_cast<const uint8_t*>(again.data()), again.size(), again.size());
  if (!same(whole, back, false)) std::abort();
  tn_neg neg;
  for (uint8_t o : {TN_BINARY, TN_SGA, TN_COMPORT}) {
    tn_accept(neg, true, o);
    tn_accept(neg, false, o);
  }
  std::string answer;
  for (auto& e : whole.ev) {
    size_t before = answer.size();
    tn_answer(neg, e, answer);
    if (answer.size() - before > 3) std::abort();
    cpo_msg m;
    if (!cpo_decode(e, &m)) continue;
    std::string wire;
    if (m.cmd % CPO_SERVER == CPO_SIGNATURE) cpo_put_text(wire, m.cmd, m.text);
    else if (m.poll) cpo_put_poll(wire, m.cmd);
    else cpo_put(wire, m.cmd, m.value);
    result r = parse(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), wire.size());
    cpo_msg m2;
    if (r.ev.size() != 1 || !r.data.empty() || !cpo_decode(r.ev[0], &m2) || m2.cmd != m.cmd ||
        m2.value != m.value || m2.text != m.text || m2.poll != m.poll)
      std::abort();
  }
  return 0;
}
