// SPDX-License-Identifier: MIT
// A private directory for ACPI's tables, the helper table and the
// sessions' commands, removed with everything in it when done, whatever
// ends the program: SIGINT, SIGTERM and SIGHUP are held while it lives
// (held_signals.h) and delivered once it is gone, and a watcher process
// removes it where the program is killed outright.
#ifndef QUELBAR_LINKS_WORK_DIRECTORY_H_
#define QUELBAR_LINKS_WORK_DIRECTORY_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "held_signals.h"

// "WHAT: " and the system's words for errno.
std::string system_error(const std::string& what);

class work_directory {
 public:
  // Made under $TMPDIR where that is an absolute path, else under /tmp.
  work_directory();
  work_directory(const work_directory&) = delete;
  work_directory& operator=(const work_directory&) = delete;
  work_directory(work_directory&&) = delete;
  work_directory& operator=(work_directory&&) = delete;
  ~work_directory();

  // Empty where the directory could not be made, and then why.
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes a new file `name` of `bytes`, readable by this user alone.
  bool write(const std::string& name, std::string_view bytes,
             std::string& error) const;

 private:
  // Declared first, so that the hold ends after the directory is gone.
  held_signals held_;
  std::string path_;
  std::string error_;
  // The process that removes it if the program dies, and the write end of
  // its pipe, held by the program alone; -1s where there is none.
  struct watcher_process {
    pid_t pid = -1;
    int pipe_end = -1;
  };
  static watcher_process start_watcher(const std::string& path);
  static void dismiss_watcher(const watcher_process& watcher);

  watcher_process watcher_;
};

#endif  // QUELBAR_LINKS_WORK_DIRECTORY_H_
