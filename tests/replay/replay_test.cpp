// SPDX-License-Identifier: MIT
// Runs the built quelbar-replay as a user runs it: over every kept table in
// each form a saved area comes in, its refusals and their hints, under
// resource limits, and which quelbar it runs, the build tree's and the one
// made for installing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "blackbox_support.h"
#include "messages.h"
#include "pir_builder.h"

namespace {

namespace fs = std::filesystem;

constexpr int sandbox_unavailable = 77;
constexpr int replay_failure = 2;
// The build tree's quelbar-replay, which runs QUELBAR_BINARY, and the one
// `cmake --install` installs, which runs QUELBAR_FROM_BIN from its own
// directory.
const std::string replay = QUELBAR_REPLAY;
const std::string replay_for_install = QUELBAR_REPLAY_FOR_INSTALL;
const std::string usage_line = "usage: quelbar-replay FILE | -\n";
const std::string sizes_taken = " bytes, not 65536, 131072 or 1048576\n";
const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534",
                                            "--regid=65534", "--clear-groups"};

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
  argv.insert(
      argv.end(),
      {replay, mem_file(fixture_window(QUELBAR_TEST_DATA, "worked-example"))});
  expect_run(run("setpriv", argv), 0, worked_example_report, banner);
}

// Installed, quelbar is in sbin/ of the prefix quelbar-replay is in bin/ of,
// and that one is run even if another lies beside quelbar-replay.
TEST_F(ReplayRuns, RunsTheQuelbarInstalledWithIt) {
  fs::create_directories(dir_ / "bin");
  fs::create_directories(dir_ / "sbin");
  fs::copy_file(replay_for_install, dir_ / "bin/quelbar-replay");
  fs::copy_file(QUELBAR_BINARY, dir_ / "sbin/quelbar");
  std::ofstream(dir_ / "bin/quelbar") << "#!/bin/sh\necho not this one\n";
  fs::permissions(dir_ / "bin/quelbar", fs::perms(0755));
  std::string mem =
      mem_file(fixture_window(QUELBAR_TEST_DATA, "worked-example"));
  expect_run(run(dir_ / "bin/quelbar-replay", {"quelbar-replay", mem}), 0,
             worked_example_report, banner);
}

// A build directory beside an install (/opt/x/build next to /opt/x/sbin),
// or directly in a directory anyone may write to (/tmp/build, and anyone
// can make /tmp/sbin/quelbar): the build tree's quelbar-replay runs the
// quelbar built with it, neither ../sbin/quelbar nor one beside it.
TEST_F(ReplayRuns, BuildTreeRunsOnlyTheQuelbarBuiltWithIt) {
  fs::create_directories(dir_ / "build");
  fs::create_directories(dir_ / "sbin");
  fs::copy_file(replay, dir_ / "build/quelbar-replay");
  const fs::path mark = dir_ / "mark";
  for (const char* planted : {"sbin/quelbar", "build/quelbar"}) {
    std::ofstream(dir_ / planted)
        << "#!/bin/sh\ntouch '" << mark.string() << "'\necho planted\n";
    fs::permissions(dir_ / planted, fs::perms(0755));
  }
  std::string mem =
      mem_file(fixture_window(QUELBAR_TEST_DATA, "worked-example"));
  expect_run(run(dir_ / "build/quelbar-replay", {"quelbar-replay", mem}), 0,
             worked_example_report, banner);
  EXPECT_FALSE(fs::exists(mark)) << "a planted quelbar ran";
}

