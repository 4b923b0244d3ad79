// SPDX-License-Identifier: MIT
// The private world a saved area is replayed in: a new user namespace, in
// which the calling user is root, and a new mount namespace whose /dev is
// a tmpfs holding the memory image as mem.  Nothing outside the process's
// own namespaces is changed, and the image lives only in that tmpfs, so it
// goes when the last process in the namespace ends, however it ends.
#ifndef QUELBAR_REPLAY_NAMESPACE_H_
#define QUELBAR_REPLAY_NAMESPACE_H_

#include <cstdint>
#include <optional>
#include <span>

// The step at which entering the namespace failed, and its errno.
// `refused` is set when the kernel would not make the user namespace at
// all (as opposed to a later step failing inside it).
struct namespace_failure {
  const char* step;
  int error;
  bool refused;
};

// Moves the calling process into a new user and mount namespace, as
// `unshare --user --map-root-user --mount` does, and lays out its /dev:
// mem is `image` (mode 0640), and null, zero and full are the host's
// devices where the host has them.  nullopt on success.
std::optional<namespace_failure> enter_replay_namespace(
    std::span<const std::uint8_t> image);

// The sysctl that restricts unprivileged user namespaces where AppArmor
// does so: the name "kernel.apparmor_restrict_unprivileged_userns" if the
// file at `sysctl_path` (its /proc/sys file) reads 1, else nullopt.
std::optional<const char*> apparmor_userns_restriction(const char* sysctl_path);

#endif  // QUELBAR_REPLAY_NAMESPACE_H_
