// Runs ROMPAD in-process under the headless presenter.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "editor/session/session.h"
#include "winkit/headless.h"
#include "winkit/winkit.h"

// The sessions of a test program keep their recovery records (and look for
// those of sessions that ended abnormally) in a private folder of its own,
// never the user's: TMPDIR set once, the folder removed at the end.
inline void testtmp() {
  static std::string dir;
  if (!dir.empty()) return;
  char tmpl[] = "/tmp/rompad-tmpdir-XXXXXX";
  if (!mkdtemp(tmpl)) return;
  dir = tmpl;
  setenv("TMPDIR", tmpl, 1);
  static struct cleanup {
    ~cleanup() {
      std::string cmd = "rm -rf '" + dir + "'";
      if (std::system(cmd.c_str()) != 0) return;
    }
  } c;
}

// How a run ended: -1 when the key script ran out, else the exit status.
inline int finish(void (*body)()) {
  try {
    body();
  } catch (const hl_keys_exhausted&) {
    return -1;
  } catch (const kit_exit_signal& e) {
    return e.status;
  }
  return -2;
}

// A fresh ROMPAD on an empty buffer that has taken the keys.
inline int start(const std::vector<int>& keys, bool mono = false) {
  testtmp();
  hl_begin();
  if (mono) hl_mono();
  session_reset();
  hl_keys(keys);
  return finish([] {
    static char name[] = "rompad";
    static char* argv[] = {name, nullptr};
    rompad_main(1, argv);
  });
}

// ROMPAD started on one file (its load form comes first) that has taken
// the keys.
inline int start_on(const char* file, const std::vector<int>& keys) {
  testtmp();
  hl_begin();
  session_reset();
  hl_keys(keys);
  static std::string arg;
  arg = file;
  return finish([] {
    static char name[] = "rompad";
    static char* argv[] = {name, arg.data(), nullptr};
    rompad_main(2, argv);
  });
}

// More keys for a running session.
inline int more(const std::vector<int>& keys) {
  hl_keys(keys);
  return finish([] { keyloop(); });
}

inline std::vector<int> typed(const std::string& s) { return std::vector<int>(s.begin(), s.end()); }

inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::vector<int> times(int n, int key) { return std::vector<int>((size_t)n, key); }

inline uint8_t byteat(int32_t a) {
  posdat(a);
  return (uint8_t)getdat();
}

// Trailing blanks cut off.
inline std::string trimmed(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// A test that works in a directory of its own (saved files, rom-pad.CKP).
class tmpdir_test : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rompad-session-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(getcwd(old, sizeof old), old);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // A private folder for spill files goes in here too.
    const char* t = getenv("TMPDIR");
    hadtmp = t != nullptr;
    oldtmp = t ? t : "";
    setenv("TMPDIR", dir.c_str(), 1);
  }
  void TearDown() override {
    if (hadtmp) setenv("TMPDIR", oldtmp.c_str(), 1);
    else unsetenv("TMPDIR");
    ASSERT_EQ(chdir(old), 0);
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string dir;
  char old[4096];
  bool hadtmp = false;
  std::string oldtmp;
};
