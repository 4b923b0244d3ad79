// SPDX-License-Identifier: MIT
// Runs the built binary as a user runs it.  Runs over saved bytes go
// through the built quelbar-replay, which gives quelbar a /dev/mem of the
// test's making in a user namespace, so they run for any user.  The cases
// that need a real device node, or a /dev/mem that some user may not open,
// go through devmem_sandbox.sh, which needs root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "blackbox_support.h"
#include "messages.h"
#include "pir_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* usage_text =
    "usage: quelbar [-h]\r\n-h\tdisplay this message\r\n";

TEST(CommandLine, RejectedBeforeBanner) {
  const std::string binary = QUELBAR_BINARY;
  const struct {
    std::vector<std::string> argv;
    std::string err;
  } cases[] = {
      {{"quelbar", "-h"}, usage_text},
      {{"/usr/local/sbin/quelbar", "-h"}, usage_text},
      {{"sbin/pirview", "-h"},
       "usage: pirview [-h]\r\n-h\tdisplay this message\r\n"},
      {{"quelbar", "-x"},
       std::string("quelbar: invalid option -- 'x'\n") + usage_text},
      {{"quelbar", "-hx"}, usage_text},
      {{"quelbar", "operand"}, usage_text},
      {{"quelbar", "-"}, usage_text},
      {{"quelbar", "--", "x"}, usage_text},
      {{"quelbar", "x", "-h"}, usage_text},
      {{"quelbar", "--", "--"}, usage_text},
  };
  for (const auto& c : cases) {
    run_result result = run(binary, c.argv);
    std::string name = testing::PrintToString(c.argv);
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_EQ(result.out, "") << name;
    EXPECT_EQ(result.err, c.err) << name;
  }
}

// A window holding the worked example, and what the binary prints for it.
test_window worked_example_window(std::uint8_t checksum_error = 0) {
  table_fields table = worked_example_table();
  table.checksum_error = checksum_error;
  test_window window;
  window.put(worked_example_offset, table);
  return window;
}

// Runs over saved bytes, through quelbar-replay.
class Replay : public Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    if (!user_namespaces_available())
      GTEST_SKIP() << "the kernel refuses this user a user namespace; the "
                      "runs over saved bytes are skipped";
  }

  // Runs quelbar over `window`, its standard output to `stdout_fd` if set.
  run_result run_quelbar(const test_window& window, int stdout_fd = -1) {
    return run(QUELBAR_REPLAY, {"quelbar-replay", mem_file(window)}, stdout_fd);
  }
};

// Runs in devmem_sandbox.sh, for the cases of the device itself.
class Sandbox : public Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    binary_ = dir_ / "quelbar";
    fs::copy_file(QUELBAR_BINARY, binary_);
    if (!sandbox_available(QUELBAR_SANDBOX))
      GTEST_SKIP() << sandbox_skip_reason;
  }

  // Runs the binary in the sandbox with `mem` as its /dev/mem (a file, or
  // "absent" or "chardev"), optionally as the unprivileged user nobody.
  run_result run_quelbar(const std::string& mem,
                         const std::vector<std::string>& args = {},
                         bool as_nobody = false) {
    return run_in_sandbox(QUELBAR_SANDBOX, {mem, binary_, args, as_nobody});
  }

  fs::path binary_;
};

TEST_F(Replay, ReportsTable) {
  expect_run(run_quelbar(worked_example_window()), 0, worked_example_report,
             banner);
}

// "--" ends the options and is no operand.
TEST_F(Sandbox, ReportsTableAfterEndOfOptions) {
  std::string mem = mem_file(worked_example_window());
  expect_run(run_quelbar(mem, {"--"}), 0, worked_example_report, banner);
}

TEST_F(Replay, ReportsKeptTables) {
  std::vector<std::uint8_t> seabios =
      read_file(std::string(QUELBAR_TEST_DATA) + "/seabios.report");
  ASSERT_FALSE(seabios.empty());
  const std::pair<const char*, std::string> cases[] = {
      {"worked-example", worked_example_report},
      {"seabios-pc", std::string(seabios.begin(), seabios.end())},
      {"seabios-q35", std::string(seabios.begin(), seabios.end())},
  };
  for (const auto& [name, report] : cases) {
    SCOPED_TRACE(name);
    expect_run(run_quelbar(fixture_window(QUELBAR_TEST_DATA, name)), 0, report,
               banner);
  }
}

// The worked example's report with its checksum byte one too high, as
// worked_example_window(1) holds it.
std::string bad_checksum_report() {
  std::string report = worked_example_report;
  std::string stored = "Checksum:           0x39";
  report.replace(report.find(stored), stored.size(),
                 "Checksum:           0x3A");
  return report;
}

TEST_F(Replay, WarnsOfBadChecksumAndStillReports) {
  expect_run(run_quelbar(worked_example_window(1)), 0, bad_checksum_report(),
             std::string(banner) + checksum_warning);
}

// A person at a terminal sees standard error and the report interleaved as
// they were written: the banner, then the warning, then the report.
TEST_F(Replay, TerminalShowsBannerWarningThenReport) {
  terminal_run result = run_on_terminal(
      QUELBAR_REPLAY, {"quelbar-replay", mem_file(worked_example_window(1))});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.seen,
            std::string(banner) + checksum_warning + bad_checksum_report());
}

TEST_F(Replay, NoTable) {
  test_window window;
  window.put(0x101, "$PIR");
  expect_run(run_quelbar(window), 1, "",
             std::string(banner) + "PIR table signature not found.\r\n");
}

TEST_F(Sandbox, DeviceFailures) {
  expect_run(run_quelbar("absent"), 1, "",
             std::string(banner) + "open: No such file or directory\n");
  expect_run(run_quelbar("chardev"), 1, "",
             std::string(banner) + "mmap: No such device\n");
  expect_run(run_quelbar(mem_file(worked_example_window()), {}, true), 1, "",
             std::string(banner) + "open: Permission denied\n");
}

TEST_F(Replay, LostReportIsAFailure) {
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  // cppcheck-suppress resourceLeak ; the ASSERT returns only if open failed
  ASSERT_GE(full, 0);
  run_result result = run_quelbar(worked_example_window(), full);
  close(full);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            std::string(banner) + "write: No space left on device\n");
}

}  // namespace
