#include "editor/transfer/xfer.h"

#include "editor/forms/formvals.h"

int xfer_step(int positions) {
  if (positions == POS_1OF2 || positions == POS_2OF2) return 2;
  if (positions >= POS_1OF4 && positions <= POS_4OF4) return 4;
  return 1;
}

int xfer_place(int positions) {
  switch (positions) {
    case POS_2OF2: return 1;
    case POS_2OF4: return 1;
    case POS_3OF4: return 2;
    case POS_4OF4: return 3;
    default: return 0;
  }
}

xfer_opts xfer_fromform() {
  xfer_opts o;
  o.io_type = fv.io_type;
  o.positions = fv.positions;
  o.offset = fv.offset;
  o.range_lo = fv.range_lo;
  o.range_hi = fv.range_hi;
  o.write_ff = fv.write_ff;
  return o;
}
