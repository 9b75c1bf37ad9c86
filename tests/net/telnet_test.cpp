// The telnet and COM-PORT-OPTION codec: parsing split anywhere, IAC
// doubling, every subnegotiation, garbage and truncated input, and the
// option negotiation of both ends.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "net/comport.h"
#include "net/telnet.h"

namespace {

using bytes = std::string;
using namespace std::string_literals;

// Events as text: "@2 DO 0", "@0 CMD 243", "@1 SB 44 [01 00 00 96 00]".
std::string show(const std::vector<tn_event>& ev) {
  // Separators go in front of each event but the first, so no events give an empty string, which
  // is what the rows that expect nothing compare against.
  std::string s;
  char buf[16];
  for (auto& e : ev) {
    if (!s.empty()) s += " | ";
    s += "@" + std::to_string(e.at) + " ";
    switch (e.kind) {
      case TN_EV_CMD: s += "CMD " + std::to_string(e.verb); break;
      case TN_EV_OPT: {
        const char* v[] = {"WILL", "WONT", "DO", "DONT"};
        // The table relies on WILL, WONT, DO and DONT being consecutive codes from TN_WILL on: DO
        // is 0xfd, less 0xfb gives 2, the third name. An option event with a verb outside these
        // four would read past the table.
        s += std::string(v[e.verb - TN_WILL]) + " " + std::to_string(e.opt);
        break;
      }
      case TN_EV_SB:
        // The cut mark stands between the option and the bracket, and the test of long
        // subnegotiations searches for exactly that spelling.
        s += "SB " + std::to_string(e.opt) + (e.cut ? " cut" : "") + " [";
        for (size_t i = 0; i < e.data.size(); i++) {
          // The cast matters where char is signed: without it 0xff would widen to -1 and print as
          // ffffffff.
          std::snprintf(buf, sizeof buf, "%s%02x", i ? " " : "", uint8_t(e.data[i]));
          s += buf;
        }
        s += "]";
        break;
    }
  }
  return s;
}

// What a run of feeds gave: the data bytes with telnet removed, and the events in the text form of
// show, so that a failed comparison can be read.
struct parsed {
  std::string data;
  std::string events;
};

// Feeds the pieces one call each; positions are made relative to the whole.
parsed feed(tn_parser& p, const std::vector<bytes>& pieces) {
  parsed r;
  std::vector<tn_event> all;
  for (auto& piece : pieces) {
    // A new list for each piece, so that the shift below touches only this call's events; one list
    // for all would shift the earlier ones again.
    std::vector<tn_event> ev;
    // tn_feed appends to r.data but counts an event's position from the start of its own call. If
    // earlier pieces gave 3 data bytes, an event at 1 in this piece belongs at 4.
    size_t before = r.data.size();
    tn_feed(p, reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), r.data, ev);
    for (auto& e : ev) e.at += before;
    all.insert(all.end(), ev.begin(), ev.end());
  }
  r.events = show(all);
  return r;
}

// Strings and not characters, so that + joins them with literals into a whole command.
const bytes IAC = "\xff", SE = "\xf0", SB = "\xfa";

}  // namespace

