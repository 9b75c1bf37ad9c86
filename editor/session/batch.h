// Batch mode: loads, edits and saves from the command line, run in order on
// one buffer, with messages on standard error. No screen and no keyboard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum { BOP_LOAD = 1, BOP_SAVE, BOP_FILL, BOP_INSERT, BOP_DELETE, BOP_CHECKSUM, BOP_ENTRY };

// One operation and the options that followed it; numbers already read.
struct bop {
  int kind = 0;
  std::string file;            // load and save
  std::string what;            // the operation as given, for its messages: --fill '0,10,FF'
  std::string offset_text, range_text;  // --offset's and --range's values as given
  int has_type = 0;
  int16_t type = 0;
  int32_t offset = 0;
  int has_range = 0;
  int32_t lo = 0, hi = 0;      // also the checksum's range
  int16_t positions = 1;
  int ff = 0;
  int backup = 0;              // save: keep an existing file as its .BAK
  int32_t addr = 0;            // fill, insert, delete; the checksum's --at
  uint16_t count = 0;
  uint16_t byte = 0xFF;        // fill and insert; the checksum's --force
  int has_entry = 0;           // --entry: 1 sets the start address to entry, 0 drops it
  uint32_t entry = 0;
  int has_force = 0;
  int has_at = 0;
  int dec = 0;                 // the radix its numbers were given in
};

// The command line is for batch mode: its first argument is an option.
bool batch_wanted(int argc, char** argv);
// Reads the options into ops; 0, or -1 after reporting a bad option (help is
// set for --help, and nothing else is read then).
int batch_parse(int argc, char** argv, std::vector<bop>* ops, int* help);
// Runs the operations on the buffer; stops at the first one that reports an
// error. Returns the exit status: 0, or 1 after any error.
int batch_run(const std::vector<bop>& ops);
// The whole of batch mode: parse, run, exit status.
int batch_main(int argc, char** argv);
// The options, for --help.
extern const char* const BATCH_HELP;
