// Tektronix hex: "/", 16-bit address, count, header sum of the six digits,
// data, data sum of its digits; a count of 0 ends the file.
#include "editor/transfer/rdfmt.h"

namespace {
int digitsum(const char* p, int n) {
  int sum = 0;
  for (int i = 0; i < n; i++) {
    int v = hex_val(p[i]);
    if (v > 0) sum += v;
  }
  return sum;
}
}  // namespace

void rd_tek(const char* s, int n, rdline* out) {
  if (n < 9 || s[0] != '/' || !rdf_digits(s + 1, 8)) return rdf_report(out, RDF_BADREC);
  const uint32_t addr = rdf_field(s + 1, 4);
  const int count = static_cast<int>(rdf_field(s + 5, 2));
  if (count == 0) {
    out->ended = 1;
    return;
  }
  if (n < 11 + 2 * count) return rdf_report(out, RDF_BADREC);
  if ((digitsum(s + 1, 6) & 0xFF) != static_cast<int>(rdf_field(s + 7, 2)))
    rdf_report(out, RDF_BADSUM);
  const char* d = s + 9;
  rdf_bytes(d, count, out->data, out);
  const int sum = digitsum(d, 2 * count) & 0xFF;
  if (rdf_byte(d + 2 * count, out) != sum) rdf_report(out, RDF_BADSUM);
  out->at = addr;
  out->n = count;
}
