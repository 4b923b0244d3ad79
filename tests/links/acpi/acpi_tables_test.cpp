// SPDX-License-Identifier: MIT
// The finding of ACPI's tables in a directory: which files are the DSDT
// and SSDTs (by signature and length field, whatever their names), the
// order of their copies, and the refusals.
#include "acpi_tables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "machine.h"
#include "work_directory.h"

namespace {

using ::PrintTo;

constexpr std::size_t header_size = 36;

// A table's bytes: a header that says `signature` and `length` (without
// one, its size), then `fill` to tell the copies apart, `size` in all.
struct table {
  const char* signature = "";
  char fill = 0;
  std::size_t size = header_size;
  std::optional<std::uint32_t> length;
};

std::string bytes_of(const table& made) {
  std::string bytes(made.size, made.fill);
  bytes.replace(0, 4, made.signature);
  const std::uint32_t length =
      made.length.value_or(static_cast<std::uint32_t>(made.size));
  for (std::size_t index = 0; index < 4; ++index)
    bytes[4 + index] = static_cast<char>((length >> (8 * index)) & 0xFFU);
  return bytes;
}

std::string aml(const char* signature, char fill) {
  return bytes_of({.signature = signature, .fill = fill});
}

struct file {
  const char* name;
  std::string bytes;
};

struct copy {
  const char* name;  // in the work directory
  std::string bytes;
};

struct tables_case {
  const char* name;
  std::vector<file> files;
  std::vector<copy> copies;  // in the order returned
  const char* error;         // after the directory's name; nullptr: none
};

const tables_case tables_cases[] = {
    // sysfs's names: SSDT2 before SSDT10, and the tables that are not AML
    // left out; each copy is numbered among all the copies.
    {"the machine's names",
     {{"APIC", aml("APIC", 'a')},
      {"SSDT10", aml("SSDT", 'x')},
      {"DSDT", aml("DSDT", 'd')},
      {"SSDT2", aml("SSDT", 'b')},
      {"FACP", aml("FACP", 'f')}},
     {{"dsdt0.aml", aml("DSDT", 'd')},
      {"ssdt1.aml", aml("SSDT", 'b')},
      {"ssdt2.aml", aml("SSDT", 'x')}},
     nullptr},
    // acpixtract's: an SSDT's file first by name, the DSDT still first.
    {"the DSDT first whatever its name",
     {{"dsdt.dat", aml("DSDT", 'd')},
      {"apic.dat", aml("APIC", 'a')},
      {"acpi.dat", aml("SSDT", 's')}},
     {{"dsdt1.aml", aml("DSDT", 'd')}, {"ssdt0.aml", aml("SSDT", 's')}},
     nullptr},
    // Bytes past the length field's are not the table's; a length past
    // the file's end or inside the header makes no table.
    {"lengths",
     {{"DSDT", bytes_of({.signature = "DSDT",
                         .fill = 'd',
                         .size = header_size + 10,
                         .length = header_size + 4})},
      {"SSDT1",
       bytes_of({.signature = "SSDT", .fill = 's', .length = header_size + 1})},
      {"SSDT2",
       bytes_of({.signature = "SSDT", .fill = 't', .length = header_size - 1})},
      {"SSDT3", "SSDT"}},
     {{"dsdt0.aml",
       bytes_of({.signature = "DSDT", .fill = 'd', .size = header_size + 4})}},
     nullptr},
    {"hidden files are passed over",
     {{"DSDT", aml("DSDT", 'd')}, {".DSDT", aml("DSDT", 'h')}},
     {{"dsdt0.aml", aml("DSDT", 'd')}},
     nullptr},
    {"no DSDT", {{"SSDT", aml("SSDT", 's')}}, {}, ": no DSDT among the files"},
    {"two DSDTs",
     {{"DSDT", aml("DSDT", 'd')}, {"DSDT2", aml("DSDT", 'e')}},
     {},
     ": more than one DSDT"},
};

std::string file_bytes(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  std::stringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

void write_files(const work_directory& directory,
                 const std::vector<file>& files) {
  std::string error;
  for (const file& each : files)
    ASSERT_TRUE(directory.write(each.name, each.bytes, error)) << error;
}

using copy_list = std::vector<std::pair<std::string, std::string>>;

// The names `gather_tables` returned, each with its file's bytes.
copy_list copies_in(const work_directory& work,
                    const std::vector<std::string>& names) {
  copy_list found;
  found.reserve(names.size());
  for (const std::string& name : names)
    found.emplace_back(name, file_bytes(work.file(name)));
  return found;
}

// What became of a case: its error past the directory's name, and the
// copies.
struct outcome {
  std::string error;
  copy_list made;
  bool operator==(const outcome&) const = default;
};

void PrintTo(const outcome& result, std::ostream* os) {
  *os << "error \"" << result.error << "\", " << result.made.size()
      << " copies:";
  for (const auto& [name, bytes] : result.made)
    *os << " " << name << " (" << bytes.size() << " bytes, last '"
        << (bytes.empty() ? ' ' : bytes.back()) << "')";
}

outcome expected_outcome(const tables_case& c) {
  outcome expected{c.error == nullptr ? "" : c.error, {}};
  for (const copy& each : c.copies)
    expected.made.emplace_back(each.name, each.bytes);
  return expected;
}

class Tables : public testing::TestWithParam<tables_case> {};

TEST_P(Tables, AreCopiedByTheirSignatures) {
  const tables_case& c = GetParam();
  const work_directory source;
  const work_directory work;
  write_files(source, c.files);
  // A directory is no table, whatever its name.
  std::filesystem::create_directory(source.file("SSDT9"));

  std::string error;
  const std::vector<std::string> names =
      gather_tables(source.path(), work, error);
  if (error.starts_with(source.path())) error.erase(0, source.path().size());
  EXPECT_EQ((outcome{error, copies_in(work, names)}), expected_outcome(c));
}

INSTANTIATE_TEST_SUITE_P(Acpi, Tables, testing::ValuesIn(tables_cases));

TEST(Tables, AMissingPathIsSaidInTheSystemsWords) {
  const work_directory work;
  std::string error;
  EXPECT_TRUE(gather_tables(work.file("none"), work, error).empty());
  EXPECT_EQ(error, work.file("none") + ": No such file or directory");
}

}  // namespace
