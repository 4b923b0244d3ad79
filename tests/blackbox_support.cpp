// SPDX-License-Identifier: MIT
#include "blackbox_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

  // posix_spawn takes char* const[], though it changes none of them.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));  // NOLINT(*-const-cast)
  args.push_back(nullptr);
  pid_t pid = 0;
  run_result result;
  if (posix_spawnp(&pid, path.c_str(), &actions, nullptr, args.data(),
                   environ) == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status =
        WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = slurp(out);
  result.err = slurp(err);
  return result;
}

void expect_run(const run_result& result, int status, const std::string& out,
                const std::string& err) {
  EXPECT_EQ(result.status, status);
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err, err);
}

bool user_namespaces_available() {
  return run("unshare", {"unshare", "--user", "--map-root-user", "--mount",
                         "true"})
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
