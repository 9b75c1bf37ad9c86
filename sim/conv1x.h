// The KQ-9's side of the conversation with KQ 1.05 and 1.19.
#pragma once

#include "sim/sim.h"

extern const sim_conv SIM_CONV_1X;

// How long the line must have been quiet before a lone CR or blank on an
// empty command line counts as a new wake-up, and how long nothing else
// may follow it.
constexpr int64_t X1_WAKE_QUIET_MS = 400;
constexpr int64_t X1_WAKE_ALONE_MS = 150;
// After this long a quiet, a lone CR or blank is a new wake-up whatever the
// command line holds (a half-typed line that an earlier KQ left).
constexpr int64_t X1_RESET_QUIET_MS = 30000;
