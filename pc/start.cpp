// Start and stop of the machine: configuration from the environment
// (KQ_COM1..KQ_COM4, KQ_LPT1), the BIOS data area, the device thread.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "pc/machine.h"

namespace {

constexpr uint16_t PC_COM_BASE[PC_COMS] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int PC_COM_IRQ[PC_COMS] = {4, 3, 11, 12};
constexpr uint8_t PC_MODEL_AT = 0xFC;
constexpr uint8_t PC_MASTER_MASK = 0xB8;  // as the BIOS leaves it: timer, keyboard, cascade, disk

bool registered = false;

// Why a COM port whose variable names a device has no port: that device is
// not there ("PATH: No such file or directory"), or the network address is
// malformed ("rfc2217://host: give HOST:PORT"), told by pc_com_tell.
std::string missing[PC_COMS];

void setup_com(int i, const std::string& path) {
  pcm.com[i].line.com = i;
  std::string why;
  pcm.com[i].present = pc_line_make(pcm.com[i].line, path, &why);
  missing[i] = why;
  struct stat sb;
  if (!pcm.com[i].present && why.empty() && !path.empty() && stat(path.c_str(), &sb) != 0)
    missing[i] = path + ": " + pc_errtext(errno);
}

void poke(uint32_t a, uint16_t v) {
  pcm.mem[a] = uint8_t(v);
  pcm.mem[a + 1] = uint8_t(v >> 8);
}

}  // namespace

// The BIOS data area as the BIOS would leave it for the ports found.
void pc_bios_words() {
  if (pcm.mem.empty()) pcm.mem.assign(0x100000, 0);
  int ports = 0;
  for (int i = 0; i < PC_COMS; i++) {
    poke(0x400 + 2 * i, pcm.com[i].present ? pcm.com[i].base : 0);
    ports += pcm.com[i].present;
  }
  poke(0x408, pcm.lpt.present ? pcm.lpt.base : 0);
  poke(0x410, uint16_t(ports << 9 | (pcm.lpt.present ? 1 << 14 : 0) | 0x0020));
  pcm.mem[0xFFFFE] = PC_MODEL_AT;
}

namespace {

void reset_devices() {
  for (int i = 0; i < PC_COMS; i++) {
    line_close(pcm.com[i]);
    uart_reset(pcm.com[i], PC_COM_BASE[i], PC_COM_IRQ[i]);
  }
  lpt_close();
  pcm.lpt = pc_lpt{};
  pcm.pic[0] = pc_pic{};
  pcm.pic[0].imr = PC_MASTER_MASK;
  pcm.pic[1] = pc_pic{};
  for (auto& v : pcm.vec) v = nullptr;
  pcm.mem.assign(0x100000, 0);
  pcm.paced = true;
  pcm.quantum = PC_QUANTUM_NS;
  pcm.on_time = false;
}

}  // namespace

void pc_start() {
  std::lock_guard<std::mutex> g(pcm.m);
  if (pcm.running) return;
  reset_devices();
  for (int i = 0; i < PC_COMS; i++) {
    std::string name = "KQ_COM" + std::to_string(i + 1);
    const char* v = std::getenv(name.c_str());
    setup_com(i, v ? v : "/dev/ttyS" + std::to_string(i));
  }
  if (const char* p = std::getenv("KQ_LPT1"); p && *p) {
    pcm.lpt.present = true;
    pcm.lpt.path = p;
  }
  pc_bios_words();
  if (!registered) {
    registered = true;
    std::atexit(pc_stop);
  }
  pcm.running = true;
  dev_start();
}

void pc_com_device(int com, const char* path) {
  pc_start();
  if (com < 1 || com > PC_COMS) return;
  std::lock_guard<std::mutex> g(pcm.m);
  pc_uart& u = pcm.com[com - 1];
  line_close(u);
  uart_reset(u, u.base, u.irq);
  setup_com(com - 1, path);
  pc_bios_words();
}

void pc_com_tell(int com) {
  if (com < 1 || com > PC_COMS || missing[com - 1].empty()) return;
  pc_say(missing[com - 1]);
  missing[com - 1].clear();
}

bool pc_devpath(const char* word) {
  if (!std::strncmp(word, "./", 2) || !std::strncmp(word, "../", 3)) return true;
  return word[0] == '/' && std::strchr(word + 1, '/') != nullptr;
}

void pc_stop() {
  {
    std::lock_guard<std::mutex> g(pcm.m);
    if (!pcm.running) return;
  }
  dev_stop();
  std::lock_guard<std::mutex> g(pcm.m);
  pcm.running = false;
  reset_devices();
  pcm.idle_cv.notify_all();
}

