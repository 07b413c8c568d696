#pragma once
// orvalo-cli as the tests run it: the program built with them, and a fresh
// folder for each test's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

// Runs orvalo-cli with `args` (a shell command line's arguments).
inline TCommandResult RunCli(const std::string& args) {
  return RunCommand(std::string(ORVALO_CLI) + " " + args);
}

// A test with its own empty folder `dir` (ending in '/'), removed after it.
class TCliTest : public ::testing::Test {
 protected:
  std::string dir = MakeTempDir();
  void TearDown() override { std::filesystem::remove_all(dir); }
};
