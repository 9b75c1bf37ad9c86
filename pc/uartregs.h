// The 8250/16450 UART's registers (offsets from the port's base address)
// and their bits, as a driver programs them.
#pragma once

#include <cstdint>

enum : uint16_t {
  UART_RBR = 0,  // receive buffer (read), DLAB 0
  UART_THR = 0,  // transmit holding (write), DLAB 0
  UART_DLL = 0,  // divisor latch low, DLAB 1
  UART_IER = 1,  // interrupt enable, DLAB 0
  UART_DLM = 1,  // divisor latch high, DLAB 1
  UART_IIR = 2,  // interrupt identification (read)
  UART_LCR = 3,  // line control
  UART_MCR = 4,  // modem control
  UART_LSR = 5,  // line status
  UART_MSR = 6,  // modem status
  UART_SCR = 7,  // scratch
};

// Interrupt enable.
constexpr uint8_t UART_IER_RDA = 0x01, UART_IER_THRE = 0x02, UART_IER_RLS = 0x04,
                  UART_IER_MS = 0x08;
// Interrupt identification: the cause of highest priority.
constexpr uint8_t UART_IIR_MS = 0x00, UART_IIR_NONE = 0x01, UART_IIR_THRE = 0x02,
                  UART_IIR_RDA = 0x04, UART_IIR_RLS = 0x06;
// Line control.
constexpr uint8_t UART_LCR_SIZE = 0x03, UART_LCR_STOP2 = 0x04, UART_LCR_PARITY = 0x08,
                  UART_LCR_EVEN = 0x10, UART_LCR_STICK = 0x20, UART_LCR_BREAK = 0x40,
                  UART_LCR_DLAB = 0x80;
// Modem control.
constexpr uint8_t UART_MCR_DTR = 0x01, UART_MCR_RTS = 0x02, UART_MCR_OUT1 = 0x04,
                  UART_MCR_OUT2 = 0x08, UART_MCR_LOOP = 0x10;
// Line status.
constexpr uint8_t UART_LSR_DR = 0x01, UART_LSR_OE = 0x02, UART_LSR_PE = 0x04,
                  UART_LSR_FE = 0x08, UART_LSR_BI = 0x10, UART_LSR_THRE = 0x20,
                  UART_LSR_TEMT = 0x40;
constexpr uint8_t UART_LSR_ERRS = UART_LSR_OE | UART_LSR_PE | UART_LSR_FE | UART_LSR_BI;
// Modem status: changes in the low half, the lines in the high half.
constexpr uint8_t UART_MSR_DCTS = 0x01, UART_MSR_DDSR = 0x02, UART_MSR_TERI = 0x04,
                  UART_MSR_DDCD = 0x08, UART_MSR_CTS = 0x10, UART_MSR_DSR = 0x20,
                  UART_MSR_RI = 0x40, UART_MSR_DCD = 0x80;
// The divisor latch counts down from 115200 Hz.
constexpr uint32_t UART_CLOCK = 115200;

// Faults of a UART that a test can give it (pc_double_fault): its divisor
// latch low byte does not read back bit 0, or its identification register
// shows bits 6 and 7 (as a 16550 with its FIFO on).
enum { PC_FAULT_NONE = 0, PC_FAULT_LATCH = 1, PC_FAULT_IIR = 2 };
