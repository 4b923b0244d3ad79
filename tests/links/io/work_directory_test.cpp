// SPDX-License-Identifier: MIT
// The private directory: which TMPDIRs it may be made in, the error that
// names where it could not be, and that once made it is written, entered
// by a tool and removed through its descriptor, whatever its name has
// since become.
#include "work_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "machine.h"
#include "tool_run.h"

namespace {

using ::PrintTo;

constexpr uid_t user = 1000;
constexpr uid_t another = 1001;
constexpr uid_t root = 0;

struct parent_case {
  const char* name;
  mode_t mode;
  uid_t owner;
  bool others_may_rename;
};

const parent_case parent_cases[] = {
    {"sticky and world-writable, as /tmp", 01777, root, false},
    {"another's, world-writable", 0777, another, true},
    {"another's, written by its group", 0775, another, true},
    {"another's, written by them alone", 0755, another, true},
    {"another's, written by nobody", 0555, another, false},
    {"root's, written by root alone", 0755, root, false},
    {"root's, written by its group", 0770, root, true},
    {"the user's own, world-writable", 0777, user, false},
    {"the user's own, private", 0700, user, false},
};

class Parents : public testing::TestWithParam<parent_case> {};

TEST_P(Parents, AreTakenWhereNoOtherUserCanRenameInThem) {
  struct stat status {};
  status.st_mode = S_IFDIR | GetParam().mode;
  status.st_uid = GetParam().owner;
  EXPECT_EQ(others_may_rename(status, user), GetParam().others_may_rename);
}

INSTANTIATE_TEST_SUITE_P(WorkDirectory, Parents,
                         testing::ValuesIn(parent_cases));

std::string file_text(const std::filesystem::path& path) {
  std::ifstream stream(path);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

// A directory of the test's own, set as TMPDIR while it lives.
class scratch_tmpdir {
 public:
  scratch_tmpdir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "work-test.XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    const char* before = std::getenv("TMPDIR");
    if (before != nullptr) before_ = before;
    had_ = before != nullptr;
    setenv("TMPDIR", path_.c_str(), 1);
  }
  scratch_tmpdir(const scratch_tmpdir&) = delete;
  scratch_tmpdir& operator=(const scratch_tmpdir&) = delete;
  scratch_tmpdir(scratch_tmpdir&&) = delete;
  scratch_tmpdir& operator=(scratch_tmpdir&&) = delete;
  ~scratch_tmpdir() {
    if (had_)
      setenv("TMPDIR", before_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::filesystem::remove_all(path_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string before_;
  bool had_ = false;
};

TEST(WorkDirectory, WhereItCannotBeMadeIsNamed) {
  const scratch_tmpdir tmpdir;
  const std::string missing = (tmpdir.path() / "none").string();
  setenv("TMPDIR", missing.c_str(), 1);
  const work_directory work;
  EXPECT_EQ(work.descriptor(), -1);
  EXPECT_EQ(work.error(), "a temporary directory in " + missing +
                              ": No such file or directory");
}

// Its name renamed away and a link to another directory planted in its
// place, as another user could in a directory they can write: what is
// written, what a tool writes and what is removed are all in the
// directory made, and nothing in the link's.
TEST(WorkDirectory, IsReachedThroughItsDescriptorWhateverItsNameBecomes) {
  const scratch_tmpdir tmpdir;
  const std::filesystem::path moved = tmpdir.path() / "moved";
  const std::filesystem::path decoy = tmpdir.path() / "decoy";
  {
    const work_directory work;
    ASSERT_GE(work.descriptor(), 0) << work.error();
    std::filesystem::rename(work.path(), moved);
    std::filesystem::create_directory(decoy);
    std::filesystem::create_directory_symlink(decoy, work.path());

    std::string error;
    ASSERT_TRUE(work.write("given", "bytes", error)) << error;
    const tool_result run = run_tool(
        {"/bin/sh", {"-c", "cat > copied"}, work.descriptor(), "given"});
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(work.file_size("copied"), 5U);
    EXPECT_EQ(file_text(moved / "given"), "bytes");
    EXPECT_EQ(file_text(moved / "copied"), "bytes");
    EXPECT_TRUE(std::filesystem::is_empty(decoy));
  }
  EXPECT_TRUE(std::filesystem::is_empty(moved));
  EXPECT_TRUE(std::filesystem::is_empty(decoy));
}

}  // namespace