// Each row gives the input as the pieces in which it arrives. Literals are broken after a hex
// escape where the next letter would be read as a hex digit, and those with a zero byte carry a
// length or the s suffix, or they would end at the zero. Truncated input must give neither an
// event nor a stray data byte.
TEST(Telnet, ParsesDataCommandsOptionsAndSubnegotiations) {
  struct row {
    const char* name;
    std::vector<bytes> in;
    bytes data;
    std::string events;
  } rows[] = {
      {"plain data", {"hello"}, "hello", ""},
      {"doubled IAC is one data byte", {"a\xff\xff" "b"}, "a\xff" "b", ""},
      {"doubled IAC split", {"a\xff", "\xff" "b"}, "a\xff" "b", ""},
      {"options", {"\xff\xfb\x00\xff\xfd\x03x\xff\xfc\x01\xff\xfe\x2c"s}, "x",
       "@0 WILL 0 | @0 DO 3 | @1 WONT 1 | @1 DONT 44"},
      {"option split after IAC", {"\xff", "\xfd", "\x2c"}, "", "@0 DO 44"},
      {"commands", {"a\xff\xf3" "b\xff\xf1\xff\xf9"}, "ab", "@1 CMD 243 | @2 CMD 241 | @2 CMD 249"},
      {"unknown command byte", {"\xff\x41" "z"}, "z", "@0 CMD 65"},
      {"SE outside a subnegotiation", {"\xff\xf0q"}, "q", "@0 CMD 240"},
      {"baud rate subnegotiation", {IAC + SB + bytes("\x2c\x01\x00\x00\x96\x00", 6) + IAC + SE},
       "", "@0 SB 44 [01 00 00 96 00]"},
      {"IAC doubled inside a subnegotiation",
       {IAC + SB + bytes("\x2c\x65\x00\x00\xff\xff\xff\xff", 8) + IAC + SE}, "",
       "@0 SB 44 [65 00 00 ff ff]"},
      {"subnegotiation split at every byte",
       {IAC, SB, "\x2c", "\x07", "\x30", IAC, SE, "d"}, "d", "@0 SB 44 [07 30]"},
      {"split between IAC and a doubled IAC in a subnegotiation",
       {IAC + SB + "\x2c\x0b" + IAC, IAC + IAC + SE}, "", "@0 SB 44 [0b ff]"},
      {"empty subnegotiation", {IAC + SB + "\x18" + IAC + SE}, "", "@0 SB 24 []"},
      {"data around a subnegotiation", {"ab" + IAC + SB + "\x2c\x06\x10" + IAC + SE + "cd"},
       "abcd", "@2 SB 44 [06 10]"},
      {"subnegotiation broken by another command",
       {IAC + SB + "\x2c\x01\x00"s + IAC + "\xfd\x00ok"s}, "ok", "@0 DO 0"},
      {"subnegotiation broken by IAC SB starts a new one",
       {IAC + SB + "\x2c\x01" + IAC + SB + "\x2c\x02\x08" + IAC + SE}, "", "@0 SB 44 [02 08]"},
      {"truncated: IAC at the end", {"ab\xff"}, "ab", ""},
      {"truncated: option verb at the end", {"\xff\xfb"}, "", ""},
      {"truncated: subnegotiation never ended", {IAC + SB + "\x2c\x01\x00\x00"}, "", ""},
      {"garbage: SB without option at the end", {"\xff\xfa"}, "", ""},
  };
  for (auto& r : rows) {
    // Several rows end in the middle of a command; a parser kept from one row to the next would
    // carry that state over.
    tn_parser p;
    parsed got = feed(p, r.in);
    EXPECT_EQ(got.data, r.data) << r.name;
    EXPECT_EQ(got.events, r.events) << r.name;
  }
}

TEST(Telnet, TruncatedInputCompletesOnTheNextRead) {
  // One parser serves both feeds: the option byte and the 07 of the first must still be held when
  // the second brings 30 and IAC SE.
  tn_parser p;
  parsed a = feed(p, {IAC + SB + "\x2c\x07"});
  EXPECT_EQ(a.events, "");
  parsed b = feed(p, {"\x30" + IAC + SE + "z"});
  EXPECT_EQ(b.events, "@0 SB 44 [07 30]");
  EXPECT_EQ(b.data, "z");
}

TEST(Telnet, LongSubnegotiationIsCutAndMemoryStaysBounded) {
  tn_parser p;
  // The limit must drop the surplus bytes yet still find the closing IAC SE, or the data after it
  // would be swallowed.
  bytes big = IAC + SB + "\x2c" + bytes(100000, 'x') + IAC + SE + "after";
  parsed got = feed(p, {big});
  EXPECT_EQ(got.data, "after");
  ASSERT_NE(got.events.find("SB 44 cut ["), std::string::npos) << got.events;
  // Capacity is checked because it is the memory really held; the factor leaves room for a string
  // that grows by doubling.
  EXPECT_LE(p.sb.data.capacity(), 4 * TN_SB_MAX);
  // A cut subnegotiation is no COM-PORT command.
  std::vector<tn_event> ev;
  std::string data;
  // The command byte and the zeros together exceed TN_SB_MAX whatever its value, so this one is
  // cut too. It goes through the same parser, which must be ready for a new command after the
  // first cut.
  bytes cut = IAC + SB + "\x2c\x01" + bytes(TN_SB_MAX + 5, '\0') + IAC + SE;
  tn_feed(p, reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), data, ev);
  ASSERT_EQ(ev.size(), 1u);
  cpo_msg m;
  EXPECT_FALSE(cpo_decode(ev[0], &m));
}

