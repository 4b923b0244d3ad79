// SPDX-License-Identifier: MIT
// quelbar-replay: runs the unmodified quelbar over a saved BIOS area, as
// the calling user, in a user and mount namespace whose /dev/mem is the
// area laid at its physical address in a 1 MiB image.  This file is the
// driver: it checks the command line and the saved area, opens quelbar,
// and reports its own failures, each in one line with status 2, running
// out of memory or over a resource limit included; once quelbar runs,
// everything it writes and its exit status are quelbar's.
#include <getopt.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "printable_name.h"
#include "program_file.h"
#include "replay_namespace.h"
#include "saved_area.h"

namespace {

namespace fs = std::filesystem;

// Its own failures end in this status, quelbar's in 0 or 1.
constexpr int replay_failure = 2;
constexpr const char* apparmor_userns_sysctl =
    "/proc/sys/kernel/apparmor_restrict_unprivileged_userns";
constexpr const char* max_userns_sysctl = "/proc/sys/user/max_user_namespaces";

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "quelbar-replay: %s\n", message.c_str());
  std::exit(replay_failure);
}

// A failure about the file `name`, shown so that no byte of the name can
// act on the terminal.
[[noreturn]] void fail_about(const std::string& name, const char* reason) {
  fail(printable_name(name) + ": " + reason);
}

// Builds no string: there is no memory for one.
[[noreturn]] void out_of_memory() {
  std::fputs("quelbar-replay: out of memory\n", stderr);
  std::exit(replay_failure);
}

constexpr const char* usage_line = "usage: quelbar-replay FILE | -\n";

[[noreturn]] void usage() {
  std::fputs(usage_line, stderr);
  std::exit(replay_failure);
}

// Standard output checked on the way out: --help and --version that could
// not be written are a failure.
[[noreturn]] void answered() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
    fail(std::string("write error: ") + std::strerror(errno));
  std::exit(EXIT_SUCCESS);
}

[[noreturn]] void help() {
  std::fputs(usage_line, stdout);
  std::fputs(
      "\n"
      "Runs quelbar over the BIOS area saved in FILE (-: standard input), as\n"
      "any user, in a user and mount namespace whose /dev/mem holds it.\n"
      "FILE is 65536 bytes read from 0xF0000, 131072 from 0xE0000, or\n"
      "1048576 from 0.  As root, on the machine:\n"
      "  dd if=/dev/mem of=bios.bin bs=65536 skip=15 count=1\n"
      "\n"
      "Options:\n"
      "      --help     show this help and exit\n"
      "  -V, --version  show the version and exit\n"
      "\n"
      "Exit status: quelbar's, or 2 where the area cannot be replayed.\n",
      stdout);
  answered();
}

[[noreturn]] void version() {
  std::printf("quelbar-replay from quelbar %s\n", QUELBAR_VERSION);
  answered();
}

// The one operand; --help and --version are answered here.  Any other
// option, or any other count of operands, is a wrong command line, which
// the usage line says alone, without getopt's message.
std::string operand(int argc, char** argv) {
  constexpr int help_option = 0x100;
  const std::array<option, 3> options = {{
      {"help", no_argument, nullptr, help_option},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  }};
  opterr = 0;
  int chosen = 0;
  while ((chosen = getopt_long(argc, argv, "V", options.data(), nullptr)) !=
         -1) {
    if (chosen == help_option) help();
    if (chosen == 'V') version();
    usage();
  }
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

// The one quelbar this program runs, fixed when it was built (see
// CMakeLists.txt): QUELBAR_PATH is absolute in the build tree's
// quelbar-replay, the quelbar built with it; in the one that is installed
// it is relative to this program's own directory, the way from bin/ to
// sbin/quelbar of the prefix it is installed in.
fs::path quelbar_path() {
  fs::path built_in = QUELBAR_PATH;
  if (built_in.is_absolute()) return built_in;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) fail_about("/proc/self/exe", error.message().c_str());
  return (self.parent_path() / built_in).lexically_normal();
}

// quelbar at `path`, opened before the namespace covers /dev: a quelbar
// in /dev/shm is then still the one that runs.
int open_quelbar(const fs::path& path) {
  const opened_program quelbar = open_program(path.c_str());
  if (quelbar.error != 0) fail_about(path, std::strerror(quelbar.error));
  return quelbar.fd;
}

// Says why the namespace could not be made, and which setting or limit is
// the likely cause where the error and the kernel's settings tell it.
[[noreturn]] void namespace_failed(const namespace_failure& failure) {
  std::string message =
      failure.refused ? std::string("cannot make a user namespace: ")
                      : std::string("cannot set up the user namespace: ") +
                            failure.step + ": ";
  message += std::strerror(failure.error);
  const namespace_settings settings{sysctl_reads(apparmor_userns_sysctl, "1"),
                                    sysctl_reads(max_userns_sysctl, "0")};
  fail(message + namespace_hint(failure, settings));
}

// Writing the image beyond the file-size limit (RLIMIT_FSIZE) must fail
// with EFBIG, and be reported, rather than end the process by SIGXFSZ.
// Returns the disposition it replaces, which quelbar must get back: an
// ignored signal stays ignored across exec.
struct sigaction ignore_file_size_signal() {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previous);
  return previous;
}

[[noreturn]] void replay(int argc, char** argv) {
  const std::string path = operand(argc, argv);
  const std::vector<std::uint8_t> image = memory_image(load_area(path));
  const fs::path quelbar = quelbar_path();
  const int quelbar_fd = open_quelbar(quelbar);
  const struct sigaction file_size_action = ignore_file_size_signal();
  if (auto failure = enter_replay_namespace(image)) namespace_failed(*failure);
  sigaction(SIGXFSZ, &file_size_action, nullptr);

  // quelbar gets no operand, as on a live system, and the name it is
  // installed under, which its messages show.
  std::string name = "quelbar";
  const std::array<char*, 2> quelbar_argv = {name.data(), nullptr};
  const int error = execute_program(quelbar_fd, quelbar_argv.data());
  fail_about(quelbar, std::strerror(error));
}

}  // namespace

int main(int argc, char** argv) {
  // An allocation that fails ends the run in one line.  The handler needs
  // neither memory nor an exception: throwing std::bad_alloc needs memory
  // too, and where the process started with almost none, the runtime's
  // reserve for exceptions may be missing, and throwing ends in
  // std::terminate.
  std::set_new_handler(out_of_memory);
  replay(argc, argv);
}
