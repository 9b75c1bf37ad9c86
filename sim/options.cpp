// The simulator's command line.
#include <cstdlib>

#include "sim/conv1x.h"
#include "sim/sim.h"

// Turns the command line into the settings the rest of the simulator reads, kept in one global
// that main has filled before it opens the line. Three tables drive both the parser and the usage
// text, so a new switch or conversation needs just a row. The parser tries each argument against
// the tables and takes what is left as LINK; checks that span several options wait until all
// arguments are read. Its result is 0 to run, 1 for help and -1 with a message in err.
sim_opts sim;

namespace {

// Switches without a value.
struct sim_flag {
  const char* name;
  bool sim_opts::*field;
  const char* help;
};
const sim_flag SIM_FLAGS[] = {
    {"--bell", &sim_opts::bell, "put a BEL into the sign-on line"},
    {"--silent", &sim_opts::silent, "never answer (a programmer that is switched off)"},
    {"--ignore-xoff", &sim_opts::ignore_xoff, "keep sending after XOFF"},
};

// Conversations other than the default one, chosen by a switch.
struct sim_convopt {
  const char* name;
  const sim_conv* conv;
  const char* help;
};
const sim_convopt SIM_CONVS[] = {
    {"--205", &SIM_CONV_205, "talk to KQ 2.05a (the default)"},
    {"--1x", &SIM_CONV_1X, "talk to KQ 1.05 and 1.19 (no request escapes)"},
};

// Options with a value: --name VALUE or --name=VALUE.
enum sim_valopt { SV_DEVICE, SV_LOG, SV_BAUD, SV_SIZE, SV_LISTEN, SV_RFC2217, SV_UNPLUG };
// A new option needs an enum value, a row and a case in sim_parse; without the case its value
// would be accepted and dropped.
struct sim_value {
  const char* name;
  sim_valopt which;
  // Begins with the placeholder for the value, since sim_usage puts just one blank between name
  // and help.
  const char* help;
};
const sim_value SIM_VALUES[] = {
    {"--device", SV_DEVICE, "DEV   use the serial device DEV instead of a pseudo-terminal"},
    {"--log", SV_LOG, "FILE     write a transcript of both directions to FILE"},
    {"--baud", SV_BAUD, "N       line speed when the line does not tell (default 38400)"},
    {"--size", SV_SIZE, "N       device memory in bytes, up to 1 MiB (default 65536)"},
    {"--listen", SV_LISTEN, "[HOST:]PORT  serve the line on a TCP port, raw (HOST: 127.0.0.1)"},
    {"--rfc2217", SV_RFC2217, "[HOST:]PORT serve it as an RFC 2217 (telnet COM-PORT) server"},
    {"--unplug-after", SV_UNPLUG, "S  pull the cable S seconds into each connection"},
};

bool number(const std::string& s, uint32_t lo, uint32_t hi, uint32_t* out) {
  char* end;
  // Base 0 takes 0x10000 as hex and reads 010 as 8. A negative such as -1 wraps to a huge value
  // and fails the upper bound.
  unsigned long v = std::strtoul(s.c_str(), &end, 0);
  if (s.empty() || *end || v < lo || v > hi) return false;
  *out = uint32_t(v);
  return true;
}

// Seconds, with a fraction, above 0 and up to a day, as milliseconds.
bool seconds(const std::string& s, uint32_t* ms) {
  char* end;
  double v = std::strtod(s.c_str(), &end);
  // Written as !(v > 0) so that NaN is refused too.
  if (s.empty() || *end || !(v > 0) || v > 86400) return false;
  *ms = uint32_t(v * 1000 + 0.5);
  // Rounding can still give 0: 0.0004 s becomes 0.9 and is cut to 0. That must fail, because 0 in
  // unplug_ms means no unplugging.
  return *ms > 0;
}

}  // namespace

std::string sim_usage() {
  std::string s = "Usage: kq9sim [options] LINK\n"
                  "       kq9sim [options] --device DEV\n"
                  "       kq9sim [options] --listen|--rfc2217 [HOST:]PORT\n"
                  "Plays a KQ-9 device programmer on a pseudo-terminal whose far end the\n"
                  "symbolic link LINK names, on a serial device, or to one network client\n"
                  "after another, until it is stopped. On the network, signal USR1 pulls\n"
                  "the cable or plugs it back in.\n";
  for (auto& v : SIM_VALUES) s += std::string("  ") + v.name + " " + v.help + "\n";
  for (auto& f : SIM_FLAGS) s += std::string("  ") + f.name + "  " + f.help + "\n";
  for (auto& c : SIM_CONVS) s += std::string("  ") + c.name + "  " + c.help + "\n";
  return s;
}

int sim_parse(int argc, char** argv, sim_opts* o, std::string* err) {
  *o = sim_opts{};
  o->conv = &SIM_CONV_205;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Help wins over whatever follows it, but an error in an earlier argument is reported first.
    if (a == "-h" || a == "--help") return 1;
    bool done = false;
    for (auto& f : SIM_FLAGS)
      if (a == f.name) o->*f.field = done = true;
    for (auto& c : SIM_CONVS)
      if (a == c.name) {
        o->conv = c.conv;
        done = true;
      }
    for (auto& v : SIM_VALUES) {
      std::string n = v.name;
      std::string val;
      if (a == n) {
        if (i + 1 >= argc) {
          *err = n + " needs a value";
          return -1;
        }
        // The next argument is taken whatever it looks like, so "--log --help" logs to a file
        // named --help.
        val = argv[++i];
      } else if (a.rfind(n + "=", 0) == 0) {
        val = a.substr(n.size() + 1);
      } else {
        continue;
      }
      done = true;
      bool ok = true;
      switch (v.which) {
        case SV_DEVICE: o->device = val; ok = !val.empty(); break;
        case SV_LOG: o->log = val; ok = !val.empty(); break;
        case SV_BAUD: ok = number(val, 50, 115200, &o->baud); break;
        case SV_SIZE: ok = number(val, 1, 0x100000, &o->size); break;
        case SV_LISTEN:
        case SV_RFC2217:
          // Both options fill the same field, so if both are given the last one decides address
          // and protocol.
          o->listen = val;
          o->rfc2217 = v.which == SV_RFC2217;
          ok = !val.empty();
          break;
        case SV_UNPLUG: ok = seconds(val, &o->unplug_ms); break;
      }
      if (!ok) {
        *err = "bad value for " + n + ": " + val;
        return -1;
      }
    }
    if (done) continue;
    // A lone "-" passes as a LINK name.
    if (a.size() > 1 && a[0] == '-') {
      *err = "unknown option " + a;
      return -1;
    }
    if (!o->link.empty()) {
      *err = "more than one LINK: " + a;
      return -1;
    }
    o->link = a;
  }
  // Counts the kinds of line chosen: LINK together with --device gives 2, none gives 0, and both
  // are refused.
  int lines = !o->link.empty() + !o->device.empty() + !o->listen.empty();
  if (lines != 1) {
    *err = lines ? "give one of LINK, --device, --listen or --rfc2217"
                 : "give LINK or --device DEV";
    return -1;
  }
  if (o->unplug_ms && o->listen.empty()) {
    *err = "--unplug-after needs --listen or --rfc2217";
    return -1;
  }
  return 0;
}
