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
  bool finished = false;     // exited, or reached stop_at, within limits
  bool truncated = false;    // stopped, and killed, at the output limit
  bool stopped = false;      // killed once its output held `stop_at`
  bool interrupted = false;  // ended, or not started, for a held signal
  int status = -1;           // its exit status, where it exited
  // The time it used against its limit, time stopped left out.
  std::chrono::milliseconds used{0};
  std::string output;  // standard output and error, as written
};

inline constexpr std::chrono::milliseconds default_tool_limit{60000};
inline constexpr std::size_t default_most_output = std::size_t{64} << 20;

struct tool_call {
  std::string program;  // an absolute path
  std::vector<std::string> arguments;
  int directory = -1;  // its working directory, open as a descriptor
  // Its standard input, a name in `directory`; empty: /dev/null.
  std::string input_file;
  // Its time limit, time that this program or the tool spent stopped
  // left out; below zero, none at all.
  std::chrono::milliseconds limit = default_tool_limit;
  // The most output read: a tool that writes more is killed there.
  std::size_t most_output = default_most_output;
  // Where not empty: the text after which nothing more is wanted.  The
  // tool is killed when its output holds it, and counts as finished
  // (acpiexec may sleep a tenth of a second on its way out).
  std::string stop_at{};
  // Its standard output and error line by line (coreutils' stdbuf
  // library, where it is installed), so that stop_at is seen when
  // written, not at exit, and lines of the two do not mix.
  bool line_buffered = false;
};

tool_result run_tool(const tool_call& call);

#endif  // QUELBAR_LINKS_TOOL_RUN_H_