// A reader with room for a few data bytes takes them and every command up
// to the next data byte; fed again from where it stopped, room by room, the
// input gives what one whole feed gives.
TEST(Telnet, FeedWithRoomStopsBeforeTheNextDataByte) {
  struct row {
    const char* name;
    bytes in;
    size_t room;
    // Counts input bytes, while room counts data bytes. A doubled IAC shows the difference: with
    // room for one, "a", IAC, IAC, "b" takes 2, since the first IAC may still start a command and
    // only the second proves it to be data. The parser remembers the first until the next feed.
    size_t took;  // of the first feed
    bytes data;   // of the first feed
  } rows[] = {
      {"no room: commands before data still go", IAC + "\xf1" + IAC + "\xf1" + "ab", 0, 4, ""},
      {"room for one", "abc", 1, 1, "a"},
      {"commands after the last byte that fits", "a" + IAC + "\xf1" + IAC + "\xfb\x01" + "b", 1, 6, "a"},
      {"a doubled IAC waits whole", "a" + IAC + IAC + "b", 1, 2, "a"},
      {"a flood of NOPs before data", [] {
         bytes s;
         for (int i = 0; i < 30000; i++) s += IAC + "\xf1";
         return s + "xy";
       }(), 1, 60001, "x"},
      {"a long subnegotiation before data",
       IAC + SB + "\x2c" + bytes(70000, 'q') + IAC + SE + "xy", 2, 70007, "xy"},
      {"all fits", "ab" + IAC + "\xf3", 16, 4, "ab"},
  };
  for (auto& r : rows) {
    tn_parser p;
    std::string data;
    std::vector<tn_event> ev;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(r.in.data());
    size_t took = tn_feed_some(p, in, r.in.size(), r.room, data, ev);
    EXPECT_EQ(took, r.took) << r.name;
    EXPECT_EQ(data, r.data) << r.name;
    // The rest, a byte of room at a time, then as one feed gives it.
    std::vector<tn_event> all = ev;
    // Here at is a place in the input. The guard ends the loop if a call takes nothing: with
    // progress of at least one byte a call, the input's size is enough calls, and a stall then
    // fails the comparison below instead of hanging.
    for (size_t at = took, guard = 0; at < r.in.size() && guard < r.in.size() + 1; guard++) {
      std::vector<tn_event> more;
      size_t before = data.size();
      // The same parser must go on, as the first feed may have stopped after half of a doubled
      // IAC.
      at += tn_feed_some(p, in + at, r.in.size() - at, 1, data, more);
      // Positions count data bytes, so they are shifted by the data gathered before this call and
      // not by the input offset.
      for (auto& e : more) e.at += before;
      all.insert(all.end(), more.begin(), more.end());
    }
    tn_parser whole;
    parsed once = feed(whole, {r.in});
    EXPECT_EQ(data, once.data) << r.name;
    EXPECT_EQ(show(all), once.events) << r.name;
  }
}

