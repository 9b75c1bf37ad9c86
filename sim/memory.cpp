// The device's memory: erased (0xFF) until an upload writes it.
#include "sim/sim.h"

sim_memory simmem;

void mem_reset(uint32_t size) {
  simmem.bytes.assign(size, 0xFF);
  simmem.top = 0;
}

bool mem_put(uint32_t addr, uint8_t b) {
  if (addr >= simmem.bytes.size()) return false;
  simmem.bytes[addr] = b;
  if (addr + 1 > simmem.top) simmem.top = addr + 1;
  return true;
}
