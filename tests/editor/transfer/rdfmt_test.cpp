// The format readers on their own: one line in, data, end and reports out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/transfer/rdfmt.h"

namespace {

struct rdcase {
  char fmt;            // 'i' Intel, 'm' Motorola, 't' Tektronix
  const char* line;
  int64_t at;
  const char* data;    // the bytes as hex digits
  int ended;
  const char* reports; // 'R' bad record, 'S' bad checksum, in order
  uint32_t base = 0;   // Intel: the base before (and, for 02/04, after) the line
};

std::string hex(const uint8_t* d, int n) {
  static const char* D = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < n; i++) {
    s += D[d[i] >> 4];
    s += D[d[i] & 15];
  }
  return s;
}

std::string reports(const rdline& l) {
  std::string s;
  for (int i = 0; i < l.nrep; i++) s += l.rep[i] == RDF_BADSUM ? 'S' : 'R';
  return s;
}

TEST(FormatReaders, Table) {
  const rdcase cases[] = {
      // Intel
      {'i', ":0400100001020304E2", 0x10, "01020304", 0, ""},
      {'i', ":0400100001020304E2", 0x20010, "01020304", 0, "", 0x20000},
      {'i', ":0400100001020304E3", 0x10, "01020304", 0, "S"},
      {'i', ":04001000010203", 0, "", 0, "R"},                 // short of its count
      {'i', ":04001000010Z0304E2", 0x10, "01000304", 0, "RS"},  // bad low digit: the high one alone
      {'i', ":00000001FF", 0, "", 1, ""},
      {'i', ":00000001FE", 0, "", 1, "S"},
      {'i', ":020000021000EC", 0, "", 0, "", 0x10000},          // segment base 0x1000 * 16
      {'i', ":020000040800F2", 0, "", 0, "", 0x08000000},       // linear base
      {'i', ":0400000300001000E9", 0, "", 0, ""},               // start address: nothing
      {'i', ":00000006FA", 0, "", 0, "R"},                      // unknown type
      {'i', "10001000", 0, "", 0, "R"},                         // no colon
      {'i', "", 0, "", 0, "R"},
      // Motorola
      {'m', "S107001001020304DE", 0x10, "01020304", 0, ""},
      {'m', "S20801001001020304DC", 0x10010, "01020304", 0, "" },
      {'m', "S3090000001001020304DC", 0x10, "01020304", 0, ""},
      {'m', "S107001001020304DF", 0x10, "01020304", 0, "S"},
      {'m', "S0030000FC", 0, "", 0, ""},                        // header: nothing
      {'m', "S9030000FC", 0, "", 0, ""},                        // end records store nothing
      {'m', "S4030000FC", 0, "", 0, "R"},
      {'m', "S10700100102", 0, "", 0, "R"},                     // short of its count
      {'m', "X107001001020304DE", 0, "", 0, "R"},
      // Tektronix
      {'t', "/00100405010203040A", 0x10, "01020304", 0, ""},
      {'t', "/00100406010203040A", 0x10, "01020304", 0, "S"},
      {'t', "/00100405010203040B", 0x10, "01020304", 0, "S"},
      {'t', "/00000000", 0, "", 1, ""},
      {'t', "/001004080102", 0, "", 0, "R"},
      {'t', ":00100408010203040A", 0, "", 0, "R"},
  };
  for (const rdcase& c : cases) {
    SCOPED_TRACE(c.line);
    rdline l;
    const int n = static_cast<int>(std::strlen(c.line));
    intel_state st;
    const bool sets_base = c.fmt == 'i' && std::strlen(c.data) == 0 && c.base != 0;
    if (!sets_base) st.base = c.base;
    switch (c.fmt) {
      case 'i': rd_intel(c.line, n, &st, &l); break;
      case 'm': rd_motorola(c.line, n, &l); break;
      default: rd_tek(c.line, n, &l); break;
    }
    EXPECT_EQ(hex(l.data, l.n), c.data);
    if (l.n > 0) {
      EXPECT_EQ(l.at, c.at);
    }
    EXPECT_EQ(l.ended, c.ended);
    EXPECT_EQ(reports(l), c.reports);
    if (sets_base) {
      EXPECT_EQ(st.base, c.base);
    }
  }
}

