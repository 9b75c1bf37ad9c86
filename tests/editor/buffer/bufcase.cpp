/*
 * Gives each buffer test a fresh store in its own temporary directory, plus helpers that reach the
 * store by address. SetUp routes the store's messages through recordmsg into msglog, which logged
 * searches; TearDown puts back the directory and TMPDIR that SetUp saved. Since put, get and
 * kindat go through posdat, even a plain look moves the store's current position.
 */
#include "bufcase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "editor/buffer/spill.h"
#include "editor/view/report.h"
#include "winkit/headless.h"
#include "winkit/winkit.h"

std::vector<msgrec> msglog;

// The store's messages reach the sink; the tests record them in order and
// pass them on to the message line.
static void recordmsg(int level, const char* text) {
  msglog.push_back({level, text ? text : ""});
  msgline(level, text);
}

// One greedy pass: {A, B} against A, X, B brings i to 2 and succeeds. A text listed twice needs
// two records; an empty list gives true.
bool logged(const std::vector<std::string>& texts) {
  size_t i = 0;
  for (const auto& m : msglog)
    if (i < texts.size() && m.text == texts[i]) ++i;
  return i == texts.size();
}

bool haslog(const std::string& text) { return logged({text}); }

void BufCase::SetUp() {
  hl_begin();
  edstate_reset();
  snk.message = recordmsg;
  store_reset();
  // Cleared after the reset, so that its messages do not count for the test.
  msglog.clear();
  old = std::filesystem::current_path();
  char tmpl[] = "/tmp/bufcaseXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir = tmpl;
  ASSERT_EQ(chdir(tmpl), 0);
  // The private folder for spill files goes in here too.
  const char* t = std::getenv("TMPDIR");
  oldtmp = t ? t : "";
  // An unset TMPDIR and an empty one both leave oldtmp empty; this flag tells them apart.
  hadtmp = t != nullptr;
  setenv("TMPDIR", tmpl, 1);
  initdat();
}

void BufCase::TearDown() {
  if (HasFailure())
    for (const auto& m : msglog) std::printf("  message %d \"%s\"\n", m.level, m.text.c_str());
  fil_fault(FIL_FAULT_NONE, 0, 0);
  mem_setbudget(-1);
  store_reset();
  if (hadtmp) setenv("TMPDIR", oldtmp.c_str(), 1);
  else unsetenv("TMPDIR");
  ASSERT_EQ(chdir(old.c_str()), 0);
  std::filesystem::remove_all(dir);
}

void put(int32_t a, uint8_t b) {
  posdat(a);
  putdat(b);
}

uint16_t get(int32_t a) {
  posdat(a);
  return getdat();
}

std::vector<uint8_t> read(int32_t a, int n) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  int got = fillbuf(a, v.data(), static_cast<int16_t>(n));
  v.resize(static_cast<size_t>(got));
  return v;
}

void putrange(int32_t a, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) put(a + static_cast<int32_t>(i), bytes[i]);
}

// The current segment may lie anywhere in the list, so the walk goes back to the head before
// counting.
int segcount() {
  const segment* s = store.cur;
  if (!s) return 0;
  while (s->prev) s = s->prev;
  int n = 0;
  for (; s; s = s->next) ++n;
  return n;
}

int kindat(int32_t a) {
  posdat(a);
  if (store.cur_off >= store.cur->length) return SEG_UNSET;
  return store.cur->kind;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

int64_t filesize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}