TEST(Telnet, EncodersDoubleIacAndRoundTrip) {
  bytes out;
  // Holds a lone 0xFF and two in a row; each is doubled by itself, so five bytes become eight.
  const uint8_t d[] = {'a', 0xFF, 'b', 0xFF, 0xFF};
  tn_put_data(out, d, sizeof d);
  EXPECT_EQ(out, "a\xff\xff" "b\xff\xff\xff\xff");
  out.clear();
  // A value whose two low bytes are 0xFF: the four value bytes 00 00 ff ff go out as six, and
  // decoding must bring them back to four.
  cpo_put(out, CPO_BAUDRATE, 0x0000FFFF);
  EXPECT_EQ(out, IAC + SB + bytes("\x2c\x01\x00\x00", 4) + "\xff\xff\xff\xff" + IAC + SE);
  tn_parser p;
  std::vector<tn_event> ev;
  std::string data;
  tn_feed(p, reinterpret_cast<const uint8_t*>(out.data()), out.size(), data, ev);
  ASSERT_EQ(ev.size(), 1u);
  cpo_msg m;
  ASSERT_TRUE(cpo_decode(ev[0], &m));
  EXPECT_EQ(m.cmd, CPO_BAUDRATE);
  EXPECT_EQ(m.value, 0xFFFFu);
}

// Client commands come as they are and a server's with CPO_SERVER added: 0x65 is 101, the answer
// to command 1. Values are big-endian, so 00 00 96 00 is 38400. A payload of the wrong length is
// refused, as a baud rate with three value bytes is, and so is an unknown command number.
TEST(ComPort, DecodesEveryCommandOfBothSides) {
  struct row {
    bytes payload;  // after the option byte
    bool ok;
    uint8_t cmd;
    uint32_t value;
    const char* text;
  } rows[] = {
      {bytes("\x00", 1) + "ser2net", true, CPO_SIGNATURE, 0, "ser2net"},
      {bytes("\x00", 1), true, CPO_SIGNATURE, 0, ""},
      {bytes("\x01\x00\x00\x96\x00", 5), true, CPO_BAUDRATE, 38400, ""},
      {bytes("\x65\x00\x01\xc2\x00", 5), true, CPO_SERVER + CPO_BAUDRATE, 115200, ""},
      {bytes("\x01\x00\x96\x00", 4), false, 0, 0, ""},
      {bytes("\x02\x08", 2), true, CPO_DATASIZE, 8, ""},
      {bytes("\x66\x07", 2), true, CPO_SERVER + CPO_DATASIZE, 7, ""},
      {bytes("\x03\x01", 2), true, CPO_PARITY, CPO_PAR_NONE, ""},
      {bytes("\x67\x03", 2), true, CPO_SERVER + CPO_PARITY, CPO_PAR_EVEN, ""},
      {bytes("\x04\x02", 2), true, CPO_STOPSIZE, CPO_STOP_2, ""},
      {bytes("\x68\x01", 2), true, CPO_SERVER + CPO_STOPSIZE, CPO_STOP_1, ""},
      {bytes("\x05\x05", 2), true, CPO_CONTROL, CPO_CTL_BREAK_ON, ""},
      {bytes("\x69\x08", 2), true, CPO_SERVER + CPO_CONTROL, CPO_CTL_DTR_ON, ""},
      {bytes("\x05", 1), false, 0, 0, ""},
      {bytes("\x05\x01\x02", 3), false, 0, 0, ""},
      {bytes("\x6a\x10", 2), true, CPO_SERVER + CPO_LINESTATE, CPO_LS_BREAK, ""},
      {bytes("\x6b\x30", 2), true, CPO_SERVER + CPO_MODEMSTATE, CPO_MS_CTS | CPO_MS_DSR, ""},
      {bytes("\x07", 1), true, CPO_MODEMSTATE, 0, ""},
      {bytes("\x06", 1), true, CPO_LINESTATE, 0, ""},
      {bytes("\x6b\x30\x00", 3), false, 0, 0, ""},
      {bytes("\x08", 1), true, CPO_FLOW_SUSPEND, 0, ""},
      {bytes("\x6d", 1), true, CPO_SERVER + CPO_FLOW_RESUME, 0, ""},
      {bytes("\x09\x00", 2), false, 0, 0, ""},
      {bytes("\x0a\x1e", 2), true, CPO_LINESTATE_MASK, 0x1E, ""},
      {bytes("\x0b\xff", 2), true, CPO_MODEMSTATE_MASK, 0xFF, ""},
      {bytes("\x70\x03", 2), true, CPO_SERVER + CPO_PURGE, 3, ""},
      {bytes("\x0d\x00", 2), false, 0, 0, ""},
      {bytes("\x71\x00", 2), false, 0, 0, ""},
      {bytes("\x63\x00", 2), false, 0, 0, ""},
      {"", false, 0, 0, ""},
  };
  for (auto& r : rows) {
    tn_event e;
    e.kind = TN_EV_SB;
    e.opt = TN_COMPORT;
    e.data = r.payload;
    cpo_msg m;
    std::string what = testing::PrintToString(r.payload);
    ASSERT_EQ(cpo_decode(e, &m), r.ok) << what;
    // A refused payload has no message to compare, so its other columns are only fillers.
    if (!r.ok) continue;
    EXPECT_EQ(m.cmd, r.cmd) << what;
    EXPECT_EQ(m.value, r.value) << what;
    EXPECT_EQ(m.text, r.text) << what;
    // Encoding the message gives the payload back.
    std::string out;
    // A line state or modem state command with no value byte is a poll. This flag alone tells it
    // from one carrying the value 0, since both decode to value 0.
    EXPECT_EQ(m.poll, r.payload.size() == 1 && (r.cmd == CPO_MODEMSTATE || r.cmd == CPO_LINESTATE))
        << what;
    // The remainder strips the server's offset, so a signature of either side is encoded as text.
    // cpo_put takes the number of value bytes from the command: four for a baud rate, one for a
    // data size, none for a flow suspend.
    if (r.cmd % CPO_SERVER == CPO_SIGNATURE) cpo_put_text(out, m.cmd, m.text);
    else if (m.poll) cpo_put_poll(out, m.cmd);
    else cpo_put(out, m.cmd, m.value);
    bytes wire;
    // The payload is written undoubled in the table, so the expected wire form doubles each 0xFF
    // here: 0b ff becomes 0b ff ff.
    for (char c : r.payload) wire += c == IAC[0] ? IAC + IAC : bytes(1, c);
    EXPECT_EQ(out, IAC + SB + "\x2c" + wire + IAC + SE) << what;
  }
  tn_event other;
  other.kind = TN_EV_SB;
  other.opt = 24;
  other.data = bytes("\x01", 1);
  cpo_msg m;
  EXPECT_FALSE(cpo_decode(other, &m));
}

