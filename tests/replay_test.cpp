// SPDX-License-Identifier: MIT
// Runs the built quelbar-replay as a user runs it: over every kept table in
// each form a saved area comes in, its refusals, and where it finds quelbar.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "blackbox_support.h"
#include "messages.h"
#include "pir_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr int sandbox_unavailable = 77;
constexpr int replay_failure = 2;
const std::string replay = QUELBAR_REPLAY;
const std::string usage_line = "usage: quelbar-replay FILE | -\n";
const std::string sizes_taken = " bytes, not 65536, 131072 or 1048576\n";
const std::vector<std::string> as_nobody = {
    "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

// The last `size` bytes of the 1 MiB `image`: the area saved from it.
std::vector<std::uint8_t> saved_from(const std::vector<std::uint8_t>& image,
                                     std::size_t size) {
  return {image.end() - static_cast<std::ptrdiff_t>(size), image.end()};
}

// Runs that get as far as quelbar, which needs a user namespace.
class ReplayRuns : public Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    if (!user_namespaces_available())
      GTEST_SKIP() << "the kernel refuses this user a user namespace";
  }
};

// A direct run of quelbar over `image` as /dev/mem: through the root-only
// sandbox where it can be made, else the kept report of `name`.
run_result direct_run(const fs::path& image, const std::string& name) {
  run_result sandboxed =
      run(QUELBAR_SANDBOX, {"sandbox", image, QUELBAR_BINARY});
  if (sandboxed.status != sandbox_unavailable) return sandboxed;
  if (name == "worked-example") return {0, worked_example_report, banner};
  std::vector<std::uint8_t> kept =
      read_file(std::string(QUELBAR_TEST_DATA) + "/seabios.report");
  return {0, std::string(kept.begin(), kept.end()), banner};
}

// Runs quelbar-replay over the area saved from the 1 MiB `image` in each
// form it takes, and expects each run to be `want`, the saved file unchanged.
void expect_every_form(const fs::path& dir,
                       const std::vector<std::uint8_t>& image,
                       const run_result& want) {
  const struct {
    const char* form = nullptr;
    std::size_t size = 0;
    bool on_stdin = false;
  } forms[] = {{"64 KiB file", 65536, false},
               {"128 KiB file", 131072, false},
               {"1 MiB file", 1048576, false},
               {"64 KiB on standard input", 65536, true}};
  for (const auto& c : forms) {
    SCOPED_TRACE(c.form);
    const fs::path saved = dir / "saved";
    const std::vector<std::uint8_t> bytes = saved_from(image, c.size);
    write_bytes(saved, bytes);
    const fs::file_time_type written = fs::last_write_time(saved);
    run_result result = c.on_stdin
                            ? run(replay, {"quelbar-replay", "-"}, -1, saved)
                            : run(replay, {"quelbar-replay", saved});
    expect_run(result, want.status, want.out, want.err);
    EXPECT_EQ(read_file(saved), bytes) << "the saved file was changed";
    EXPECT_EQ(fs::last_write_time(saved), written);
  }
}

TEST_F(ReplayRuns, EveryFormGivesTheDirectRun) {
  for (const char* name : {"worked-example", "seabios-pc", "seabios-q35"}) {
    SCOPED_TRACE(name);
    // Below the BIOS window, bytes that are no zeros: an area laid at the
    // wrong address would put them where quelbar looks.
    std::vector<std::uint8_t> image =
        memory_image_of(fixture_window(QUELBAR_TEST_DATA, name));
    for (std::size_t i = 0; i < bios_window_base; ++i)
      image[i] = static_cast<std::uint8_t>(i % 253 + 1);
    write_bytes(dir_ / "image", image);
    const run_result want = direct_run(dir_ / "image", name);
    ASSERT_EQ(want.status, 0) << want.err;
    expect_every_form(dir_, image, want);
  }
}

TEST_F(ReplayRuns, RunsAsAnUnprivilegedUser) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can become uid 65534";
  std::vector<std::string> argv = as_nobody;
  argv.insert(argv.end(), {replay, mem_file(fixture_window(QUELBAR_TEST_DATA,
                                                           "worked-example"))});
  expect_run(run("setpriv", argv), 0, worked_example_report, banner);
}

// Installed, quelbar is in sbin/ of the prefix quelbar-replay is in bin/ of,
// and that one is run even if another lies beside quelbar-replay.
TEST_F(ReplayRuns, RunsTheQuelbarInstalledWithIt) {
  fs::create_directories(dir_ / "bin");
  fs::create_directories(dir_ / "sbin");
  fs::copy_file(replay, dir_ / "bin/quelbar-replay");
  fs::copy_file(QUELBAR_BINARY, dir_ / "sbin/quelbar");
  std::ofstream(dir_ / "bin/quelbar") << "#!/bin/sh\necho not this one\n";
  fs::permissions(dir_ / "bin/quelbar", fs::perms(0755));
  std::string mem = mem_file(fixture_window(QUELBAR_TEST_DATA, "worked-example"));
  expect_run(run(dir_ / "bin/quelbar-replay", {"quelbar-replay", mem}), 0,
             worked_example_report, banner);
}

