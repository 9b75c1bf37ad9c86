// The I/O port bus, the first megabyte of memory with the BIOS data area,
// and the interrupt vector table.
#include "pc/machine.h"

pc_machine pcm;

namespace {

constexpr uint32_t PC_MEM = 0x100000;

pc_uart* uart_at(uint16_t port, int* reg) {
  for (auto& u : pcm.com)
    if (u.present && port >= u.base && port < u.base + 8) {
      *reg = port - u.base;
      return &u;
    }
  return nullptr;
}

uint32_t linear(uint16_t seg, uint16_t off) { return ((uint32_t(seg) << 4) + off) & (PC_MEM - 1); }

void mem_ready() {
  if (pcm.mem.empty()) pcm.mem.assign(PC_MEM, 0);
}

}  // namespace

uint8_t inb(uint16_t port) {
  std::lock_guard<std::mutex> g(pcm.m);
  int reg;
  if (pc_uart* u = uart_at(port, &reg)) {
    line_touch(*u);
    if (!u->present) return 0xFF;
    uart_catchup(*u);
    return uart_read(*u, reg);
  }
  if (port == 0x20 || port == 0x21) return pic_read(0, port & 1);
  if (port == 0xA0 || port == 0xA1) return pic_read(1, port & 1);
  if (pcm.lpt.present && port >= pcm.lpt.base && port < pcm.lpt.base + 3)
    return lpt_read(port - pcm.lpt.base);
  return 0xFF;  // nothing answers: the bus floats high
}

void outb(uint16_t port, uint8_t value) {
  std::lock_guard<std::mutex> g(pcm.m);
  int reg;
  if (pc_uart* u = uart_at(port, &reg)) {
    line_touch(*u);
    if (!u->present) return;
    uart_catchup(*u);
    uart_write(*u, reg, value);
    return;
  }
  if (port == 0x20 || port == 0x21) return pic_write(0, port & 1, value);
  if (port == 0xA0 || port == 0xA1) return pic_write(1, port & 1, value);
  if (pcm.lpt.present && port >= pcm.lpt.base && port < pcm.lpt.base + 3)
    lpt_write(port - pcm.lpt.base, value);
}

pc_isr pc_getvect(int vector) {
  std::lock_guard<std::mutex> g(pcm.m);
  return vector >= 0 && vector < 256 ? pcm.vec[vector] : nullptr;
}

void pc_setvect(int vector, pc_isr handler) {
  std::lock_guard<std::mutex> g(pcm.m);
  if (vector >= 0 && vector < 256) pcm.vec[vector] = handler;
}

uint8_t pc_peekb(uint16_t seg, uint16_t off) {
  std::lock_guard<std::mutex> g(pcm.m);
  mem_ready();
  return pcm.mem[linear(seg, off)];
}

uint16_t pc_peekw(uint16_t seg, uint16_t off) {
  std::lock_guard<std::mutex> g(pcm.m);
  mem_ready();
  uint32_t a = linear(seg, off);
  return uint16_t(pcm.mem[a] | pcm.mem[(a + 1) & (PC_MEM - 1)] << 8);
}

void pc_pokeb(uint16_t seg, uint16_t off, uint8_t value) {
  std::lock_guard<std::mutex> g(pcm.m);
  mem_ready();
  pcm.mem[linear(seg, off)] = value;
}

void pc_pokew(uint16_t seg, uint16_t off, uint16_t value) {
  std::lock_guard<std::mutex> g(pcm.m);
  mem_ready();
  uint32_t a = linear(seg, off);
  pcm.mem[a] = uint8_t(value);
  pcm.mem[(a + 1) & (PC_MEM - 1)] = uint8_t(value >> 8);
}
