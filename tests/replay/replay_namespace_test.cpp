// SPDX-License-Identifier: MIT
// What quelbar-replay says when it cannot make its namespace, the kernel
// settings it reads to say it, and the checks on the program it runs.
#include "replay_namespace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_file.h"

namespace {

namespace fs = std::filesystem;

const std::string policy = "; the system's policy refuses user namespaces";
const std::string apparmor =
    ": check sysctl kernel.apparmor_restrict_unprivileged_userns";
const std::string count_limit = "; check sysctl user.max_user_namespaces";
const std::string nesting_or_count =
    "; the kernel's limit on nesting user namespaces, or on their number "
    "(sysctl user.max_user_namespaces), is reached";

TEST(ReplayNamespace, HintFitsTheCause) {
  const namespace_failure refused_eperm{"unshare", EPERM, true};
  const namespace_failure refused_enospc{"unshare", ENOSPC, true};
  const namespace_failure refused_einval{"unshare", EINVAL, true};
  const namespace_failure setup_eperm{"write /proc/self/uid_map", EPERM, false};
  const namespace_failure setup_enospc{"write /dev/mem", ENOSPC, false};
  const namespace_failure setup_efbig{"write /dev/mem", EFBIG, false};
  const namespace_settings plain{};
  const namespace_settings restricted{true, false};
  const namespace_settings none_allowed{false, true};
  const struct {
    const char* name;
    namespace_failure failure;
    namespace_settings settings;
    std::string hint;
  } cases[] = {
      // A seccomp filter or a container's rules.
      {"EPERM", refused_eperm, plain, policy},
      {"EPERM, AppArmor restricts", refused_eperm, restricted,
       policy + apparmor},
      // AppArmor lets the namespace be made, then refuses its use.
      {"EPERM in setting up, AppArmor restricts", setup_eperm, restricted,
       policy + apparmor},
      {"EPERM in setting up", setup_eperm, plain, ""},
      {"ENOSPC, no namespace allowed", refused_enospc, none_allowed,
       count_limit},
      {"ENOSPC, no namespace allowed, AppArmor restricts",
       refused_enospc,
       {true, true},
       count_limit},
      // Here the depth cannot be read: either limit may be the cause.
      {"ENOSPC, namespaces allowed", refused_enospc, plain, nesting_or_count},
      {"ENOSPC in setting up (a full tmpfs)", setup_enospc, none_allowed, ""},
      {"EINVAL", refused_einval, restricted, ""},
      {"EFBIG in setting up", setup_efbig, plain, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(namespace_hint(c.failure, c.settings), c.hint);
  }
}

// A scratch directory of files to read or run.
class Files : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quelbar-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A shell script `name` in the directory, of mode `mode`.
  std::string script(const std::string& name, fs::perms mode) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, mode);
    return path;
  }

  fs::path dir_;
};

TEST_F(Files, SysctlReadsItsFirstLineWhole) {
  const struct {
    const char* contents = nullptr;  // nullptr: no such file
    const char* value = nullptr;
    bool reads = false;
  } cases[] = {
      {nullptr, "1", false}, {"1\n", "1", true},     {"1", "1", true},
      {"0\n", "1", false},   {"", "1", false},       {"10\n", "1", false},
      {"0\n", "0", true},    {"1\n0\n", "0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contents != nullptr ? c.contents : "(absent)");
    const fs::path path = dir_ / "sysctl";
    fs::remove(path);
    if (c.contents != nullptr) std::ofstream(path) << c.contents;
    EXPECT_EQ(sysctl_reads(path.c_str(), c.value), c.reads);
  }
}

TEST_F(Files, OnlyARegularFileWithAnExecuteBitIsAProgram) {
  fs::create_directory(dir_ / "directory");
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0755), 0);
  fs::create_symlink(script("target", fs::perms(0755)), dir_ / "link");
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {script("owner", fs::perms(0700)), 0},
      {script("others", fs::perms(0601)), 0},
      {dir_ / "link", 0},  // a symbolic link to a program is followed
      {script("plain", fs::perms(0644)), EACCES},
      {dir_ / "directory", EISDIR},
      {dir_ / "fifo", EACCES},
      {"/dev/null", EACCES},
      {dir_ / "absent", ENOENT},
      {dir_ / "plain/below", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const opened_program program = open_program(c.path.c_str());
    EXPECT_EQ(program.error, c.error);
    EXPECT_EQ(program.fd >= 0, c.error == 0);
    if (program.fd < 0) continue;
    EXPECT_EQ(fcntl(program.fd, F_GETFD), FD_CLOEXEC);
    close(program.fd);
  }
}

}  // namespace
