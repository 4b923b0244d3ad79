// SPDX-License-Identifier: MIT
// A private directory for ACPI's tables, the helper table and the
// sessions' commands, removed with everything in it when done, whatever
// ends the program: SIGINT, SIGTERM and SIGHUP are held while it lives
// (held_signals.h) and delivered once it is gone, and a watcher process
// removes it where the program is killed outright.
//
// It is made in $TMPDIR (or /tmp) opened once as a descriptor, opened at
// once itself without following a link, checked to be this user's own
// with mode 0700, and from then on reached only through its descriptor:
// a name swapped for a link meanwhile changes nothing the program writes,
// runs or removes.  A $TMPDIR that other users can write, without the
// sticky bit that keeps them from renaming what is not theirs, and that
// is not this user's, is refused.
#ifndef QUELBAR_LINKS_WORK_DIRECTORY_H_
#define QUELBAR_LINKS_WORK_DIRECTORY_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "held_signals.h"

// "WHAT: " and the system's words for errno.
std::string system_error(const std::string& what);

// Whether a directory of status `parent` lets a user other than `user`
// (or root) rename or replace what another made in it: written by another
// user, its group or anyone, without the sticky bit, and not `user`'s.
bool others_may_rename(const struct stat& parent, uid_t user);

class work_directory {
 public:
  // Made under $TMPDIR where that is an absolute path, else under /tmp.
  work_directory();
  work_directory(const work_directory&) = delete;
  work_directory& operator=(const work_directory&) = delete;
  work_directory(work_directory&&) = delete;
  work_directory& operator=(work_directory&&) = delete;
  ~work_directory();

  // The directory, open; -1 where it could not be made, and then why.
  int descriptor() const { return directory_; }
  const std::string& error() const { return error_; }
  // Its name when made, for tests that look in it; the program reaches it
  // only through descriptor().
  const std::string& path() const { return path_; }

  // Writes a new file `name` of `bytes`, readable by this user alone.
  bool write(const std::string& name, std::string_view bytes,
             std::string& error) const;
  // The size of its file `name`, a link not followed; none where there
  // is no such file.
  std::optional<std::uint64_t> file_size(const std::string& name) const;

 private:
  // Declared first, so that the hold ends after the directory is gone.
  held_signals held_;
  // The directory it is made in, its name there, and itself, open.
  int parent_ = -1;
  std::string name_;
  int directory_ = -1;
  std::string path_;
  std::string error_;
  // The process that removes it if the program dies, and the write end of
  // its pipe, held by the program alone; -1s where there is none.
  struct watcher_process {
    pid_t pid = -1;
    int pipe_end = -1;
  };
  watcher_process start_watcher() const;
  static void dismiss_watcher(const watcher_process& watcher);
  bool make_in(const std::string& base);
  void release();

  watcher_process watcher_;
};

#endif  // QUELBAR_LINKS_WORK_DIRECTORY_H_
