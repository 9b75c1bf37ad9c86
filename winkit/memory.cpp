// DOS memory: blocks of 16-byte paragraphs and small records, all counted
// against one budget (ROMPAD_MEMORY), so that running out is real.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "winkit/kit.h"

enum { MEM_DEFAULT = 256 * 1024 * 1024, MEM_NOMEM = 8, MEM_ROUNDS = 8 };

struct memblock {
  uint8_t* bytes = nullptr;
  int64_t size = 0;
};

struct memstate {
  std::vector<memblock> blocks;  // segment s is blocks[s - 1]
  std::vector<uint32_t> free_segs;
  int64_t inuse = 0;
  int64_t budget = -1;           // -1: not yet read
  int64_t reserve = 0;           // set aside for windows (mem_setreserve)
  int64_t winuse = 0;            // of inuse, what windows hold
  int64_t configured = -1;
  // The blocks still held at the program's end go back to the heap, as the
  // system takes back a DOS program's memory when it ends.
  ~memstate() {
    for (memblock& b : blocks) free(b.bytes);
  }
};
static memstate ms;

// "256M", "4096", "64k": bytes with an optional k/M/G suffix; -1 if malformed.
int64_t mem_parse_size(const char* text) {
  if (!text || !*text) return -1;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(text, &end, 10);
  if (end == text || errno) return -1;
  int64_t mul = 1;
  switch (*end) {
    case '\0': break;
    case 'k': case 'K': mul = 1024; end++; break;
    case 'm': case 'M': mul = 1024 * 1024; end++; break;
    case 'g': case 'G': mul = 1024LL * 1024 * 1024; end++; break;
    default: return -1;
  }
  if (*end == 'b' || *end == 'B') end++;
  if (*end) return -1;
  if (v > (unsigned long long)(INT64_MAX / mul)) return -1;
  return (int64_t)v * mul;
}

// Blocks come from the heap, and a big image is thousands of them: touched
// page by page, 16 MiB cost some 4000 page faults. So the heap grows in
// large steps, and what it grows by is marked for huge pages before the
// blocks are carved from it, one fault per 2 MiB. Untouched growth costs
// no memory; where huge pages are off this changes nothing.
enum : size_t {
  MEM_GROWTH = 32u << 20,      // the heap grows by at least this much
  MEM_HUGE = 2u << 20,         // a huge page
};

static uintptr_t heap_marked = 0;  // the heap below this is marked
static uintptr_t heap_page = 4096;

static uintptr_t heap_top() {
  const auto top = reinterpret_cast<uintptr_t>(sbrk(0));
  return top == static_cast<uintptr_t>(-1) ? 0 : top;
}

static void heap_init() {
  static bool done = false;
  if (done) return;
  done = true;
  mallopt(M_TOP_PAD, MEM_GROWTH);
  mallopt(M_TRIM_THRESHOLD, 2 * MEM_GROWTH);
  heap_page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  heap_marked = heap_top();
}

// Marks what the heap grew by since the last call.
static void heap_advise() {
  const uintptr_t top = heap_top();
  if (top == 0) return;
  if (top < heap_marked) heap_marked = top;  // the heap was trimmed
  const uintptr_t from = (heap_marked + heap_page - 1) & ~(heap_page - 1);
  if (top >= from + MEM_HUGE) {
    madvise(reinterpret_cast<void*>(from), top - from, MADV_HUGEPAGE);
    heap_marked = top;
  }
}

static int64_t budget() {
  if (ms.configured < 0) {
    int64_t v = mem_parse_size(getenv("ROMPAD_MEMORY"));
    ms.configured = v >= 0 ? v : (int64_t)MEM_DEFAULT;
  }
  if (ms.budget < 0) ms.budget = ms.configured;
  return ms.budget;
}

// A negative value reads ROMPAD_MEMORY again and takes that budget.
void mem_setbudget(int64_t bytes) {
  if (bytes < 0) ms.configured = -1;
  ms.budget = bytes;
  budget();
}

