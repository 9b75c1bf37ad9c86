// The marks a host line puts into its input with PARMRK: \377 \377 is a
// \377, \377 \0 \0 a break, \377 \0 c a byte c received with a parity error
// (or, without parity, a framing error).
#include "pc/machine.h"

void host_marks(std::vector<uint8_t>& raw, std::deque<pc_rxbyte>& out, bool parity) {
  size_t i = 0;
  uint8_t err = parity ? 0x04 : 0x08;
  while (i < raw.size()) {
    if (raw[i] != 0xFF) {
      out.push_back({raw[i], 0});
      i++;
      continue;
    }
    if (i + 1 >= raw.size()) break;
    if (raw[i + 1] == 0xFF) {
      out.push_back({0xFF, 0});
      i += 2;
      continue;
    }
    if (i + 2 >= raw.size()) break;
    uint8_t c = raw[i + 2];
    out.push_back({c, uint8_t(c == 0 ? 0x10 : err)});
    i += 3;
  }
  raw.erase(raw.begin(), raw.begin() + long(i));
}
