/*
 * Gives each transfer test its own temporary working folder and the helpers that move bytes
 * through the shared store. SetUp enters the folder and resets the editor's global state; TearDown
 * closes the input, empties the store and removes the folder. In between, tests fill the store
 * with putimage or loadfile, write it out with savefile and compare what bufimage or bufbytes
 * reads back.
 */
#include "xfer_fixture.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "editor/buffer/place.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/view/report.h"
#include "editor/transfer/instream.h"
#include "editor/transfer/reader.h"
#include "editor/transfer/save.h"
#include "editor/transfer/writer.h"
#include "winkit/headless.h"
#include "winkit/winkit.h"

void XferTest::SetUp() {
  char cwd[4096];
  olddir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/kqxferXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir = tmpl;
  ASSERT_EQ(chdir(dir.c_str()), 0);
  setenv("ROMPAD_RAM", path("pc.ram").c_str(), 1);
  hl_begin();
  edstate_reset();
  fcarry_reset();
  store_reset();
  initdat();
  rd_reset();
}

void XferTest::TearDown() {
  closein();
  store_reset();
  // Leave the folder before deleting it, or the next SetUp's getcwd would fail.
  if (chdir(olddir.c_str()) != 0) ADD_FAILURE() << "chdir back";
  std::string cmd = "rm -rf '" + dir + "'";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
}

std::vector<std::string> XferTest::names(const std::string& sub) const {
  std::vector<std::string> v;
  if (DIR* d = opendir(path(sub).c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') v.push_back(e->d_name);
    closedir(d);
  }
  // readdir gives no fixed order; sorting lets tests compare whole lists.
  std::sort(v.begin(), v.end());
  return v;
}

void diskreadsfull() {
  int h = -1;
  if (fil_create("probe", &h, 0) != 0) ADD_FAILURE() << "probe";
  // Armed only after the create, so that the one-byte write is what meets the fault.
  fil_fault(FIL_FAULT_DISKFULL, 0, 1);
  uint32_t done = 0;
  fil_write(h, "x", 1, &done);
  fil_close(h);
  remove("probe");
}

std::vector<int> bufimage(int32_t addr, int32_t n) {
  std::vector<int> img(static_cast<size_t>(n), -1);
  for (int32_t i = 0; i < n; i++) {
    posdat(addr + i);
    if (store.cur_off < store.cur->length && store.cur->kind != SEG_UNSET)
      img[static_cast<size_t>(i)] = getdat();
  }
  return img;
}

std::vector<uint8_t> bufbytes(int32_t addr, int32_t n) {
  std::vector<uint8_t> v(static_cast<size_t>(n), 0xFF);
  for (int32_t i = 0; i < n; i += 4096) {
    // Chunks of at most 4096 keep the count within fillbuf's int16_t.
    int32_t k = n - i < 4096 ? n - i : 4096;
    fillbuf(addr + i, v.data() + i, static_cast<int16_t>(k));
  }
  return v;
}

xfer_opts loadopts(int type, int positions, int32_t offset, int32_t lo, int32_t hi) {
  xfer_opts o;
  o.io_type = static_cast<int16_t>(type);
  o.positions = static_cast<int16_t>(positions);
  o.offset = offset;
  o.range_lo = lo;
  o.range_hi = hi;
  return o;
}

bool loadfile(const std::string& path, const xfer_opts& o) {
  if (o.io_type != FV_IO_RAM) {
    EXPECT_EQ(in_open(path.c_str(), o.io_type != FV_IO_BINARY), 0);
  }
  bool waited = false;
  store.loading = 1;
  try {
    rd_read(o);
  } catch (const hl_keys_exhausted&) {
    waited = true;
  }
  // Reached after the caught exception too, so a load that stopped at a prompt does not leave the
  // flag set.
  store.loading = 0;
  return waited;
}

int savefile(const std::string& path, const xfer_opts& o) {
  // -2 marks an output that could not be opened; otherwise the result is tran2hex's.
  if (!hexopen_with(o, path.c_str())) return -2;
  int r = tran2hex();
  hexclose();
  return r;
}

std::vector<int> randimage(int32_t size, uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<int> img(static_cast<size_t>(size));
  int32_t i = 0;
  while (i < size) {
    int32_t run = 1 + static_cast<int32_t>(g() % 700);
    bool hole = g() % 4 == 0;
    // Only set bytes draw from the generator, and the last run is cut at size.
    for (int32_t k = 0; k < run && i < size; k++, i++)
      img[static_cast<size_t>(i)] = hole ? -1 : static_cast<int>(g() & 0xFF);
  }
  return img;
}

void putimage(const std::vector<int>& img, int32_t base) {
  // Runs of set bytes go in through the load placement, as a load would.
  store.place = store_place{};
  size_t i = 0;
  while (i < img.size()) {
    if (img[i] < 0) {
      i++;
      continue;
    }
    uint8_t run[4096];
    size_t n = 0;
    // A run ends at a hole or a full array: 5000 set bytes go in as 4096, then 904.
    while (i + n < img.size() && img[i + n] >= 0 && n < sizeof run) {
      run[n] = static_cast<uint8_t>(img[i + n]);
      n++;
    }
    posdat(base + static_cast<int32_t>(i));
    storedat(static_cast<int16_t>(n), run);
    i += n;
  }
  store.modified = 0;
}

std::string screentext() {
  std::string t;
  for (int r = 0; r < SCR_ROWS; r++) t += hl_row(r) + "\n";
  return t;
}

// compare clips to the row's length, so a row shorter than text gives false.
bool rowstarts(int row, const std::string& text) { return hl_row(row).compare(0, text.size(), text) == 0; }
