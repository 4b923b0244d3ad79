// SPDX-License-Identifier: MIT
// A private directory for ACPI's tables, the helper table and the
// sessions' commands, removed with everything in it when done.
#ifndef QUELBAR_LINKS_WORK_DIRECTORY_H_
#define QUELBAR_LINKS_WORK_DIRECTORY_H_

#include <string>
#include <string_view>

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
  std::string path_;
  std::string error_;
};

#endif  // QUELBAR_LINKS_WORK_DIRECTORY_H_
