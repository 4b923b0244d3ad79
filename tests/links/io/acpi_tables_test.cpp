// SPDX-License-Identifier: MIT
// The finding of ACPI's tables in a directory: which files are the DSDT
// and SSDTs (by signature and length field, whatever their names), the
// order of their copies, and the refusals; files that would block or that
// are no files; one table's file and acpidump's text, forged header lines
// among them.
#include "acpi_tables.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "acpidump_text.h"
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
    {"no file at all", {}, {}, ": no DSDT among the files"},
    {"two DSDTs",
     {{"DSDT", aml("DSDT", 'd')}, {"DSDT2", aml("DSDT", 'e')}},
     {},
     ": more than one DSDT"},
};

// What every refusal of --acpi-tables ends with.
const std::string remedy =
    ": give --acpi-tables the DSDT, a directory of the tables (as acpidump "
    "-b writes them) or acpidump's text";

// The path of `name` in `directory`, for the test to look in it.
std::string in(const work_directory& directory, const std::string& name) {
  return directory.path() + "/" + name;
}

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
    found.emplace_back(name, file_bytes(in(work, name)));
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
  outcome expected{c.error == nullptr ? "" : c.error + remedy, {}};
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
  std::filesystem::create_directory(in(source, "SSDT9"));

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
  EXPECT_TRUE(gather_tables(in(work, "none"), work, error).empty());
  EXPECT_EQ(error, in(work, "none") + ": No such file or directory");
}

