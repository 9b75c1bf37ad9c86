// Motorola S-records: S1, S2, S3 data with 16, 24 and 32-bit addresses; S7,
// S8, S9 start addresses; S0, S5 and S6 carry nothing to store; S4 is no
// record.
#include "editor/transfer/rdfmt.h"

namespace {

// S7, S8, S9: the start address, with 4, 3 or 2 bytes. One that is not as
// the format has it (an end record without an address) is passed over.
void start(const char* s, int n, int type, int count, rdline* out) {
  const int ab = 11 - type;
  if (count != ab + 1 || n < 4 + 2 * count || !rdf_digits(s + 4, 2 * count)) return;
  const uint32_t a = rdf_field(s + 4, 2 * ab);
  uint32_t sum = static_cast<uint32_t>(count);
  for (int i = 0; i <= ab; i++) sum += rdf_field(s + 4 + 2 * i, 2);
  if ((sum & 0xFF) != 0xFF) return;
  out->entry.kind = ENTRY_LINEAR;
  out->entry.value = a;
}

}  // namespace

void rd_motorola(const char* s, int n, rdline* out) {
  if (n < 4 || s[0] != 'S' || s[1] < '0' || s[1] > '9' || !rdf_digits(s + 2, 2))
    return rdf_report(out, RDF_BADREC);
  const int type = s[1] - '0';
  const int count = static_cast<int>(rdf_field(s + 2, 2));
  if (type < 1 || type > 3 || count == 0) {
    if (type == 4) return rdf_report(out, RDF_BADREC);
    if (type >= 7) return start(s, n, type, count, out);
    return;
  }
  const int ab = type + 1;   // address bytes
  if (count < ab + 1 || n < 4 + 2 * count || !rdf_digits(s + 4, 2 * ab))
    return rdf_report(out, RDF_BADREC);
  const uint32_t addr = rdf_field(s + 4, 2 * ab);
  const int ndata = count - ab - 1;
  uint32_t sum = static_cast<uint32_t>(count);
  for (int i = 0; i < ab; i++) sum += rdf_field(s + 4 + 2 * i, 2);
  const char* d = s + 4 + 2 * ab;
  sum += rdf_bytes(d, ndata, out->data, out);
  sum += rdf_byte(d + 2 * ndata, out);
  if ((sum & 0xFF) != 0xFF) rdf_report(out, RDF_BADSUM);
  out->at = addr;
  out->n = ndata;
}