TEST(TelnetNeg, BothEndsAgreeWithoutLooping) {
  // A client and a server that each want BINARY both ways and SGA; the
  // client offers COM-PORT-OPTION, the server accepts it but refuses ECHO.
  tn_neg c, s;
  std::string to_s, to_c;
  // Both ends ask at once, so the requests cross: each WILL meets a DO already sent and counts as
  // its answer. Nothing more is sent for these options.
  for (uint8_t o : {TN_BINARY, TN_SGA}) {
    tn_ask(c, true, o, to_s);
    tn_ask(c, false, o, to_s);
    tn_ask(s, true, o, to_c);
    tn_ask(s, false, o, to_c);
  }
  tn_ask(c, true, TN_COMPORT, to_s);
  tn_ask(c, false, TN_ECHO, to_s);
  // The server only permits this option and sends nothing for it; the client's WILL is then
  // answered with DO. ECHO is neither asked for nor accepted by the server, so the client's DO
  // gets WONT.
  tn_accept(s, false, TN_COMPORT);
  tn_parser pc, ps;
  int rounds = 0;
  // Round one leaves just DO 44 and WONT 1 for the client, which takes both silently, so the talk
  // ends after two rounds. The limit of ten stops ends that keep answering each other.
  while ((!to_s.empty() || !to_c.empty()) && rounds < 10) {
    rounds++;
    std::string in_s, in_c, data;
    // Both queues are emptied before either end reads, so answers written in this round are
    // delivered in the next.
    in_s.swap(to_s);
    in_c.swap(to_c);
    std::vector<tn_event> ev;
    tn_feed(ps, reinterpret_cast<const uint8_t*>(in_s.data()), in_s.size(), data, ev);
    for (auto& e : ev) tn_answer(s, e, to_c);
    // Without this the client would also answer the events meant for the server.
    ev.clear();
    tn_feed(pc, reinterpret_cast<const uint8_t*>(in_c.data()), in_c.size(), data, ev);
    for (auto& e : ev) tn_answer(c, e, to_s);
    EXPECT_EQ(data, "");
  }
  EXPECT_LT(rounds, 4) << "negotiation did not settle";
  for (uint8_t o : {TN_BINARY, TN_SGA})
    for (bool local : {true, false}) {
      EXPECT_TRUE(tn_on(c, local, o)) << int(o);
      EXPECT_TRUE(tn_on(s, local, o)) << int(o);
    }
  EXPECT_TRUE(tn_on(c, true, TN_COMPORT));
  EXPECT_TRUE(tn_on(s, false, TN_COMPORT));
  EXPECT_FALSE(tn_on(c, false, TN_ECHO));
  // The refusal must also clear the request, or a later WONT would be taken for its answer.
  EXPECT_FALSE(c.him[TN_ECHO] & TN_Q_ASKED);
}

