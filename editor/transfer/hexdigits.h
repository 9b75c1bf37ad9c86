// Hex digit values and digit pairs, shared by the reader and the writer.
#pragma once

#include <array>
#include <cstdint>

constexpr std::array<int8_t, 256> hex_table() {
  std::array<int8_t, 256> v{};
  for (int i = 0; i < 256; i++) v[i] = -1;
  for (int i = 0; i < 10; i++) v['0' + i] = static_cast<int8_t>(i);
  for (int i = 0; i < 6; i++) {
    v['A' + i] = static_cast<int8_t>(10 + i);
    v['a' + i] = static_cast<int8_t>(10 + i);
  }
  return v;
}
// Value of a hex digit character (0-9, A-F, a-f), -1 for anything else.
inline constexpr std::array<int8_t, 256> HEX_VALUE = hex_table();
inline constexpr char HEX_DIGIT[17] = "0123456789ABCDEF";

inline int hex_val(char c) { return HEX_VALUE[static_cast<uint8_t>(c)]; }

inline char* hex_put2(char* p, uint32_t b) {
  p[0] = HEX_DIGIT[(b >> 4) & 0xF];
  p[1] = HEX_DIGIT[b & 0xF];
  return p + 2;
}
inline char* hex_put4(char* p, uint32_t v) { return hex_put2(hex_put2(p, v >> 8), v); }