// Start address records: taken when well-formed with their checksum right,
// else passed over as before (no report either way, no data).
TEST(FormatReaders, StartAddresses) {
  struct {
    char fmt;
    const char* line;
    int kind;
    uint32_t value;
  } cases[] = {
      {'i', ":0400000300001000E9", ENTRY_SEGMENT, 0x1000},
      {'i', ":040000030001234590", ENTRY_SEGMENT, 0x12345},
      {'i', ":0400000512345678E3", ENTRY_LINEAR, 0x12345678},
      {'i', ":0400000512345678E4", ENTRY_NONE, 0},   // checksum
      {'i', ":03000005123456EE", ENTRY_NONE, 0},     // count
      {'i', ":04001005123456789F", ENTRY_NONE, 0},   // address
      {'i', ":04000005123456", ENTRY_NONE, 0},       // short
      {'m', "S9031234B6", ENTRY_LINEAR, 0x1234},
      {'m', "S8041234565F", ENTRY_LINEAR, 0x123456},
      {'m', "S70512345678E6", ENTRY_LINEAR, 0x12345678},
      {'m', "S70512345678E7", ENTRY_NONE, 0},        // checksum
      {'m', "S901FE", ENTRY_NONE, 0},                // an end record without an address
      {'m', "S9041234B6", ENTRY_NONE, 0},            // count
      {'m', "S90312G4B6", ENTRY_NONE, 0},            // digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    rdline l;
    intel_state st;
    const int n = static_cast<int>(std::strlen(c.line));
    if (c.fmt == 'i') rd_intel(c.line, n, &st, &l);
    else rd_motorola(c.line, n, &l);
    EXPECT_EQ(l.entry.kind, c.kind);
    EXPECT_EQ(l.entry.value, c.value);
    EXPECT_EQ(l.n, 0);
    EXPECT_EQ(l.ended, 0);
    EXPECT_EQ(reports(l), "");
  }
}

// Data digits are decoded 16 bytes at a time where all 32 are good: every
// digit character and its neighbours in the character set, at every place
// of a block and of the tail, must give what the digit-by-digit decode
// gives (bytes, sum, reports).
TEST(FormatReaders, BlockDecodeEqualsDigitByDigit) {
  const char odd[] = {'/', ':', '@', 'G', '`', 'g', 'F', 'f', 'a', 'A', '0', '9',
                      ' ', '\0', '\x80', '\xC1', '\xFF', '\x26', '\xC6'};
  std::string base;
  for (int i = 0; i < 40; i++) base += "0123456789abcdefABCDEF"[(i * 7) % 22];
  for (int n : {0, 1, 15, 16, 17, 20, 31, 32, 33, 40}) {
    for (int at = 0; at < 2 * n; at++) {
      for (char c : odd) {
        std::string d = base + base;
        d[static_cast<size_t>(at)] = c;
        rdline a, b;
        const uint32_t sa = rdf_bytes(d.data(), n, a.data, &a);
        uint32_t sb = 0;
        for (int i = 0; i < n; i++) sb += b.data[i] = rdf_byte(d.data() + 2 * i, &b);
        SCOPED_TRACE(std::to_string(n) + " bytes, char " + std::to_string((uint8_t)c) + " at " +
                     std::to_string(at));
        ASSERT_EQ(sa, sb);
        ASSERT_EQ(hex(a.data, n), hex(b.data, n));
        ASSERT_EQ(reports(a), reports(b));
      }
    }
  }
}

// Straight hex: pairs up to the first non-digit; a line cut by the line
// limit carries a lone digit into the next piece.
TEST(FormatReaders, Straight) {
  struct { const char* line; bool cut; const char* data; } steps[] = {
      {"0102AB", false, "0102AB"},
      {"0102 AB", false, "0102"},     // the data ends at the blank
      {"010", true, "01"},            // cut: 0 waits for its partner
      {"2FF", false, "02FF"},
      {"01Zx", true, "01"},           // a non-digit ends the whole line ...
      {"0203", false, ""},            // ... its later pieces too
      {"0405", false, "0405"},        // the next line starts afresh
      {"5", false, ""},               // a lone digit at a line's end is dropped
  };
  straight_state st;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.line);
    uint8_t out[64];
    int k = rd_straight(s.line, static_cast<int>(std::strlen(s.line)), s.cut, &st, out);
    EXPECT_EQ(hex(out, k), s.data);
  }
}

}  // namespace