TEST(TelnetNeg, AnswersByState) {
  struct row {
    const char* name;
    // DO and DONT act on us, WILL and WONT on him, and the other side's state must stay as it was.
    // TN_Q_OK outlasts a refusal, so the option can still be agreed later.
    uint8_t us, him;      // the option's state before
    uint8_t verb;
    bytes answer;
    // Not the same as having answered: a DO of an unknown option is answered but changes nothing,
    // while a DONT refusing our WILL changes the state silently, as the pending request is
    // dropped.
    bool changed;
    uint8_t us_after, him_after;
  } rows[] = {
      {"DO of an accepted option: WILL", TN_Q_OK, 0, TN_DO, "\xff\xfb\x05", true,
       TN_Q_OK | TN_Q_ON, 0},
      {"DO answering our WILL: silent", TN_Q_OK | TN_Q_ASKED, 0, TN_DO, "", true,
       TN_Q_OK | TN_Q_ON, 0},
      {"DO of an option already on: silent", TN_Q_OK | TN_Q_ON, 0, TN_DO, "", false,
       TN_Q_OK | TN_Q_ON, 0},
      {"DO of an unknown option: WONT", 0, 0, TN_DO, "\xff\xfc\x05", false, 0, 0},
      {"DONT while on: WONT", TN_Q_OK | TN_Q_ON, 0, TN_DONT, "\xff\xfc\x05", true, TN_Q_OK, 0},
      {"DONT refusing our WILL: silent", TN_Q_OK | TN_Q_ASKED, 0, TN_DONT, "", true, TN_Q_OK, 0},
      {"DONT while off: silent", TN_Q_OK, 0, TN_DONT, "", false, TN_Q_OK, 0},
      {"WILL of an accepted option: DO", 0, TN_Q_OK, TN_WILL, "\xff\xfd\x05", true, 0,
       TN_Q_OK | TN_Q_ON},
      {"WILL of an unknown option: DONT", 0, 0, TN_WILL, "\xff\xfe\x05", false, 0, 0},
      {"WONT while on: DONT", 0, TN_Q_OK | TN_Q_ON, TN_WONT, "\xff\xfe\x05", true, 0, TN_Q_OK},
      {"WONT refusing our DO: silent", 0, TN_Q_OK | TN_Q_ASKED, TN_WONT, "", true, 0, TN_Q_OK},
  };
  for (auto& r : rows) {
    tn_neg n;
    // The state is planted directly, so each row tests one step without the negotiation that leads
    // to it. Option 5 matches the last byte of the expected answers.
    n.us[5] = r.us;
    n.him[5] = r.him;
    tn_event e;
    e.kind = TN_EV_OPT;
    e.verb = r.verb;
    e.opt = 5;
    std::string out;
    EXPECT_EQ(tn_answer(n, e, out), r.changed) << r.name;
    EXPECT_EQ(out, r.answer) << r.name;
    EXPECT_EQ(n.us[5], r.us_after) << r.name;
    EXPECT_EQ(n.him[5], r.him_after) << r.name;
  }
}
