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

uint16_t word_at(uint32_t a) { return uint16_t(pcm.mem[a] | pcm.mem[(a + 1) & (PC_MEM - 1)] << 8); }

// A COM port's word in the BIOS data area is looked at (n bytes from a): the
// port's device is opened then, as at its first register access, and one
// that cannot be opened (busy, no serial line, a refused connection) is a
// port the BIOS never found: its word reads 0 and the equipment word counts
// one port less. A word the program has changed is left alone.
void bios_look(uint32_t a, uint32_t n) {
  for (int i = 0; i < PC_COMS; i++) {
    uint32_t w = 0x400 + 2 * uint32_t(i);
    pc_uart& u = pcm.com[i];
    if (a >= w + 2 || w >= a + n || !u.present || word_at(w) != u.base) continue;
    line_touch(u);
    if (u.present) continue;
    pcm.mem[w] = pcm.mem[w + 1] = 0;
    uint16_t eq = word_at(0x410), ports = (eq >> 9) & 7;
    if (ports) eq = uint16_t((eq & ~0x0E00) | (ports - 1) << 9);
    pcm.mem[0x410] = uint8_t(eq);
    pcm.mem[0x411] = uint8_t(eq >> 8);
  }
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

void pc_rx_watch(uint16_t base, int n) {
  std::lock_guard<std::mutex> g(pcm.m);
  int reg;
  pc_uart* u = uart_at(base, &reg);
  if (!u || reg != 0) return;
  u->rx_watch = n > 0 ? n : 0;
  // A device thread asleep past the byte's earliest time is woken to look.
  if (std::this_thread::get_id() == pcm.dev_id) return;
  int64_t t = uart_watch_at(*u, pc_host_ns());
  if (t && pcm.sleep_until > t) pc_kick();
}

namespace {
// With pcm.m held: the UART at base with its line open, or null.
pc_uart* uart_base(uint16_t base) {
  int reg;
  pc_uart* u = uart_at(base, &reg);
  if (!u || reg != 0) return nullptr;
  line_touch(*u);
  if (!u->present) return nullptr;
  uart_catchup(*u);
  return u;
}
}  // namespace

int pc_tx_wait(uint16_t base, int64_t ms) {
  int64_t until = 0;
  {
    std::lock_guard<std::mutex> g(pcm.m);
    pc_uart* u = pcm.running ? uart_base(base) : nullptr;
    if (u && (u->lsr & UART_LSR_THRE)) return 1;
    if (u) {
      u->tx_follow = true;
      line_flush(*u);  // the batch so far goes out
      // The register empties when the byte in the shift register has gone;
      // a quantum later the next batch can go.
      until = u->tx_done + pcm.quantum;
    }
  }
  int64_t left = until ? (until - pc_host_ns() + PC_NS_MS - 1) / PC_NS_MS : ms;
  if (left > ms) left = ms;
  if (left > 0) {
    if (dos_clock_put_in()) pc_sleep_ms(left);  // a test's clock: its own wait
    else pc_wait_news(left);
  }
  std::lock_guard<std::mutex> g(pcm.m);
  pc_uart* u = pcm.running ? uart_base(base) : nullptr;
  return u && (u->lsr & UART_LSR_THRE) ? 1 : 0;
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
  uint32_t a = linear(seg, off);
  bios_look(a, 1);
  return pcm.mem[a];
}

uint16_t pc_peekw(uint16_t seg, uint16_t off) {
  std::lock_guard<std::mutex> g(pcm.m);
  mem_ready();
  uint32_t a = linear(seg, off);
  bios_look(a, 2);
  return word_at(a);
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
