// The read-ahead's two ways to a line: in_linep (no copy where it can) must
// give exactly the pieces in_line gives, whatever the line ends, lengths
// and read-ahead boundaries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/transfer/instream.h"
#include "tests/files.h"
#include "xfer_fixture.h"

namespace {

class InStream : public XferTest {};

// One step's result: the text without its line end, and whether it stopped before a newline was
// reached.
struct piece {
  std::string text;
  bool cut;
  bool operator==(const piece& o) const { return text == o.text && cut == o.cut; }
};

// The pieces of the file at p as in_line gives them (line end dropped).
std::vector<piece> by_copy(const std::string& p, int text, int max) {
  std::vector<piece> out;
  EXPECT_EQ(in_open(p.c_str(), text), 0);
  std::vector<char> line(static_cast<size_t>(max) + 1);
  // The length in_line returns counts the newline, so an empty line comes back as 1 and only 0 or
  // less ends the loop.
  for (int len; (len = in_line(line.data(), max)) > 0;) {
    // "one\n" has length 4 and gives "one", not cut; a piece whose last byte is not a newline
    // keeps all its bytes and is marked cut.
    const bool cut = line[static_cast<size_t>(len) - 1] != '\n';
    out.push_back({std::string(line.data(), static_cast<size_t>(cut ? len : len - 1)), cut});
  }
  return out;
}

std::vector<piece> by_pointer(const std::string& p, int text, int max) {
  std::vector<piece> out;
  EXPECT_EQ(in_open(p.c_str(), text), 0);
  std::vector<char> spare(static_cast<size_t>(max) + 1);
  const char* s = nullptr;
  bool cut = false;
  // Here the length leaves the line end out, so an empty line is 0 and only a negative value ends
  // the loop. The text is copied out before the next call sets s again.
  for (int n; (n = in_linep(&s, spare.data(), max, &cut)) >= 0;)
    out.push_back({std::string(s, static_cast<size_t>(n)), cut});
  return out;
}

TEST_F(InStream, LinesWithoutCopyingAreTheLinesCopied) {
  // With "yz\r\n" added, the CR has index IN_BUFSIZE - 1 and the LF index IN_BUFSIZE.
  const std::string near(IN_BUFSIZE - 3, 'x');  // puts a line end at the read-ahead's edge
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"CR LF lines", ":00000001FF\r\nS9030000FC\r\n\r\nlast\r\n"},
      {"LF lines, no end at the end", "one\ntwo\n\nthree"},
      {"a lone CR, CR CR LF, LF CR", "a\rb\nc\r\r\nd\n\re\n"},
      {"a Ctrl-Z in a line", "one\r\ntw\x1ao\r\nthree\r\n"},
      {"lines of the limit and around it", std::string(14, 'a') + "\n" + std::string(15, 'b') + "\n" +
                                               std::string(16, 'c') + "\r\n" + std::string(40, 'd') + "\n"},
      {"CR LF across the read-ahead's edge", near + "\r\nnext\r\n"},
      {"LF just past the edge", near + "yz\r\nnext\n"},
      {"a long line across the edge", near + std::string(100, 'q') + "\r\n"},
  };
  for (const auto& c : cases) {
    for (int text : {1, 0}) {
      // With their newline, the runs of 14 and 15 letters take 15 and 16 bytes, just under and at
      // the small limit; 16 letters with CR LF take 18.
      for (int max : {16, 4097}) {
        SCOPED_TRACE(std::string(c.name) + (text ? ", text" : ", binary") + ", limit " +
                     std::to_string(max));
        writefile(path("in"), c.bytes);
        const std::vector<piece> want = by_copy(path("in"), text, max);
        const std::vector<piece> got = by_pointer(path("in"), text, max);
        // Stops here on a mismatch, since the loop below indexes got by want's size.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
          EXPECT_EQ(got[i].text, want[i].text) << "piece " << i;
          EXPECT_EQ(got[i].cut, want[i].cut) << "piece " << i;
        }
      }
    }
  }
}

}  // namespace
