// A conversation of the simulator driven in-process: each test starts with
// the default options, the conversation reset and no output waiting.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "sim/sim.h"

template <const sim_conv& C>
struct ConvOf : ::testing::Test {
  void SetUp() override {
    sim = sim_opts{};
    sim.conv = &C;
    sim_take_output();
    C.reset();
  }
  // Types the bytes and gives what the device answered.
  static std::string type(const std::string& s) {
    for (unsigned char c : s) C.byte(c);
    return sim_take_output();
  }
};
