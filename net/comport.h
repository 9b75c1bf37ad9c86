// The COM-PORT-OPTION commands (RFC 2217) carried in telnet subnegotiations:
// the client sets the serial line (speed, format, DTR, RTS, break, flow
// control) and the server answers each setting with the value it took
// (the command plus CPO_SERVER) and reports modem and line state.
#pragma once

#include <cstdint>
#include <string>

#include "net/telnet.h"

constexpr uint8_t CPO_SIGNATURE = 0, CPO_BAUDRATE = 1, CPO_DATASIZE = 2, CPO_PARITY = 3,
                  CPO_STOPSIZE = 4, CPO_CONTROL = 5, CPO_LINESTATE = 6, CPO_MODEMSTATE = 7,
                  CPO_FLOW_SUSPEND = 8, CPO_FLOW_RESUME = 9, CPO_LINESTATE_MASK = 10,
                  CPO_MODEMSTATE_MASK = 11, CPO_PURGE = 12;
constexpr uint8_t CPO_SERVER = 100;  // added to the command in the server's messages

// SET-PARITY and SET-STOPSIZE values (0 asks for the present one).
constexpr uint8_t CPO_PAR_NONE = 1, CPO_PAR_ODD = 2, CPO_PAR_EVEN = 3, CPO_PAR_MARK = 4,
                  CPO_PAR_SPACE = 5;
constexpr uint8_t CPO_STOP_1 = 1, CPO_STOP_2 = 2, CPO_STOP_15 = 3;
// SET-CONTROL values.
constexpr uint8_t CPO_CTL_FLOW_ASK = 0, CPO_CTL_FLOW_NONE = 1, CPO_CTL_FLOW_XONXOFF = 2,
                  CPO_CTL_FLOW_HW = 3, CPO_CTL_BREAK_ASK = 4, CPO_CTL_BREAK_ON = 5,
                  CPO_CTL_BREAK_OFF = 6, CPO_CTL_DTR_ASK = 7, CPO_CTL_DTR_ON = 8,
                  CPO_CTL_DTR_OFF = 9, CPO_CTL_RTS_ASK = 10, CPO_CTL_RTS_ON = 11,
                  CPO_CTL_RTS_OFF = 12, CPO_CTL_INFLOW_ASK = 13, CPO_CTL_INFLOW_NONE = 14;
// NOTIFY-MODEMSTATE bits (as the 8250's modem status register).
constexpr uint8_t CPO_MS_CTS = 0x10, CPO_MS_DSR = 0x20, CPO_MS_RI = 0x40, CPO_MS_DCD = 0x80;
// NOTIFY-LINESTATE bits (as the 8250's line status register).
constexpr uint8_t CPO_LS_OVERRUN = 0x02, CPO_LS_PARITY = 0x04, CPO_LS_FRAMING = 0x08,
                  CPO_LS_BREAK = 0x10, CPO_LS_ERRORS = 0x1E;

struct cpo_msg {
  uint8_t cmd = 0;     // CPO_* , plus CPO_SERVER from a server
  uint32_t value = 0;  // the speed, or the one value byte
  std::string text;    // the signature
  bool poll = false;   // a notification without its value: a request for it
};

// A COM-PORT-OPTION subnegotiation taken apart; false when the event is not
// one, names no known command, or has the wrong length for its command.
bool cpo_decode(const tn_event& e, cpo_msg* m);
// Appends the subnegotiation of a command with its value: four bytes for a
// speed, none for the flow-control suspend and resume, else one byte.
void cpo_put(std::string& out, uint8_t cmd, uint32_t value);
void cpo_put_text(std::string& out, uint8_t cmd, const std::string& text);
// A NOTIFY-LINESTATE or NOTIFY-MODEMSTATE without its value: pyserial's
// client sends one to ask for the present state.
void cpo_put_poll(std::string& out, uint8_t cmd);
// The name of a command (without CPO_SERVER), for messages.
const char* cpo_name(uint8_t cmd);
