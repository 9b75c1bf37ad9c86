/*
 * Turns a split setting into its stride and the offset within it; any other value means every
 * byte, from offset 0.
 */
#include "editor/transfer/xfer.h"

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
