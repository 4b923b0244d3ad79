// SPDX-License-Identifier: MIT
// What the black-box tests share: running a program as a user runs it and
// keeping what it wrote and how it ended, the bytes they give it, and a
// scratch directory for them.
#ifndef QUELBAR_TESTS_BLACKBOX_SUPPORT_H_
#define QUELBAR_TESTS_BLACKBOX_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pir_builder.h"

struct run_result {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs the program at `path` (looked up in PATH if it has no slash) with
// the argument vector `argv` (argv[0] as given).  Standard output goes to
// `stdout_fd` if that is set, else it is captured; standard input comes
// from the file `stdin_path` (default: /dev/null).
run_result run(const std::string& path, const std::vector<std::string>& argv,
               int stdout_fd = -1, const std::string& stdin_path = "/dev/null");

// What a run shows on a terminal: its exit status, and every byte it wrote
// to standard output and standard error, in the order they arrived.
struct terminal_run {
  int status = -1;
  std::string seen;
};

// Runs the program at `path` as at a terminal `columns` wide: standard
// output and standard error on one pseudo-terminal, raw, so that the bytes
// arrive as written (a cooked terminal would turn each LF into CR LF).
terminal_run run_on_terminal(const std::string& path,
                             const std::vector<std::string>& argv,
                             unsigned short columns = 80);

// Expects `result` to be the exit status `status` and exactly the output
// `out` and `err`.
void expect_run(const run_result& result, int status, const std::string& out,
                const std::string& err);

// Whether this process may make a user and mount namespace, the way
// quelbar-replay does (util-linux unshare makes the same two).
bool user_namespaces_available();

// Whether devmem_sandbox.sh at `sandbox` can make its private mount
// namespace here (it needs root); where it cannot, tests that need it skip
// and say why with `sandbox_skip_reason`.
bool sandbox_available(const std::string& sandbox);
inline constexpr const char* sandbox_skip_reason =
    "no private mount namespace can be made here (needs root); the runs "
    "over a device node are skipped";

// One run through devmem_sandbox.sh: `binary` with `args`, with `mem` as
// its /dev/mem (a file, or "absent" or "chardev"), optionally as the
// unprivileged user nobody.
struct sandbox_run {
  std::string mem;
  std::string binary;
  std::vector<std::string> args;
  bool as_nobody = false;
};
run_result run_in_sandbox(const std::string& sandbox, const sandbox_run& what);

// A table kept in the test data directory `data` as NAME.pir and
// NAME.offset, laid into an otherwise empty window.
test_window fixture_window(const std::string& data, const std::string& name);

// The file of `bytes` at `path`, mode 0644.
void write_bytes(const std::string& path,
                 const std::vector<std::uint8_t>& bytes);

// A 1 MiB memory image of zeros with `window` at 0xF0000.
std::vector<std::uint8_t> memory_image_of(const test_window& window);

// A scratch directory, open to the unprivileged user some tests drop to.
class Scratch : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A stand-in for /dev/mem: 1 MiB of zeros holding `window` at 0xF0000.
  std::string mem_file(const test_window& window);

  // A file of `size` bytes that are no saved area's ("size-SIZE").
  std::string sized_file(std::size_t size);

  std::filesystem::path dir_;
};

#endif  // QUELBAR_TESTS_BLACKBOX_SUPPORT_H_