// The part of the windows' reserve that no window holds: nothing else may
// take it. Never more than half the budget, so a small budget still leaves
// the program room of its own.
static int64_t held() {
  const int64_t half = budget() / 2;
  const int64_t reserve = ms.reserve < half ? ms.reserve : half;
  return ms.winuse < reserve ? reserve - ms.winuse : 0;
}

// Room for blocks and records: the budget less what is in use and the
// windows' reserve.
static int64_t room() { return budget() - ms.inuse - held(); }

void mem_setreserve(int64_t bytes) { ms.reserve = bytes > 0 ? bytes : 0; }

int64_t mem_inuse() { return ms.inuse + held(); }

int mem_dosalloc(uint32_t paragraphs, uint32_t* seg, uint32_t* largest) {
  int64_t size = (int64_t)paragraphs * 16;
  int64_t left = room();
  if (left < 0) left = 0;
  uint8_t* p = nullptr;
  if (paragraphs > 0 && size <= left) {
    heap_init();
    p = static_cast<uint8_t*>(malloc((size_t)size));
    heap_advise();
  }
  if (!p) {
    if (seg) *seg = 0xFFFFFFFFu;
    int64_t lp = left / 16;
    if (largest) *largest = lp > 0xFFFFFFFF ? 0xFFFFFFFFu : (uint32_t)lp;
    return MEM_NOMEM;
  }
  uint32_t s;
  if (!ms.free_segs.empty()) {
    s = ms.free_segs.back();
    ms.free_segs.pop_back();
  } else {
    ms.blocks.push_back({});
    s = (uint32_t)ms.blocks.size();
  }
  ms.blocks[s - 1] = memblock{p, size};
  ms.inuse += size;
  if (seg) *seg = s;
  if (largest) *largest = paragraphs;
  return 0;
}

static memblock* block(uint32_t seg) {
  if (seg == 0 || seg > ms.blocks.size()) return nullptr;
  memblock* b = &ms.blocks[seg - 1];
  return b->bytes ? b : nullptr;
}

int mem_dosfree(uint32_t seg) {
  memblock* b = block(seg);
  if (!b) return 9;  // invalid memory block address
  free(b->bytes);
  ms.inuse -= b->size;
  *b = memblock{};
  ms.free_segs.push_back(seg);
  return 0;
}

uint8_t* mem_segptr(uint32_t seg) {
  memblock* b = block(seg);
  return b ? b->bytes : nullptr;
}

void* mem_farptr(void* object) { return object; }

void mem_farcopy(const void* src, void* dst, size_t n) {
  if (n) memmove(dst, src, n);
}

void* mem_alloc(size_t n) {
  if ((int64_t)n > room()) return nullptr;
  void* p = calloc(1, n ? n : 1);
  if (p) ms.inuse += (int64_t)n;
  return p;
}

void mem_free(void* p, size_t n) {
  if (!p) return;
  free(p);
  ms.inuse -= (int64_t)n;
}

// The program's recovery hook; kept across kit_reset, as the program
// registers it once.
static int (*recover_fn)(int round) = nullptr;

void mem_setrecover(int (*fn)(int round)) { recover_fn = fn; }

// A window may take the reserve kept for windows, then what is left.
static void* winalloc(size_t n) {
  const int64_t from_reserve = (int64_t)n < held() ? (int64_t)n : held();
  if ((int64_t)n - from_reserve > room()) return nullptr;
  void* p = calloc(1, n ? n : 1);
  if (!p) return nullptr;
  ms.inuse += (int64_t)n;
  ms.winuse += (int64_t)n;
  return p;
}

void* mem_winalloc(size_t n) {
  void* p = winalloc(n);
  // A few rounds at most, so a hook that always claims success cannot hold
  // the program.
  for (int round = 1; !p && round <= MEM_ROUNDS && recover_fn && recover_fn(round); round++)
    p = winalloc(n);
  return p;
}

void mem_winfree(void* p, size_t n) {
  if (!p) return;
  ms.winuse -= (int64_t)n;
  mem_free(p, n);
}
