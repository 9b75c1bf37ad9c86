// The settings one load or save works with (xfer_opts, in formvals.h) and
// the arithmetic of the buffer positions.
#pragma once

#include <cstdint>

#include "editor/forms/formvals.h"

int xfer_step(int positions);    // 1 for All, 2 for the halves, 4 for the quarters
int xfer_place(int positions);   // place of the data byte within its group: 0..3
