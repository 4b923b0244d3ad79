// SPDX-License-Identifier: MIT
#include "replay_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <string>

namespace {

// Modes as on a real system: other users may not read the memory device.
constexpr mode_t memory_mode = 0640;
constexpr mode_t device_mode = 0666;

// Writes all of `bytes` to `output`; 0, or the errno of the failed write.
int write_all(int output, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t done = write(output, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    bytes = bytes.subspan(static_cast<std::size_t>(done));
  }
  return 0;
}

// Creates (or, for /proc files, opens) the file at `path` and writes
// `bytes` to it; 0, or the errno of the step that failed.
int write_file(const char* path, std::span<const std::uint8_t> bytes,
               mode_t mode = 0) {
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  int error = write_all(fd, bytes);
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

int write_text(const char* path, const std::string& text) {
  // The text's chars are the bytes to write.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return write_file(path, {bytes, text.size()});
}

// The caller's user and group become root of the new user namespace.  A
// process that may not call setgroups(2) in it must say so before its
// group map is written.
std::optional<namespace_failure> map_root(uid_t uid, gid_t gid) {
  if (int error = write_text("/proc/self/setgroups", "deny"); error != 0)
    return namespace_failure{"write /proc/self/setgroups", error, false};
  if (int error =
          write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
      error != 0)
    return namespace_failure{"write /proc/self/uid_map", error, false};
  if (int error =
          write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
      error != 0)
    return namespace_failure{"write /proc/self/gid_map", error, false};
  return std::nullopt;
}

constexpr std::array<const char*, 3> host_devices = {"null", "zero", "full"};

// Binds the host's device nodes, opened before /dev was covered, onto
// empty files of the same names in the new /dev.
std::optional<namespace_failure> bind_host_devices(
    const std::array<int, host_devices.size()>& fds) {
  for (std::size_t i = 0; i < host_devices.size(); ++i) {
    if (fds.at(i) < 0) continue;
    std::string target = std::string("/dev/") + host_devices.at(i);
    std::string source = "/proc/self/fd/" + std::to_string(fds.at(i));
    if (int error = write_file(target.c_str(), {}, device_mode); error != 0)
      return namespace_failure{"create a device in /dev", error, false};
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return namespace_failure{"bind a device into /dev", errno, false};
  }
  return std::nullopt;
}

// Covers /dev with a tmpfs holding mem and the host's null, zero and full.
std::optional<namespace_failure> lay_out_dev(
    std::span<const std::uint8_t> image) {
  std::array<int, host_devices.size()> fds{};
  for (std::size_t i = 0; i < host_devices.size(); ++i)
    fds.at(i) = open((std::string("/dev/") + host_devices.at(i)).c_str(),
                     O_PATH | O_CLOEXEC);
  std::optional<namespace_failure> failure;
  if (mount("quelbar-replay", "/dev", "tmpfs", MS_NOSUID | MS_NOEXEC,
            "mode=0755") != 0)
    failure = namespace_failure{"mount a tmpfs on /dev", errno, false};
  else if (int error = write_file("/dev/mem", image, memory_mode); error != 0)
    failure = namespace_failure{"write /dev/mem", error, false};
  else
    failure = bind_host_devices(fds);
  for (int fd : fds)
    if (fd >= 0) close(fd);
  return failure;
}

}  // namespace

std::optional<namespace_failure> enter_replay_namespace(
    std::span<const std::uint8_t> image) {
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return namespace_failure{"unshare", errno, true};
  if (auto failure = map_root(uid, gid)) return failure;
  // Mounts made here must not reach the namespace the mounts came from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return namespace_failure{"make / private", errno, false};
  return lay_out_dev(image);
}

bool sysctl_reads(const char* path, std::string_view value) {
  std::ifstream file(path);
  std::string line;
  return std::getline(file, line) && line == value;
}

std::string namespace_hint(const namespace_failure& failure,
                           const namespace_settings& settings) {
  const std::string apparmor =
      settings.apparmor_restricts
          ? ": check sysctl kernel.apparmor_restrict_unprivileged_userns"
          : "";
  if (failure.error == EPERM &&
      (failure.refused || settings.apparmor_restricts))
    return "; the system's policy refuses user namespaces" + apparmor;
  if (failure.error != ENOSPC || !failure.refused) return "";
  if (settings.none_allowed) return "; check sysctl user.max_user_namespaces";
  return "; the kernel's limit on nesting user namespaces, or on their "
         "number (sysctl user.max_user_namespaces), is reached";
}
