// The hex formats' readers, one file each: a pure function from one line to
// what it holds (data at an address, an end, and the reports in order). The
// reader (reader.cpp) handles the file, the placement and the reports.
#pragma once

#include <cstdint>

#include "editor/transfer/xfer.h"
#include "editor/transfer/hexdigits.h"

enum { RDF_BADREC = 1, RDF_BADSUM = 2, RDF_MAXREP = 600 };

struct rdline {
  int64_t at = 0;          // incoming address of data[0] (not yet scaled)
  int n = 0;               // data bytes; 0 none
  int ended = 0;           // an end record
  hex_entry entry;         // a start address record, well-formed, with its checksum right
  int nrep = 0;            // reports, in the order met
  uint8_t rep[RDF_MAXREP]; // RDF_BADREC, RDF_BADSUM
  uint8_t data[256];
};

// Intel carries the extended segment or linear base from line to line.
struct intel_state {
  uint32_t base = 0;
};
void rd_intel(const char* s, int n, intel_state* st, rdline* out);
void rd_motorola(const char* s, int n, rdline* out);
void rd_tek(const char* s, int n, rdline* out);

// Straight hex: digit pairs from the start of the line. A line longer than
// the line limit comes in pieces (cut: more of the line follows); a lone
// digit at a cut waits for its partner, and a non-digit ends the data of the
// whole line. Stores the bytes at out (room for n / 2 + 1); returns their
// number.
struct straight_state {
  int hi = -1;        // lone digit at the end of a cut piece
  bool done = false;  // the current line's data has ended
};
int rd_straight(const char* s, int n, bool cut, straight_state* st, uint8_t* out);

// Shared by the format readers.
inline void rdf_report(rdline* out, int what) {
  if (out->nrep < RDF_MAXREP) out->rep[out->nrep++] = static_cast<uint8_t>(what);
}
inline bool rdf_digits(const char* p, int n) {
  for (int i = 0; i < n; i++)
    if (hex_val(p[i]) < 0) return false;
  return true;
}
// Fields already known to be digits.
inline uint32_t rdf_field(const char* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = v << 4 | static_cast<uint32_t>(hex_val(p[i]));
  return v;
}
// One data byte: a bad digit is reported; a bad high digit counts as 0, and
// with a bad low digit the byte is the high digit's value alone.
inline uint8_t rdf_byte(const char* p, rdline* out) {
  int h = hex_val(p[0]), l = hex_val(p[1]);
  if ((h | l) >= 0) return static_cast<uint8_t>(h << 4 | l);
  if (h < 0) {
    rdf_report(out, RDF_BADREC);
    h = 0;
  }
  if (l < 0) {
    rdf_report(out, RDF_BADREC);
    return static_cast<uint8_t>(h);
  }
  return static_cast<uint8_t>(h << 4 | l);
}

// The n bytes of 2n digits at d, stored at dst as rdf_byte gives them (bad
// digits reported in order); returns their sum.
uint32_t rdf_bytes(const char* d, int n, uint8_t* dst, rdline* out);