// The kernel's limit on user namespaces, set to 0 inside a user namespace
// of the test's own, makes every further one fail with ENOSPC.
TEST_F(ReplayRuns, KernelRefusesUserNamespace) {
  std::ifstream apparmor(
      "/proc/sys/kernel/apparmor_restrict_unprivileged_userns");
  std::string restricted;
  if (apparmor >> restricted && restricted == "1")
    GTEST_SKIP() << "AppArmor restricts user namespaces here; the message "
                    "then names its sysctl instead";
  std::string mem = mem_file(fixture_window(QUELBAR_TEST_DATA, "seabios-pc"));
  expect_run(
      run("unshare",
          {"unshare", "--user", "--map-root-user", "sh", "-c",
           "echo 0 >/proc/sys/user/max_user_namespaces && exec \"$0\" \"$1\"",
           replay, mem}),
      replay_failure, "",
      "quelbar-replay: cannot make a user namespace: No space left on "
      "device; check sysctl user.max_user_namespaces\n");
}

// Refusals come before any namespace is made, so they need none.
class ReplayRefusals : public Scratch {};

TEST_F(ReplayRefusals, WrongInput) {
  const std::string absent = dir_ / "absent";
  const std::string dir = dir_;
  auto sized = [&](std::size_t size) {
    std::string path = dir_ / ("size-" + std::to_string(size));
    write_bytes(path, std::vector<std::uint8_t>(size, 0x5a));
    return path;
  };
  const struct {
    std::vector<std::string> args;
    std::string stdin_path;
    std::string err;
  } cases[] = {
      {{absent}, "/dev/null", absent + ": No such file or directory\n"},
      {{dir}, "/dev/null", dir + ": Is a directory\n"},
      {{sized(0)}, "/dev/null", sized(0) + ": 0" + sizes_taken},
      {{sized(65535)}, "/dev/null", sized(65535) + ": 65535" + sizes_taken},
      {{sized(65537)}, "/dev/null", sized(65537) + ": 65537" + sizes_taken},
      {{sized(131071)}, "/dev/null", sized(131071) + ": 131071" + sizes_taken},
      {{sized(1048575)}, "/dev/null",
       sized(1048575) + ": 1048575" + sizes_taken},
      {{sized(1048577)}, "/dev/null",
       sized(1048577) + ": more than 1048576" + sizes_taken},
      // "--" ends the options: what follows is a file, even "-x".
      {{"--", "-x"}, "/dev/null", "-x: No such file or directory\n"},
      {{"-"}, "/dev/null", "standard input: 0" + sizes_taken},
      {{"-"}, sized(100), "standard input: 100" + sizes_taken},
      {{"-"}, sized(2097152), "standard input: more than 1048576" + sizes_taken},
      {{"-"}, dir, "standard input: Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " < " + c.stdin_path);
    std::vector<std::string> argv = {"quelbar-replay"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    expect_run(run(replay, argv, -1, c.stdin_path), replay_failure, "",
               "quelbar-replay: " + c.err);
  }
}

TEST_F(ReplayRefusals, WrongCommandLine) {
  const std::vector<std::string> cases[] = {
      {}, {"a", "b"}, {"-h"}, {"-x", "file"}, {"--"}, {"-", "-"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> argv = {"quelbar-replay"};
    argv.insert(argv.end(), args.begin(), args.end());
    expect_run(run(replay, argv), replay_failure, "", usage_line);
  }
}

// Root reads any file; it drops to uid 65534 to meet one it may not read.
TEST_F(ReplayRefusals, FileItMayNotRead) {
  const std::string saved = dir_ / "saved";
  write_bytes(saved, std::vector<std::uint8_t>(65536));
  std::vector<std::string> argv;
  if (geteuid() == 0) {
    fs::permissions(saved, fs::perms::owner_read | fs::perms::owner_write);
    argv = as_nobody;
  } else {
    fs::permissions(saved, fs::perms::none);
  }
  argv.insert(argv.end(), {replay, saved});
  expect_run(run(argv.front(), argv), replay_failure, "",
             "quelbar-replay: " + saved + ": Permission denied\n");
}

// Alone in a directory, with no quelbar in sbin/ beside it, it says where
// it looked.
TEST_F(ReplayRefusals, QuelbarNotFound) {
  const fs::path alone = dir_ / "alone";
  fs::create_directories(alone);
  fs::copy_file(replay, alone / "quelbar-replay");
  const std::string saved = dir_ / "saved";
  write_bytes(saved, std::vector<std::uint8_t>(65536));
  const fs::path installed = (alone / QUELBAR_SBIN_FROM_BIN).lexically_normal();
  expect_run(run(alone / "quelbar-replay", {"quelbar-replay", saved}),
             replay_failure, "",
             "quelbar-replay: quelbar not found in " + installed.string() +
                 " or " + alone.string() + "\n");
}

}  // namespace
