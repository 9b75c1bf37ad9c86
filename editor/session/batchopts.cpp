// Batch mode's command line: operations in order, each followed by its own
// options. Numbers go through the field checks, with their messages.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "editor/buffer/sink.h"
#include "editor/forms/checks.h"
#include "editor/forms/formvals.h"
#include "editor/forms/values.h"
#include "editor/session/batch.h"
#include "editor/transfer/xfer.h"

// Turns the command-line words into the list of bop records that batch_run works through, and
// decides whether batch mode is wanted at all. batch_parse first splits --name=value words, then
// offers each word to operation, which appends a record, and failing that to option, which fills
// in the record appended last. Both fetch their arguments through value, and number lists pass
// through numbers before a field check sees them. From either of them, -1 means the error has been
// reported and parsing stops, while 1 means the word is not theirs. Rules that span several
// operations or options are tested once all words are read.
const char* const BATCH_HELP =
    "Batch mode: operations run in order on one buffer; the options of an\n"
    "operation follow it. Numbers are hex (a 0x prefix is allowed) until\n"
    "--decimal switches the radix; checksum values are always hex.\n"
    "\n"
    "  --load FILE       load FILE; a later --load merges into the buffer\n"
    "      --type T      binary, intel, motorola, tek, straight, ram (default: by\n"
    "                    FILE's extension, else by its first byte; see below)\n"
    "      --offset N    added to incoming addresses\n"
    "      --range LO,HI incoming addresses to accept\n"
    "      --positions P all, 1/2, 2/2, 1/4, 2/4, 3/4, 4/4\n"
    "  --save FILE       save the buffer: FILE is replaced only once written whole\n"
    "      --type T      as for --load (default: by FILE's extension, else the\n"
    "                    type of the last load or save)\n"
    "      --offset N    subtracted from buffer addresses\n"
    "      --range LO,HI buffer addresses to write\n"
    "      --positions P every 2nd or 4th byte from the one chosen\n"
    "      --ff          write unset bytes as FF into hex files too\n"
    "      --backup      keep an existing FILE as its .BAK, as the editor does (no\n"
    "                    .BAK without it); a backup that cannot be made fails the save\n"
    "  --fill ADDR,COUNT,BYTE    store COUNT bytes of BYTE from ADDR\n"
    "  --insert ADDR,COUNT,BYTE  insert COUNT bytes of BYTE at ADDR\n"
    "  --delete ADDR,COUNT       delete COUNT bytes from ADDR\n"
    "  --checksum LO,HI  print the 16-bit sum of the range on standard output\n"
    "      --force BYTE  with --at: make the 8-bit sum of the range BYTE\n"
    "      --at ADDR     store the forcing byte (or, outside the range, the sum) there\n"
    "  --entry ADDR      the start address the Intel and Motorola saves after it\n"
    "                    write (none: none); else the last one a load read\n"
    "  --decimal         numbers after it are decimal (again: hex)\n"
    "  --help            this text\n"
    "Extensions: .bin .img .rom binary; .hex .ihex .ihx intel; .s19 .s28 .s37\n"
    ".srec .mot .s motorola; .tek tek (any case). A load of any other name is\n"
    "typed by its first byte past a UTF-8 byte-order mark and blank lines: ':'\n"
    "intel, 'S' motorola, '/' tek, a hex digit straight, else binary.\n"
    "With --type ram, FILE names the PC memory image (as ROMPAD_RAM does).\n"
    "Messages go to standard error; the exit status is 1 after any error.\n";

