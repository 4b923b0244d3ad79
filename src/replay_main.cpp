// SPDX-License-Identifier: MIT
// quelbar-replay: runs the unmodified quelbar over a saved BIOS area, as
// the calling user, in a user and mount namespace whose /dev/mem is the
// area laid at its physical address in a 1 MiB image.  This file is the
// driver: it checks the command line and the saved area, finds quelbar,
// and reports its own failures; once quelbar runs, everything it writes
// and its exit status are quelbar's.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "replay_namespace.h"
#include "saved_area.h"

namespace {

namespace fs = std::filesystem;

// Its own failures end in this status, quelbar's in 0 or 1.
constexpr int replay_failure = 2;
constexpr const char* apparmor_userns_sysctl =
    "/proc/sys/kernel/apparmor_restrict_unprivileged_userns";

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "quelbar-replay: %s\n", message.c_str());
  std::exit(replay_failure);
}

[[noreturn]] void usage() {
  std::fputs("usage: quelbar-replay FILE | -\n", stderr);
  std::exit(replay_failure);
}

// The one operand; any option, or any other count of operands, is a wrong
// command line.  The usage line says it alone, without getopt's message.
std::string operand(int argc, char** argv) {
  opterr = 0;
  if (getopt(argc, argv, "") != -1) usage();
  if (argc - optind != 1) usage();
  // argv holds argc pointers, and optind is below argc.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  return argv[optind];
}

// The saved area at `path` ("-": standard input), of a size it may have.
std::vector<std::uint8_t> load_area(const std::string& path) {
  loaded_area area = load_saved_area(path);
  if (!area.error.empty()) fail(area.error);
  return std::move(area.bytes);
}

// The quelbar installed with this program, or built with it.  Installed,
// quelbar-replay is in bin/ and quelbar in sbin/ of the same prefix, and
// QUELBAR_SBIN_FROM_BIN is the path from the one to the other (set at
// configure time from the install directories); in the build tree both
// are built in one directory.  The installed place is looked at first.
std::string find_quelbar() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) fail("/proc/self/exe: " + error.message());
  const fs::path here = self.parent_path();
  const fs::path installed = (here / QUELBAR_SBIN_FROM_BIN).lexically_normal();
  for (const fs::path& dir : {installed, here}) {
    fs::path quelbar = dir / "quelbar";
    if (access(quelbar.c_str(), X_OK) == 0) return quelbar;
  }
  fail("quelbar not found in " + installed.string() + " or " + here.string());
}

// Says why the namespace could not be made, and which setting to check
// where the kernel's settings are the likely reason.
[[noreturn]] void namespace_failed(const namespace_failure& failure) {
  std::string message =
      failure.refused ? std::string("cannot make a user namespace: ")
                      : std::string("cannot set up the user namespace: ") +
                            failure.step + ": ";
  message += std::strerror(failure.error);
  if (auto restriction = apparmor_userns_restriction(apparmor_userns_sysctl))
    message += std::string("; check sysctl ") + *restriction;
  else if (failure.refused)
    message += "; check sysctl user.max_user_namespaces";
  fail(message);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = operand(argc, argv);
  const std::vector<std::uint8_t> image = memory_image(load_area(path));
  const std::string quelbar = find_quelbar();
  if (auto failure = enter_replay_namespace(image)) namespace_failed(*failure);

  // quelbar gets no operand, as on a live system, and the name it is
  // installed under, which its messages show.
  std::string name = "quelbar";
  const std::array<char*, 2> quelbar_argv = {name.data(), nullptr};
  execv(quelbar.c_str(), quelbar_argv.data());
  fail(quelbar + ": " + std::strerror(errno));
}
