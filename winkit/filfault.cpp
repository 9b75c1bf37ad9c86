// The file fault switch of the test builds: a call of a kind fails after so
// many that succeed (disk full, short write, failed read, seek, create,
// rename, link, flush), armed by the tests or, for a whole program, by
// ROMPAD_FAULT.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "winkit/kit.h"

namespace {

struct filfault {
  int after = 0;   // successful calls still to let through
  int count = 0;   // failing calls left; -1 forever
  int fired = 0;   // has failed at least once since armed
};
filfault faults[FIL_FAULT_LAST + 1];

}  // namespace

void fil_fault(int kind, int after, int count) {
  if (kind <= FIL_FAULT_NONE || kind > FIL_FAULT_LAST) {
    for (auto& f : faults) f = filfault{};
    return;
  }
  faults[kind] = filfault{after < 0 ? 0 : after, count, 0};
}

namespace {

struct faultname {
  const char* name;
  int kind;
};
const faultname FIL_FAULT_NAMES[] = {
    {"diskfull", FIL_FAULT_DISKFULL}, {"shortwrite", FIL_FAULT_SHORTWRITE},
    {"read", FIL_FAULT_READ},         {"seek", FIL_FAULT_SEEK},
    {"create", FIL_FAULT_CREATE},     {"rename", FIL_FAULT_RENAME},
    {"link", FIL_FAULT_LINK},         {"sync", FIL_FAULT_SYNC},
};

// A whole decimal number from p up to a ':' or ',' or the end; -2 if none.
long long spec_number(const char** p) {
  const char* s = *p;
  bool neg = *s == '-';
  if (neg) s++;
  if (*s < '0' || *s > '9') return -2;
  long long v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s++ - '0');
    if (v > 1000000000) return -2;
  }
  *p = s;
  return neg ? -v : v;
}

}  // namespace

int fil_fault_spec(const char* text) {
  if (!text || !*text) return -1;
  struct item {
    int kind, after, count;
  };
  std::vector<item> items;
  const char* p = text;
  for (;;) {
    int kind = 0;
    for (const faultname& f : FIL_FAULT_NAMES) {
      size_t n = strlen(f.name);
      if (strncmp(p, f.name, n) == 0 && p[n] == ':') {
        kind = f.kind;
        p += n + 1;
        break;
      }
    }
    if (!kind) return -1;
    long long after = spec_number(&p), count = -1;
    if (after < 0) return -1;
    if (*p == ':') {
      p++;
      count = spec_number(&p);
      if (count == 0 || count < -1) return -1;
    }
    items.push_back({kind, (int)after, (int)count});
    if (*p == 0) break;
    if (*p++ != ',') return -1;
  }
  for (const item& i : items) fil_fault(i.kind, i.after, i.count);
  return 0;
}

// For whole programs: ROMPAD_FAULT arms the fault switch at start, so a
// failing disk can be tried from the outside.
static const int fil_fault_from_env = [] {
  const char* v = getenv("ROMPAD_FAULT");
  if (v && *v && fil_fault_spec(v) < 0)
    fprintf(stderr, "ROMPAD_FAULT=\"%s\" not understood; no fault armed.\n", v);
  return 0;
}();

bool fil_faulted(int kind) {
  if (kind <= FIL_FAULT_NONE || kind > FIL_FAULT_LAST) return false;
  filfault& f = faults[kind];
  if (f.count == 0) return false;
  if (f.after > 0) {
    f.after--;
    return false;
  }
  if (f.count > 0) f.count--;
  f.fired = 1;
  return true;
}

bool fil_fault_fired(int kind) {
  return kind > FIL_FAULT_NONE && kind <= FIL_FAULT_LAST && faults[kind].fired;
}
