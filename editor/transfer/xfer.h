// The settings one load or save works with, taken from the form values, and
// the arithmetic of the buffer positions.
#pragma once

#include <cstdint>

#include "editor/forms/formvals.h"

enum {
  POS_ALL = 1, POS_1OF2, POS_2OF2, POS_1OF4, POS_2OF4, POS_3OF4, POS_4OF4,
};

struct xfer_opts {
  int16_t io_type = FV_IO_BINARY;
  int16_t positions = POS_ALL;
  int32_t offset = 0;       // load: added to incoming addresses; save: subtracted
  int32_t range_lo = 0;     // inclusive
  int32_t range_hi = FV_TOP;
  int16_t write_ff = 0;     // save: write unset bytes into hex files too
  int16_t merge = 0;        // load: into a buffer being edited (see store_place)
};

int xfer_step(int positions);    // 1 for All, 2 for the halves, 4 for the quarters
int xfer_place(int positions);   // place of the data byte within its group: 0..3
xfer_opts xfer_fromform();       // the settings as the load or save form left them
