// The program start on Windows: a command line started with a show-window value reaches the new
// program whole, with that value, and a program that is not there is run-time error 53.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/command_line.h"
#include "platform/program_start.h"
#include "platform/run_time_error.h"

namespace platform {
namespace {

// What show_probe wrote, waiting for it to appear (the start does not wait for the program).
std::string ReadWhenThere(const std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "(nothing written)";
}

TEST(StartProgramTest, ShowsMinimizedAndActiveWithTheArgumentsWhole) {
  std::string out = "show_probe_" + std::to_string(GetCurrentProcessId()) + ".txt";
  DeleteFileA(out.c_str());
  // show_probe.exe sits beside this test, where the start looks first.
  startProgram(windowsCommandLine({"show_probe.exe", out, "https://support.example.com/?a=1&b=2",
                                   "账套 检测"}),
               kShowMinimizedActive);
  EXPECT_EQ(ReadWhenThere(out), "1 2\nhttps://support.example.com/?a=1&b=2\n账套 检测\n");
  DeleteFileA(out.c_str());
}

TEST(StartProgramTest, MissingProgramIsFileNotFound) {
  try {
    startProgram("acctcheck-no-such-program.exe https://support.example.com/", kShowMinimizedActive);
    ADD_FAILURE() << "a missing program started";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), kErrFileNotFound);
  }
}

}  // namespace
}  // namespace platform
