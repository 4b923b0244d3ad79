// SPDX-License-Identifier: MIT
// Runs the built binary as a user runs it.  Runs that get as far as the
// physical memory device go through devmem_sandbox.sh, which gives them a
// private /dev whose mem is a file of the test's making.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "messages.h"
#include "pir_builder.h"

// <unistd.h> declares it only for _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

namespace fs = std::filesystem;

constexpr const char* banner =
    "QUELBAR\r\n---------------------------------------------\r\n\r\n";
constexpr const char* usage_text =
    "usage: quelbar [-h]\r\n-h\tdisplay this message\r\n";
constexpr int sandbox_unavailable = 77;

struct run_result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int byte = std::fgetc(file); byte != EOF; byte = std::fgetc(file))
    text.push_back(static_cast<char>(byte));
  std::fclose(file);
  return text;
}

// Starts the program at `path` with the argument vector `argv` (argv[0] as
// given) and the descriptors `actions` sets up; its pid, or -1.
pid_t spawn(const std::string& path, const std::vector<std::string>& argv,
            const posix_spawn_file_actions_t& actions) {
  // posix_spawn takes char* const[], though it changes none of them.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));  // NOLINT(*-const-cast)
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(),
                  environ) != 0)
    return -1;
  return pid;
}

// The exit status of the child `pid`, 128 + the signal that ended it, or -1
// if it never started.
int wait_for_exit(pid_t pid) {
  if (pid < 0) return -1;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Runs the program at `path` with the argument vector `argv`, its standard
// output to `stdout_fd` if that is set, else captured.
run_result run(const std::string& path, const std::vector<std::string>& argv,
               int stdout_fd = -1) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions,
                                   stdout_fd >= 0 ? stdout_fd : fileno(out), 1);
  posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  run_result result;
  result.status = wait_for_exit(spawn(path, argv, actions));
  posix_spawn_file_actions_destroy(&actions);
  result.out = slurp(out);
  result.err = slurp(err);
  return result;
}

// What a run shows on a terminal: its exit status, and every byte it wrote
// to standard output and standard error, in the order they arrived.
struct terminal_run {
  int status = -1;
  std::string seen;
};

// Everything readable from a pseudo-terminal's master side until the last
// descriptor of its other side is closed.
std::string drain(int master) {
  std::string text;
  std::array<char, 4096> chunk{};
  for (;;) {
    ssize_t got = read(master, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;  // EIO once the other side is closed
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

// Runs the program as at a terminal: standard output and standard error on
// one pseudo-terminal, raw, so that the bytes arrive as written (a cooked
// terminal would turn each LF into CR LF).
terminal_run run_on_terminal(const std::string& path,
                             const std::vector<std::string>& argv) {
  int master = -1;
  int terminal = -1;
  terminal_run result;
  if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0)
    return result;
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(terminal, F_SETFD, FD_CLOEXEC);
  termios mode{};
  tcgetattr(terminal, &mode);
  cfmakeraw(&mode);
  tcsetattr(terminal, TCSANOW, &mode);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, terminal, 1);
  posix_spawn_file_actions_adddup2(&actions, terminal, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = spawn(path, argv, actions);
  posix_spawn_file_actions_destroy(&actions);
  close(terminal);
  result.seen = drain(master);
  result.status = wait_for_exit(pid);
  close(master);
  return result;
}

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

class Sandbox : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quelbar-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The directory and the copy of the binary must be open to the
    // unprivileged user the tests drop to.
    fs::permissions(dir_, fs::perms(0755));
    binary_ = dir_ / "quelbar";
    fs::copy_file(QUELBAR_BINARY, binary_);
    if (run(QUELBAR_SANDBOX, {"sandbox", "absent", "true"}).status ==
        sandbox_unavailable)
      GTEST_SKIP() << "no private mount namespace can be made here (needs "
                      "root); the runs over a stand-in /dev/mem are skipped";
  }

  void TearDown() override { fs::remove_all(dir_); }

  // A stand-in for /dev/mem: 1 MiB of zeros holding `window` at 0xF0000.
  std::string mem_file(const test_window& window) {
    fs::path path = dir_ / "mem";
    std::vector<std::uint8_t> mem(0x100000);
    std::copy(window.view().begin(), window.view().end(),
              mem.begin() + bios_window_base);
    // An ofstream writes chars; these are the same bytes.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    const char* bytes = reinterpret_cast<const char*>(mem.data());
    std::ofstream(path, std::ios::binary)
        .write(bytes, static_cast<std::streamsize>(mem.size()));
    return path;
  }

  // Runs the binary in the sandbox with `mem` as its /dev/mem (a file, or
  // "absent" or "chardev"), optionally as the unprivileged user nobody.
  run_result run_quelbar(const std::string& mem,
                         const std::vector<std::string>& args = {},
                         bool as_nobody = false, int stdout_fd = -1) {
    std::vector<std::string> argv = {"sandbox", mem};
    if (as_nobody)
      argv.insert(argv.end(), {"setpriv", "--reuid=65534", "--regid=65534",
                               "--clear-groups"});
    argv.push_back(binary_);
    argv.insert(argv.end(), args.begin(), args.end());
    return run(QUELBAR_SANDBOX, argv, stdout_fd);
  }

  // Runs the binary in the sandbox, as above, as at a terminal.
  terminal_run run_quelbar_on_terminal(const std::string& mem) {
    return run_on_terminal(QUELBAR_SANDBOX, {"sandbox", mem, binary_});
  }

  fs::path dir_;
  fs::path binary_;
};

