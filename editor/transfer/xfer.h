// The settings one load or save works with (xfer_opts, in formvals.h) and
// the arithmetic of the buffer positions (place_step, place_of), which the
// buffer's placement of loads and the writer share.
#pragma once

#include <cstdint>

#include "editor/buffer/place.h"
#include "editor/forms/formvals.h"
