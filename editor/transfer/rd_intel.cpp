// Intel hex records: data (00), end (01), extended segment (02) and linear
// (04) bases; start addresses (03, 05) carry nothing to store.
#include "editor/transfer/rdfmt.h"

// Decodes one line into out, whose n, nrep and ended the caller clears beforehand; only the base
// in st carries over to later lines. A reported record may still deliver its data or its end.
void rd_intel(const char* s, int n, intel_state* st, rdline* out) {
  if (n < 9 || s[0] != ':' || !rdf_digits(s + 1, 8)) return rdf_report(out, RDF_BADREC);
  const int count = static_cast<int>(rdf_field(s + 1, 2));
  const uint32_t addr = rdf_field(s + 3, 4);
  const int type = static_cast<int>(rdf_field(s + 7, 2));
  // Colon, eight header digits and two checksum digits make 11, so a count of 16 needs 43
  // characters.
  const bool fits = n >= 11 + 2 * count;
  switch (type) {
    case 0: {
      if (count == 0) return;
      if (!fits) return rdf_report(out, RDF_BADREC);
      uint32_t sum = static_cast<uint32_t>(count) + (addr >> 8) + (addr & 0xFF);
      sum += rdf_bytes(s + 9, count, out->data, out);
      sum += rdf_byte(s + 9 + 2 * count, out);
      // Type 0 adds nothing to the sum: 0100000041BE gives 01 + 41 + BE = 100, low byte 0. A
      // mismatch is reported, yet the data is kept.
      if (sum & 0xFF) rdf_report(out, RDF_BADSUM);
      out->at = static_cast<uint32_t>(st->base + addr);
      out->n = count;
      return;
    }
    case 1: {
      if (!fits) return rdf_report(out, RDF_BADREC);
      uint8_t ck = rdf_byte(s + 9 + 2 * count, out);
      // 01 + FF = 100, so FF is the only right checksum here.
      if (count != 0 || addr != 0 || ck != 0xFF) rdf_report(out, RDF_BADSUM);
      out->ended = 1;
      return;
    }
    case 2:
    case 4: {
      if (count != 2 || addr != 0 || !fits) return rdf_report(out, RDF_BADREC);
      uint32_t v = static_cast<uint32_t>(rdf_byte(s + 9, out)) << 8;
      v |= rdf_byte(s + 11, out);
      // Hex 1234 gives base 12340 for type 2, 12340000 for type 4.
      st->base = type == 2 ? v << 4 : v << 16;
      return;
    }
    case 3:
    case 5: {
      // A start address carries nothing to store; one that is not as the
      // format has it is passed over, as before.
      if (count != 4 || addr != 0 || !fits || !rdf_digits(s + 9, 10)) return;
      const uint32_t v = rdf_field(s + 9, 8);
      const uint32_t sum = 4 + static_cast<uint32_t>(type) + (v >> 24) + ((v >> 16) & 0xFF) +
                           ((v >> 8) & 0xFF) + (v & 0xFF) + rdf_field(s + 17, 2);
      if (sum & 0xFF) return;
      out->entry.kind = type == 3 ? ENTRY_SEGMENT : ENTRY_LINEAR;
      out->entry.value = v;
      return;
    }
    default:
      return rdf_report(out, RDF_BADREC);
  }
}