// A quelbar in /dev/shm is opened before the namespace covers /dev, and
// that file is what runs.  The installed build finds quelbar from its own
// directory, so a prefix in /dev/shm shows it; the build tree's opens its
// quelbar by the same code at the same moment.
TEST_F(ReplayRuns, RunsAQuelbarUnderDev) {
  struct statvfs shm {};
  if (statvfs("/dev/shm", &shm) != 0 || (shm.f_flag & ST_NOEXEC) != 0)
    GTEST_SKIP() << "no /dev/shm that programs may run from";
  char pattern[] = "/dev/shm/quelbar-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path prefix = pattern;
  fs::permissions(prefix, fs::perms(0755));
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "sbin");
  fs::copy_file(replay_for_install, prefix / "bin/quelbar-replay");
  fs::copy_file(QUELBAR_BINARY, prefix / "sbin/quelbar");
  std::string mem =
      mem_file(fixture_window(QUELBAR_TEST_DATA, "worked-example"));
  run_result result =
      run(prefix / "bin/quelbar-replay", {"quelbar-replay", mem});
  fs::remove_all(prefix);
  expect_run(result, 0, worked_example_report, banner);
}

// The status of AppArmor's restriction, which the EPERM hint names.
bool apparmor_restricts_user_namespaces() {
  std::ifstream apparmor(
      "/proc/sys/kernel/apparmor_restrict_unprivileged_userns");
  std::string restricted;
  return apparmor >> restricted && restricted == "1";
}

// Each way the kernel refuses a user namespace, and the hint it gets.
TEST_F(ReplayRuns, EachRefusalGetsItsHint) {
  const std::string mem =
      mem_file(fixture_window(QUELBAR_TEST_DATA, "seabios-pc"));
  const std::string refuse = QUELBAR_REFUSE_USERNS;
  // Nests user namespaces as deep as the kernel lets it, then runs the
  // command given it in the deepest.
  const std::string nest =
      "if unshare --user --map-root-user true 2>/dev/null; then "
      "exec unshare --user --map-root-user sh -c \"$0\" \"$0\" \"$@\"; "
      "else exec \"$@\"; fi";
  const std::string refused = "cannot make a user namespace: ";
  const struct {
    const char* cause;
    std::vector<std::string> argv;
    std::string err;
  } cases[] = {
      // The limit set to 0 in a user namespace of the test's own.
      {"no user namespace allowed",
       {"unshare", "--user", "--map-root-user", "sh", "-c",
        "echo 0 >/proc/sys/user/max_user_namespaces && exec \"$0\" \"$1\"",
        replay, mem},
       refused + "No space left on device; check sysctl "
                 "user.max_user_namespaces"},
      {"nested too deep",
       {"sh", "-c", nest, nest, replay, mem},
       refused + "No space left on device; the kernel's limit on nesting "
                 "user namespaces, or on their number (sysctl "
                 "user.max_user_namespaces), is reached"},
      {"a seccomp filter",
       {refuse, std::to_string(EPERM), replay, mem},
       refused +
           "Operation not permitted; the system's policy refuses user "
           "namespaces" +
           (apparmor_restricts_user_namespaces()
                ? ": check sysctl kernel.apparmor_restrict_unprivileged_userns"
                : "")},
      {"an error that tells no cause",
       {refuse, std::to_string(EINVAL), replay, mem},
       refused + "Invalid argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    expect_run(run(c.argv.front(), c.argv), replay_failure, "",
               "quelbar-replay: " + c.err + "\n");
  }
}

// Runs `argv` in the directory `dir` under the resource limits `limits`
// (prlimit(1)'s options), with the soft limit on core files raised to the
// hard one, so that a run that dumped core would leave a file there.
run_result run_limited(const fs::path& dir,
                       const std::vector<std::string>& limits,
                       const std::vector<std::string>& argv,
                       int stdout_fd = -1) {
  std::vector<std::string> command = {
      "sh", "-c",
      "cd \"$0\" && ulimit -S -c \"$(ulimit -H -c)\" && exec prlimit \"$@\"",
      dir};
  command.insert(command.end(), limits.begin(), limits.end());
  command.insert(command.end(), argv.begin(), argv.end());
  return run("sh", command, stdout_fd);
}

