// Unit tests on the core share the library's globals; every test starts from the state at load.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ResetGlobals.h"

class GlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetGlobals(); }
  void TearDown() override { resetGlobals(); }
};

// The text of a failed contract check after the program name: "file:line: function: Assertion `cond' failed."
std::string diagnostic(const std::string& file, unsigned line, const std::string& function,
                       const std::string& condition);