namespace {

// The reading position the helpers share: i is the next unread word, dec is nonzero while numbers
// are read as decimal, and ops is the caller's list, which the parser only borrows.
struct parser {
  std::vector<std::string> words;
  size_t i = 0;
  int dec = 0;
  std::vector<bop>* ops = nullptr;
};

// Returns -1 whatever it reports, so a caller can fail with "return bad(...)". The value is cut at
// 400 characters so that a long one still leaves room in text for the reason.
int bad(const char* opt, const char* value, const char* what) {
  char text[600];
  if (value)
    std::snprintf(text, sizeof text, "%s '%.400s': %s", opt, value, what);
  else
    std::snprintf(text, sizeof text, "%s: %s", opt, what);
  message(MSG_ERROR, text);
  return -1;
}

// The text of a number list with any 0x prefixes taken off (hex only), or
// "" when it holds anything but numbers, signs and n-1 commas: the checks
// read up to the first character that is not a digit, and a script's typo
// must not pass as a shorter number.
std::string numbers(const char* s, int dec, int n) {
  std::string out;
  int fields = 1;
  const char* p = s;
  // Each pass reads one field: sign, prefix, digits, then a comma or the end. In hex with n = 3,
  // "0x100,10,0xFF" comes out as "100,10,FF", while "1,,2" is refused at its empty field.
  for (;;) {
    if (*p == '+' || *p == '-') out += *p++;
    // The sign has been copied already, so "-0x10" becomes "-10". In decimal the prefix is not
    // skipped: the x ends the digit loop after the 0 and the whole text is refused.
    if (!dec && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    int digits = 0;
    while (dec ? std::isdigit((unsigned char)*p) : std::isxdigit((unsigned char)*p)) {
      out += *p++;
      digits++;
    }
    if (!digits) return "";
    if (*p == 0) break;
    // Refuses stray characters and a comma after the nth field; too few fields are caught by the
    // final return.
    if (*p != ',' || fields == n) return "";
    out += *p++;
    fields++;
  }
  return fields == n ? out : "";
}

// Takes the next word as it stands, even when it begins with a dash, which is what lets --offset
// take -10. The pointer is into ps.words, so that vector must not change while the value is in
// use; batch_parse fills it completely before the first call.
const char* value(parser& ps, const char* opt) {
  if (ps.i >= ps.words.size()) {
    bad(opt, nullptr, "a value must follow");
    return nullptr;
  }
  return ps.words[ps.i++].c_str();
}

// The index in names is the type code itself, so the order of the list must match the FV_IO_
// values. Index 0 is a real type, which is why failure is -1 and not 0.
int16_t typenamed(const char* s) {
  static const char* const names[] = {"ram", "binary", "intel", "motorola", "tek", "straight"};
  for (int k = 0; k < 6; k++)
    if (!strcasecmp(s, names[k])) return static_cast<int16_t>(k);
  return -1;
}

// Codes start at 1 for "all", the default in bop, so "1/4" at index 3 gives 4 and 0 is free to
// mean an unknown name.
int16_t positionsof(const char* s) {
  static const char* const names[] = {"all", "1/2", "2/2", "1/4", "2/4", "3/4", "4/4"};
  for (int k = 0; k < 7; k++)
    if (!strcasecmp(s, names[k])) return static_cast<int16_t>(k + 1);
  return 0;
}

// A value through its check: the message of the field when refused.
int checked(const char* opt, const char* text, const char* verdict) {
  return verdict ? bad(opt, text, verdict) : 0;
}

// Splits ADDR,COUNT or ADDR,COUNT,BYTE and stores the fields in b. n must be 2 or 3, as f has
// three places; with 2, b->byte keeps its default.
int addrcount(const char* opt, const char* text, int dec, int n, bop* b) {
  std::string t = numbers(text, dec, n);
  std::string f[3];
  size_t at = 0;
  for (int k = 0; k < n && !t.empty(); k++) {
    // For "100,10,FF" the commas are found at 3 and 6, giving "100", "10" and "FF"; the last field
    // has no comma and runs to the end of the text.
    size_t comma = t.find(',', at);
    f[k] = t.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    at = comma == std::string::npos ? t.size() : comma + 1;
  }
  // An unreadable field gets the message of the first field that fails.
  if (checked(opt, text, val_address(f[0].c_str(), dec, &b->addr, 1))) return -1;
  if (checked(opt, text, val_count(f[1].c_str(), dec, &b->count, 1))) return -1;
  if (n == 3 && checked(opt, text, val_byte(f[2].c_str(), dec, &b->byte, 1))) return -1;
  return 0;
}

// A start address: any 32-bit address, in the radix, no sign.
int startaddr(const char* opt, const char* text, int dec, bop* b) {
  const std::string t = numbers(text, dec, 1);
  int64_t v = -1;
  // The value is read into 64 bits so that the limit can be tested before narrowing: FFFFFFFF is
  // accepted and 100000000 is refused, not wrapped to 0. The sign tests are needed because numbers
  // lets signs through.
  if (t.empty() || t[0] == '-' || t[0] == '+' || rdwide(t.c_str(), dec, &v) != 1 || v < 0 ||
      v > INT64_C(0xFFFFFFFF))
    return bad(opt, text, "Failed to recognize input as a valid address");
  b->entry = static_cast<uint32_t>(v);
  return 0;
}

// An option of the operation b; 1 when opt is none of its options.
int option(parser& ps, const char* opt, bop* b) {
  // b is null until the first operation has been read; then no branch below matches and the result
  // is 1.
  const bool xfer = b && (b->kind == BOP_LOAD || b->kind == BOP_SAVE);
  const bool sum = b && b->kind == BOP_CHECKSUM;
  const char* v = nullptr;
  if (xfer && !strcmp(opt, "--type")) {
    if (!(v = value(ps, opt))) return -1;
    b->type = typenamed(v);
    if (b->type < 0) return bad(opt, v, "not one of binary, intel, motorola, tek, straight, ram");
    b->has_type = 1;
  } else if (xfer && !strcmp(opt, "--offset")) {
    if (!(v = value(ps, opt))) return -1;
    if (checked(opt, v, val_offset(numbers(v, ps.dec, 1).c_str(), ps.dec, &b->offset, 1))) return -1;
    // Kept as typed, because a save can still refuse the offset when it runs and then quotes this
    // text.
    b->offset_text = v;
  } else if (xfer && !strcmp(opt, "--range")) {
    if (!(v = value(ps, opt))) return -1;
    // Only the limit known at this point. The range is checked against the type and offset when
    // the operation runs, since --type and --offset may come after --range.
    const int32_t cap = b->kind == BOP_LOAD ? INT32_MAX : FV_TOP;
    if (checked(opt, v, val_range(numbers(v, ps.dec, 2).c_str(), ps.dec, cap, &b->lo, &b->hi, 1)))
      return -1;
    b->has_range = 1;
    b->range_text = v;
  } else if (xfer && !strcmp(opt, "--positions")) {
    if (!(v = value(ps, opt))) return -1;
    b->positions = positionsof(v);
    if (!b->positions) return bad(opt, v, "not one of all, 1/2, 2/2, 1/4, 2/4, 3/4, 4/4");
  } else if (b && b->kind == BOP_SAVE && !strcmp(opt, "--ff")) {
    b->ff = 1;
  } else if (b && b->kind == BOP_SAVE && !strcmp(opt, "--backup")) {
    b->backup = 1;
  } else if (sum && !strcmp(opt, "--force")) {
    if (!(v = value(ps, opt))) return -1;
    // Radix 0 instead of ps.dec: --force and --at are hex even after --decimal, like the range of
    // their checksum.
    if (checked(opt, v, val_byte(numbers(v, 0, 1).c_str(), 0, &b->byte, 1))) return -1;
    b->has_force = 1;
  } else if (sum && !strcmp(opt, "--at")) {
    if (!(v = value(ps, opt))) return -1;
    if (checked(opt, v, val_address(numbers(v, 0, 1).c_str(), 0, &b->addr, 1))) return -1;
    b->has_at = 1;
  } else {
    return 1;
  }
  return 0;
}

// An operation and its argument; 1 when opt is no operation.
int operation(parser& ps, const char* opt) {
  static const struct { const char* name; int kind; } OPS[] = {
      {"--load", BOP_LOAD},     {"--save", BOP_SAVE},     {"--fill", BOP_FILL},
      {"--insert", BOP_INSERT}, {"--delete", BOP_DELETE}, {"--checksum", BOP_CHECKSUM},
      {"--entry", BOP_ENTRY}};
  int kind = 0;
  for (const auto& o : OPS)
    if (!strcmp(opt, o.name)) kind = o.kind;
  if (!kind) return 1;
  const char* v = value(ps, opt);
  if (!v) return -1;
  bop b;
  b.kind = kind;
  // The radix is stored with the operation because --decimal may switch it again before the
  // operations run, and the wording of edit's errors depends on it.
  b.dec = ps.dec;
  b.what = std::string(opt) + " '" + v + "'";
  switch (kind) {
    case BOP_LOAD:
    case BOP_SAVE:
      b.file = v;
      break;
    case BOP_FILL:
    case BOP_INSERT:
      if (addrcount(opt, v, ps.dec, 3, &b)) return -1;
      break;
    case BOP_DELETE:
      if (addrcount(opt, v, ps.dec, 2, &b)) return -1;
      break;
    case BOP_ENTRY:
      // has_entry stays 0 here, which makes batch_run drop the start address it holds, including
      // one read by an earlier load.
      if (!strcasecmp(v, "none")) break;
      if (startaddr(opt, v, ps.dec, &b)) return -1;
      b.has_entry = 1;
      break;
    default:
      // The checksum's numbers are hex whatever the radix, as in its form.
      if (checked(opt, v, val_range(numbers(v, 0, 2).c_str(), 0, FV_TOP, &b.lo, &b.hi, 1)))
        return -1;
      break;
  }
  // Appended only after its argument has passed, so the options that follow attach to a complete
  // record.
  ps.ops->push_back(b);
  return 0;
}

}  // namespace

bool batch_wanted(int argc, char** argv) {
  // A single dash is not enough: "-x" does not select batch mode.
  return argc > 1 && argv[1][0] == '-' && argv[1][1] == '-';
}

int batch_parse(int argc, char** argv, std::vector<bop>* ops, int* help) {
  parser ps;
  ps.ops = ops;
  *help = 0;
  ops->clear();
  // --name=value reads as --name value.
  for (int k = 1; k < argc; k++) {
    std::string w = argv[k];
    size_t eq = w.find('=');
    // Splits at the first '=' only, so "--load=a=b.bin" names the file "a=b.bin".
    if (w.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      ps.words.push_back(w.substr(0, eq));
      ps.words.push_back(w.substr(eq + 1));
    } else {
      ps.words.push_back(w);
    }
  }
  while (ps.i < ps.words.size()) {
    const std::string opt = ps.words[ps.i++];
    if (opt == "--help") {
      *help = 1;
      // Operations read before --help stay in ops, so the caller must look at help before running
      // them, as batch_main does.
      return 0;
    }
    if (opt == "--decimal") {
      // A toggle that acts on the words after it, options included: in "--load f --decimal
      // --offset 16" the offset is sixteen.
      ps.dec = !ps.dec;
      continue;
    }
    int r = operation(ps, opt.c_str());
    // back() is looked up afresh for each word, because an append may move the records and leave
    // an older pointer dangling.
    if (r == 1) r = option(ps, opt.c_str(), ops->empty() ? nullptr : &ops->back());
    if (r == 1) {
      // A word without a dash is usually a surplus argument, such as the second name in "--load
      // a.hex b.hex".
      if (opt.compare(0, 1, "-") != 0) return bad(opt.c_str(), nullptr, "not an option (see --help)");
      return bad(opt.c_str(), nullptr,
                 ops->empty() ? "unknown option, or one that must follow an operation (see --help)"
                              : "unknown option, or not one of this operation's (see --help)");
    }
    if (r < 0) return -1;
  }
  if (ops->empty()) {
    message(MSG_ERROR, "no operation given (see --help)");
    return -1;
  }
  // A start address set after the last save would be dropped unseen (as
  // would one meant as an option of the save before it).
  bool saves = false;
  // Walks backwards so that saves tells whether a save comes later than k. "--save a --entry 100"
  // meets the entry first and is refused; "--entry 100 --save a" passes.
  for (size_t k = ops->size(); k-- > 0;) {
    if ((*ops)[k].kind == BOP_SAVE) saves = true;
    if ((*ops)[k].kind == BOP_ENTRY && !saves)
      return bad("--entry", nullptr,
                 "no --save follows it (it sets the start address of the saves after it)");
  }
  // Without a place to store it the forcing byte would be dropped unseen.
  for (const bop& b : *ops)
    if (b.has_force && !b.has_at)
      return bad("--force", nullptr, "needs --at ADDR, where the byte that forces the sum is stored");
  return 0;
}
