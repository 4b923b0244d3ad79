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
#include <string>
#include <string_view>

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

// Whether the first line of the file at `path` (a /proc/sys file) is
// `value`; false where the file cannot be read.
bool sysctl_reads(const char* path, std::string_view value);

// What the kernel's settings tell of why a namespace could not be made.
struct namespace_settings {
  // kernel.apparmor_restrict_unprivileged_userns is 1: AppArmor lets only
  // the programs its profiles name make and use user namespaces.
  bool apparmor_restricts = false;
  // user.max_user_namespaces is 0 in this process's user namespace.
  bool none_allowed = false;
};

// The end of the message about `failure`, naming the likely cause where
// the error and `settings` tell it, or "" where they do not:
//  - ENOSPC from making the namespace: with `none_allowed`, the sysctl
//    user.max_user_namespaces; else either the limit on nesting user
//    namespaces or a limit on their number that is reached, here or in
//    an enclosing namespace: the kernel gives ENOSPC for both, and neither
//    the depth nor the counts can be read from inside a namespace;
//  - EPERM from making it: the system's policy (a seccomp filter, a
//    container's or AppArmor's rules), naming AppArmor's sysctl where it
//    restricts; EPERM from setting it up, only where AppArmor restricts;
//  - any other error: "".
std::string namespace_hint(const namespace_failure& failure,
                           const namespace_settings& settings);

#endif  // QUELBAR_REPLAY_NAMESPACE_H_
