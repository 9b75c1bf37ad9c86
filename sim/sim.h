// kq9sim: a stand-in for the KQ-9 device programmer on a pseudo-terminal
// or a serial device. The link moves bytes at the line's pace with XON/XOFF;
// a conversation decides what the device answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A conversation: the device's side of one protocol. The link calls reset
// when it starts and byte for every byte from the PC (XON and XOFF are the
// link's own and never reach it); idle, when set, after quiet periods;
// connect, when set, when a new PC connects (the far end opened again).
struct sim_conv {
  const char* name;
  void (*reset)();
  void (*byte)(uint8_t b);
  void (*idle)(int64_t quiet_ms);
  void (*connect)() = nullptr;
};

struct sim_opts {
  std::string link;            // symbolic link to the pseudo-terminal's far end
  std::string device;          // --device: a serial device instead
  std::string log;             // --log: transcript of both directions
  uint32_t baud = 38400;       // --baud: pace when the line does not say
  uint32_t size = 0x10000;     // --size: device memory in bytes
  bool bell = false;           // --bell: a BEL in the sign-on line
  bool silent = false;         // --silent: never answer
  bool ignore_xoff = false;    // --ignore-xoff: keep sending after XOFF
  std::string listen;          // --listen / --rfc2217: serve [HOST:]PORT instead
  bool rfc2217 = false;        // --rfc2217: telnet with COM-PORT-OPTION, else raw
  uint32_t unplug_ms = 0;      // --unplug-after: pull the cable this long into a connection
  const sim_conv* conv = nullptr;
};

extern sim_opts sim;

// Options (options.cpp): 0 to run, 1 after --help, -1 after an error
// (the message is in *err).
int sim_parse(int argc, char** argv, sim_opts* o, std::string* err);
std::string sim_usage();

// The link (link.cpp).
int sim_open(std::string* err);   // 0, or -1 with a message
void sim_close();
int sim_run();                    // until a signal stops it; the exit status
void sim_send(const std::string& bytes);
void sim_send_download(const std::string& bytes);  // a download: Ctrl-C may drop it
size_t sim_drop_download();       // forgets the download not yet sent; its length
void sim_forget_output();         // a new connection: nothing stale goes out
std::string sim_take_output();    // what waits to go out, taken (tests)
uint32_t sim_line_baud();
// The link's pieces for a line of another kind (a network client):
int64_t sim_now_ns();              // the monotonic clock
void sim_catch_stop();             // SIGINT, SIGTERM, SIGHUP end the run; SIGPIPE ignored
bool sim_stopping();               // one of them came
int64_t sim_pump(int64_t now_ns);  // sends what is due; the time of the next send, or 0
void sim_set_writer(long (*put)(const char* p, size_t n));  // how pump sends (<= 0: full)
void sim_out_room();              // the writer has room again
void sim_input(const char* p, size_t n);  // bytes from the PC
int64_t sim_quiet_ms();           // since the last byte from the PC
void sim_note(const std::string& text);   // a line of its own in the transcript

// Serving the line over the network (serve.cpp): --listen and --rfc2217.
int serve_open(std::string* err);  // the listening socket; 0, or -1 with a message
void serve_close();
int serve_run();                   // one client after another, until a signal stops it

// Device memory (memory.cpp).
struct sim_memory {
  std::vector<uint8_t> bytes;     // 0xFF where nothing was written
  uint32_t top = 0;               // one past the highest address written
};
extern sim_memory simmem;
void mem_reset(uint32_t size);
bool mem_put(uint32_t addr, uint8_t b);   // false: outside the device

// Upload reader (hexin.cpp): one line of any of the accepted forms.
struct sim_upload {
  uint32_t next = 0;       // address of the next plain hex byte
  uint32_t base = 0;       // Intel extended address
  uint32_t bytes = 0, records = 0, bad = 0, outside = 0;
  uint32_t lo = UINT32_MAX, hi = 0;
  bool ended = false;      // an end record was seen
};
void up_line(sim_upload* u, const std::string& line);
// How much of an upload line still being received can be read already (with
// up_line), so that a line of any length is read piece by piece: its whole
// records, or the digit pairs of a plain line. *rest_bad: what follows them
// cannot go on the line; it counts as one bad record and the rest is dropped.
size_t up_ready(const std::string& s, bool* rest_bad);

// Download writer (hexout.cpp): the text of a range in one form, ended by
// Ctrl-D; "" with *err set when the form cannot carry the range.
std::string down_text(char form, uint32_t from, uint32_t to, std::string* err);

// The KQ 2.05a conversation (conv.cpp).
extern const sim_conv SIM_CONV_205;
