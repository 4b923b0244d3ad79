// SPDX-License-Identifier: MIT
#include "blackbox_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>

// <unistd.h> declares it only for _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

std::string slurp(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int byte = std::fgetc(file); byte != EOF; byte = std::fgetc(file))
    text.push_back(static_cast<char>(byte));
  std::fclose(file);
  return text;
}

// Starts the program at `path` (looked up in PATH if it has no slash) with
// the argument vector `argv` (argv[0] as given) and the descriptors
// `actions` sets up; its pid, or -1.
pid_t spawn(const std::string& path, const std::vector<std::string>& argv,
            const posix_spawn_file_actions_t& actions) {
  // posix_spawn takes char* const[], though it changes none of them.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));  // NOLINT(*-const-cast)
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, path.c_str(), &actions, nullptr, args.data(),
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

}  // namespace

run_result run(const std::string& path, const std::vector<std::string>& argv,
               int stdout_fd, const std::string& stdin_path) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions,
                                   stdout_fd >= 0 ? stdout_fd : fileno(out), 1);
  posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY,
                                   0);
  run_result result;
  result.status = wait_for_exit(spawn(path, argv, actions));
  posix_spawn_file_actions_destroy(&actions);
  result.out = slurp(out);
  result.err = slurp(err);
  return result;
}

terminal_run run_on_terminal(const std::string& path,
                             const std::vector<std::string>& argv,
                             unsigned short columns) {
  int master = -1;
  int terminal = -1;
  terminal_run result;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  if (openpty(&master, &terminal, nullptr, nullptr, &size) != 0) return result;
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

void expect_run(const run_result& result, int status, const std::string& out,
                const std::string& err) {
  EXPECT_EQ(result.status, status);
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err, err);
}

bool user_namespaces_available() {
  return run("unshare",
             {"unshare", "--user", "--map-root-user", "--mount", "true"})
             .status == 0;
}

test_window fixture_window(const std::string& data, const std::string& name) {
  const std::string base = data + "/" + name;
  std::vector<std::uint8_t> offset = read_file(base + ".offset");
  test_window window;
  window.put(std::stoul(std::string(offset.begin(), offset.end()), nullptr, 16),
             read_file(base + ".pir"));
  return window;
}

void write_bytes(const std::string& path,
                 const std::vector<std::uint8_t>& bytes) {
  // An ofstream writes chars; these are the same bytes.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const char* chars = reinterpret_cast<const char*>(bytes.data());
  std::ofstream(path, std::ios::binary)
      .write(chars, static_cast<std::streamsize>(bytes.size()));
  chmod(path.c_str(), 0644);
}

std::vector<std::uint8_t> memory_image_of(const test_window& window) {
  std::vector<std::uint8_t> mem(0x100000);
  std::copy(window.view().begin(), window.view().end(),
            mem.begin() + bios_window_base);
  return mem;
}

bool sandbox_available(const std::string& sandbox) {
  // The sandbox's own word for "no namespace here".
  constexpr int unavailable = 77;
  return run(sandbox, {"sandbox", "absent", "true"}).status != unavailable;
}

run_result run_in_sandbox(const std::string& sandbox, const sandbox_run& what) {
  std::vector<std::string> argv = {"sandbox", what.mem};
  if (what.as_nobody)
    argv.insert(argv.end(), {"setpriv", "--reuid=65534", "--regid=65534",
                             "--clear-groups"});
  argv.push_back(what.binary);
  argv.insert(argv.end(), what.args.begin(), what.args.end());
  return run(sandbox, argv);
}

void Scratch::SetUp() {
  char pattern[] = "/tmp/quelbar-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  std::filesystem::permissions(dir_, std::filesystem::perms(0755));
}

std::string Scratch::mem_file(const test_window& window) {
  std::filesystem::path path = dir_ / "mem";
  write_bytes(path, memory_image_of(window));
  return path;
}

std::string Scratch::sized_file(std::size_t size) {
  std::string path = dir_ / ("size-" + std::to_string(size));
  write_bytes(path, std::vector<std::uint8_t>(size, 0x5a));
  return path;
}
