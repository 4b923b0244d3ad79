// SPDX-License-Identifier: MIT
// Runs one of ACPICA's tools: a fixed program with fixed arguments, in a
// private directory, with a clean environment and a time limit, its
// standard output and error gathered into one text.  The child dies with
// the program, however that ends; where the caller holds the ending
// signals (held_signals.h), one arriving ends the run at once.
#ifndef QUELBAR_LINKS_TOOL_RUN_H_
#define QUELBAR_LINKS_TOOL_RUN_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

struct tool_result {
  std::string error;         // empty, or why it could not be run
  bool finished = false;     // exited before the time limit
  bool interrupted = false;  // ended, or not started, for a held signal
  int status = -1;           // its exit status, where it exited
  std::string output;        // standard output and error, as written
};

inline constexpr std::chrono::milliseconds default_tool_limit{60000};
inline constexpr std::size_t default_most_output = std::size_t{64} << 20;

struct tool_call {
  std::string program;  // an absolute path
  std::vector<std::string> arguments;
  std::string directory;   // its working directory
  std::string input_file;  // its standard input; empty: /dev/null
  std::chrono::milliseconds limit = default_tool_limit;
  std::size_t most_output = default_most_output;  // bytes kept
};

tool_result run_tool(const tool_call& call);

#endif  // QUELBAR_LINKS_TOOL_RUN_H_
