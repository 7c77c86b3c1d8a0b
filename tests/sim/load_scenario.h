// Loads a scenario into the board of this test process, failing the test
// when the board refuses it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sim/sim_control.h"

inline void Load(const std::string& scenario) {
  std::string error;
  ASSERT_TRUE(sim::LoadScenarioText(scenario, &error)) << error;
}