// Entries that are no table's file, beside a DSDT: links to a file whose
// reads wait for the kernel's log and consume it, and to an endless
// device; a FIFO no one writes; a link to nothing.  Each is passed over
// without a read, and the gathering returns.
TEST(Tables, FilesThatWouldBlockArePassedOver) {
  const work_directory source;
  const work_directory work;
  write_files(source, {{"DSDT", aml("DSDT", 'd')}});
  ASSERT_EQ(symlink("/proc/kmsg", in(source, "SSDT1").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", in(source, "SSDT2").c_str()), 0);
  ASSERT_EQ(mkfifo(in(source, "SSDT3").c_str(), 0600), 0);
  ASSERT_EQ(symlink(in(source, "none").c_str(), in(source, "SSDT4").c_str()),
            0);
  std::string error;
  const std::vector<std::string> names =
      gather_tables(source.path(), work, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(copies_in(work, names),
            (copy_list{{"dsdt0.aml", aml("DSDT", 'd')}}));
}

// acpidump's text of `tables`, as acpidump writes it, each under the
// header line its `header` names ("DSDT" gives "DSDT @ 0x...").
struct dumped {
  std::string header;
  std::string bytes;
};

std::string acpidump_of(const std::vector<dumped>& tables) {
  constexpr std::size_t per_line = 16;
  std::string text;
  for (const dumped& table : tables) {
    text += table.header + " @ 0x0000000000000000\n";
    for (std::size_t at = 0; at < table.bytes.size(); at += per_line) {
      std::array<char, 32> word{};
      std::snprintf(word.data(), word.size(), "    %04zX:", at);
      std::string line = word.data();
      std::string characters;
      for (std::size_t i = at; i < at + per_line; ++i) {
        if (i >= table.bytes.size()) {
          line += "   ";
          continue;
        }
        const auto value = static_cast<unsigned char>(table.bytes[i]);
        std::snprintf(word.data(), word.size(), " %02X", unsigned{value});
        line += word.data();
        characters += value >= 0x20 && value < 0x7F ? table.bytes[i] : '.';
      }
      text += line;
      text += "  ";
      text += characters;
      text += '\n';
    }
    text += "\n";
  }
  return text;
}

// A DSDT whose bytes hold what looks like hex and header lines in the
// column of characters, of a length that ends in a short line.
std::string tricky_dsdt() {
  return bytes_of({.signature = "DSDT", .fill = 'A', .size = header_size + 21})
      .replace(header_size, 12, "\nSSDT @ 0x0\n");
}

struct file_case {
  const char* name;
  std::string bytes;         // of the file given
  std::vector<copy> copies;  // in the order returned
  const char* error;         // after the file's name, before the remedy
};

const file_case file_cases[] = {
    // A DSDT alone is the firmware's tables.
    {"a DSDT's file",
     aml("DSDT", 'd'),
     {{"dsdt0.aml", aml("DSDT", 'd')}},
     nullptr},
    {"an SSDT's file", aml("SSDT", 's'), {}, ": one SSDT table, not the DSDT"},
    {"another table's file",
     aml("FACP", 'f'),
     {},
     ": one FACP table, not the DSDT"},
    {"an empty file", "", {}, ": neither an ACPI table nor acpidump's text"},
    {"lspci's text",
     "00:00.0 Host bridge: Intel Corporation 440FX\n",
     {},
     ": neither an ACPI table nor acpidump's text"},
    // The header lines are marks, never names: a table is what its bytes
    // say, whatever the line over it.
    {"acpidump's text with forged headers",
     acpidump_of({{"../x", aml("SSDT", 's')},
                  {"/q9z", tricky_dsdt()},
                  {"APIC", aml("APIC", 'a')},
                  {"DSDT", aml("SSDT", 't')}}),
     {{"dsdt1.aml", tricky_dsdt()},
      {"ssdt0.aml", aml("SSDT", 's')},
      {"ssdt2.aml", aml("SSDT", 't')}},
     nullptr},
    {"acpidump's text without a DSDT",
     acpidump_of({{"SSDT", aml("SSDT", 's')}}),
     {},
     ": no DSDT among its tables"},
    {"acpidump's text of two DSDTs",
     acpidump_of({{"DSDT", aml("DSDT", 'd')}, {"DSDT", aml("DSDT", 'e')}}),
     {},
     ": more than one DSDT"},
};

class TableFiles : public testing::TestWithParam<file_case> {};

TEST_P(TableFiles, AreTakenOrRefusedByName) {
  const file_case& c = GetParam();
  const work_directory source;
  const work_directory work;
  write_files(source, {{"given", c.bytes}});
  std::string error;
  const std::vector<std::string> names =
      gather_tables(in(source, "given"), work, error);
  outcome expected{
      c.error == nullptr ? "" : in(source, "given") + c.error + remedy, {}};
  for (const copy& each : c.copies)
    expected.made.emplace_back(each.name, each.bytes);
  EXPECT_EQ((outcome{error, copies_in(work, names)}), expected);
  // Nothing but copies of the program's naming was written, in the work
  // directory or beside it.
  for (const auto& entry : std::filesystem::directory_iterator(work.path()))
    EXPECT_TRUE(std::regex_match(entry.path().filename().string(),
                                 std::regex("(dsdt|ssdt)[0-9]+\\.aml")))
        << entry.path();
  EXPECT_FALSE(std::filesystem::exists(work.path() + "/../x.dat"));
  EXPECT_FALSE(std::filesystem::exists("/q9z.dat"));
}

INSTANTIATE_TEST_SUITE_P(Acpi, TableFiles, testing::ValuesIn(file_cases));

TEST(Tables, AFifoGivenIsRefusedWithoutWaiting) {
  const work_directory source;
  const work_directory work;
  ASSERT_EQ(mkfifo(in(source, "fifo").c_str(), 0600), 0);
  std::string error;
  EXPECT_TRUE(gather_tables(in(source, "fifo"), work, error).empty());
  EXPECT_EQ(error, in(source, "fifo") + ": not a regular file" + remedy);
}

// The reading of the text itself: data lines in order make a table, a
// line out of order spoils its table alone, and text outside the tables
// is passed over.
TEST(AcpidumpText, ReadsBytesNotNames) {
  const std::string text =
      "some words first\n"
      "../x @ 0x0000000000000000\n"
      "    0000: 44 53 44 54 01 02 03 04 05 06 07 08 09 0A 0B 0C  "
      "DSDT........\n"
      "    0010: 0D 0E                                            ..\n"
      "\n"
      "SSDT @ 0x0000000000000010\r\n"
      "    0000: 53 53\r\n"
      "    0004: 44 54\r\n"
      "APIC @ 0x0000000000000020\n"
      "0000: 41 50 49 43  APIC\n"
      "    0004: 20 40 20 30  @ 0\n";
  EXPECT_EQ(acpidump_tables(text),
            (std::vector<std::string>{
                "DSDT\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E",
                "", "APIC @ 0"}));
  EXPECT_TRUE(acpidump_tables("    0000: 44 53 44 54\n").empty());
}

}  // namespace