// Under a file-size limit below the image's 1 MiB, writing it fails, and
// that is one line, not a death by SIGXFSZ.
TEST_F(ReplayRuns, FileSizeLimitBelowTheImage) {
  const std::string mem =
      mem_file(fixture_window(QUELBAR_TEST_DATA, "seabios-pc"));
  fs::create_directory(dir_ / "cwd");
  expect_run(run_limited(dir_ / "cwd", {"--fsize=1047552"}, {replay, mem}),
             replay_failure, "",
             "quelbar-replay: cannot set up the user namespace: write "
             "/dev/mem: File too large\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "cwd")) << "a core file was left";
}

// quelbar gets SIGXFSZ back as the caller had it: a report written past
// the limit (standard output a file already at it) ends quelbar by the
// signal, as it ends quelbar run directly, and not in an error of write.
TEST_F(ReplayRuns, QuelbarGetsTheFileSizeSignalBack) {
  const std::string mem =
      mem_file(fixture_window(QUELBAR_TEST_DATA, "seabios-pc"));
  const fs::path full = dir_ / "full";
  write_bytes(full, std::vector<std::uint8_t>(1048576, 'x'));
  int fd = open(full.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  // cppcheck-suppress resourceLeak ; the ASSERT returns only if open failed
  ASSERT_GE(fd, 0);
  fs::create_directory(dir_ / "cwd");
  run_result result = run_limited(dir_ / "cwd", {"--fsize=1048576", "--core=0"},
                                  {replay, mem}, fd);
  close(fd);
  EXPECT_EQ(result.status, 128 + SIGXFSZ);
  EXPECT_EQ(result.err, banner);
  EXPECT_EQ(fs::file_size(full), 1048576U);
}

// Refusals come before any namespace is made, so they need none.
class ReplayRefusals : public Scratch {};

TEST_F(ReplayRefusals, WrongInput) {
  const std::string absent = dir_ / "absent";
  const std::string dir = dir_;
  auto sized = [this](std::size_t size) { return sized_file(size); };
  // Names that would act on a terminal are shown escaped.
  const std::string escaping = dir_ / "\033]0;title\a\033[2J";
  const std::string two_lines = dir_ / "two\nlines";
  write_bytes(two_lines, std::vector<std::uint8_t>(100));
  const std::string bare_table =
      std::string(QUELBAR_TEST_DATA) + "/seabios-pc.pir";
  const struct {
    std::vector<std::string> args;
    std::string stdin_path;
    std::string err;
  } cases[] = {
      {{absent}, "/dev/null", absent + ": No such file or directory\n"},
      {{escaping},
       "/dev/null",
       dir + "/\\033]0;title\\007\\033[2J: No such file or directory\n"},
      {{two_lines}, "/dev/null", dir + "/two\\012lines: 100" + sizes_taken},
      {{dir}, "/dev/null", dir + ": Is a directory\n"},
      {{sized(0)}, "/dev/null", sized(0) + ": 0" + sizes_taken},
      {{sized(65535)}, "/dev/null", sized(65535) + ": 65535" + sizes_taken},
      {{sized(65537)}, "/dev/null", sized(65537) + ": 65537" + sizes_taken},
      {{sized(131071)}, "/dev/null", sized(131071) + ": 131071" + sizes_taken},
      {{sized(1048575)},
       "/dev/null",
       sized(1048575) + ": 1048575" + sizes_taken},
      {{sized(1048577)},
       "/dev/null",
       sized(1048577) + ": more than 1048576" + sizes_taken},
      // A table saved alone, as tests/data keeps them, is named as such,
      // with how to save an area instead.
      {{bare_table},
       "/dev/null",
       bare_table +
           ": a routing table alone, not a BIOS area; save the area as root "
           "with dd if=/dev/mem of=bios.bin bs=65536 skip=15 count=1\n"},
      // "--" ends the options: what follows is a file, even "-x".
      {{"--", "-x"}, "/dev/null", "-x: No such file or directory\n"},
      {{"-"}, "/dev/null", "standard input: 0" + sizes_taken},
      {{"-"}, sized(100), "standard input: 100" + sizes_taken},
      {{"-"},
       sized(2097152),
       "standard input: more than 1048576" + sizes_taken},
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

// quelbar-replay with `args` after its name.
run_result replay_with(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"quelbar-replay"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(replay, argv);
}

// --help and --version answer on standard output with status 0, whatever
// else the command line holds; -h stays a wrong command line.
TEST_F(ReplayRefusals, Help) {
  const std::vector<std::string> cases[] = {
      {"--help"}, {"--help", "a", "b"}, {"--he"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const run_result result = replay_with(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with(usage_line)) << result.out;
    EXPECT_NE(result.out.find("dd if=/dev/mem of=bios.bin"), std::string::npos);
  }
}

TEST_F(ReplayRefusals, Version) {
  const std::string version_line =
      std::string("quelbar-replay from quelbar ") + QUELBAR_VERSION + "\n";
  const std::vector<std::string> cases[] = {
      {"-V"}, {"--version"}, {"bios.bin", "-V"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    expect_run(replay_with(args), 0, version_line, "");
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

// Running out of memory is one line, not an uncaught exception and a core
// file.  The limit on the address space is the least under which
// quelbar-replay starts (it prints its usage line), found to 64 KiB, so
// that no room is left for the image of 1 MiB.
TEST_F(ReplayRefusals, OutOfMemory) {
  auto starts = [](std::size_t bytes) {
    run_result result =
        run("prlimit", {"prlimit", "--as=" + std::to_string(bytes), replay});
    return result.status == replay_failure && result.err == usage_line;
  };
  std::size_t low = 0;
  std::size_t high = std::size_t{256} << 20;
  if (!starts(high))
    GTEST_SKIP() << "quelbar-replay does not start in 256 MiB of address "
                    "space (a sanitizer's shadow memory takes far more)";
  while (high - low > 65536) {
    const std::size_t middle = (low + high) / 2;
    (starts(middle) ? high : low) = middle;
  }
  const std::string saved = dir_ / "saved";
  write_bytes(saved, std::vector<std::uint8_t>(65536));
  fs::create_directory(dir_ / "cwd");
  expect_run(run_limited(dir_ / "cwd", {"--as=" + std::to_string(high)},
                         {replay, saved}),
             replay_failure, "", "quelbar-replay: out of memory\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "cwd")) << "a core file was left";
}

// The installed build runs sbin/quelbar of its prefix and nothing else: not
// a quelbar beside it, and nothing that is not a regular file with an
// execute bit.  The message names the file it looked for.
TEST_F(ReplayRefusals, NoQuelbarToRunInItsPrefix) {
  const fs::path prefix = dir_ / "prefix";
  const fs::path wanted =
      (prefix / "bin" / QUELBAR_FROM_BIN).lexically_normal();
  const std::string saved = dir_ / "saved";
  write_bytes(saved, std::vector<std::uint8_t>(65536));
  const struct {
    const char* what;
    void (*make)(const fs::path& path);
    std::string reason;
  } cases[] = {
      {"nothing", [](const fs::path&) {}, "No such file or directory"},
      {"a directory", [](const fs::path& path) { fs::create_directory(path); },
       "Is a directory"},
      {"a file without an execute bit",
       [](const fs::path& path) {
         std::ofstream(path) << "#!/bin/sh\n";
         fs::permissions(path, fs::perms(0644));
       },
       "Permission denied"},
      {"a FIFO", [](const fs::path& path) { mkfifo(path.c_str(), 0755); },
       "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(prefix);
    fs::create_directories(prefix / "bin");
    fs::create_directories(wanted.parent_path());
    fs::copy_file(replay_for_install, prefix / "bin/quelbar-replay");
    fs::copy_file(QUELBAR_BINARY, prefix / "bin/quelbar");  // not this one
    c.make(wanted);
    expect_run(run(prefix / "bin/quelbar-replay", {"quelbar-replay", saved}),
               replay_failure, "",
               "quelbar-replay: " + wanted.string() + ": " + c.reason + "\n");
  }
}

}  // namespace