void expect_run(const run_result& result, int status, const std::string& out,
                const std::string& err) {
  EXPECT_EQ(result.status, status);
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err, err);
}

TEST_F(Sandbox, ReportsTable) {
  std::string mem = mem_file(worked_example_window());
  expect_run(run_quelbar(mem), 0, worked_example_report, banner);
  expect_run(run_quelbar(mem, {"--"}), 0, worked_example_report, banner);
}

// A table kept in the test data as NAME.pir and NAME.offset, laid into an
// otherwise empty window.
test_window fixture_window(const std::string& name) {
  const std::string base = std::string(QUELBAR_TEST_DATA) + "/" + name;
  std::vector<std::uint8_t> offset = read_file(base + ".offset");
  test_window window;
  window.put(std::stoul(std::string(offset.begin(), offset.end()), nullptr, 16),
             read_file(base + ".pir"));
  return window;
}

TEST_F(Sandbox, ReportsKeptTables) {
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
    expect_run(run_quelbar(mem_file(fixture_window(name))), 0, report, banner);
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

TEST_F(Sandbox, WarnsOfBadChecksumAndStillReports) {
  expect_run(run_quelbar(mem_file(worked_example_window(1))), 0,
             bad_checksum_report(), std::string(banner) + checksum_warning);
}

// A person at a terminal sees standard error and the report interleaved as
// they were written: the banner, then the warning, then the report.
TEST_F(Sandbox, TerminalShowsBannerWarningThenReport) {
  terminal_run result =
      run_quelbar_on_terminal(mem_file(worked_example_window(1)));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.seen,
            std::string(banner) + checksum_warning + bad_checksum_report());
}

TEST_F(Sandbox, NoTable) {
  test_window window;
  window.put(0x101, "$PIR");
  expect_run(run_quelbar(mem_file(window)), 1, "",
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

TEST_F(Sandbox, LostReportIsAFailure) {
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  // cppcheck-suppress resourceLeak ; the ASSERT returns only if open failed
  ASSERT_GE(full, 0);
  run_result result =
      run_quelbar(mem_file(worked_example_window()), {}, false, full);
  close(full);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            std::string(banner) + "write: No space left on device\n");
}

}  // namespace
