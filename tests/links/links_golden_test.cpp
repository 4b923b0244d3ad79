// SPDX-License-Identifier: MIT
// The built quelbar-links over the captures of four emulated PCs
// (tests/data/links/NAME: a saved BIOS area and lspci dumps, see the README
// there): every view, in text and in JSON, compared whole, byte for byte,
// with the reviewed output kept beside each capture as
// expected/DUMP/VIEW.txt and VIEW.json (DUMP is the dump's name without
// .txt).  With QUELBAR_UPDATE_GOLDEN=1 in the environment each test writes
// its file from what the binary prints instead, and is reported skipped;
// every file so written must be reviewed against the capture before it is
// committed (HACKING.md).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "blackbox_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path data_dir = QUELBAR_LINKS_DATA;

// One capture and one of its dumps, with or without the rest of the bug
// report (--dmesg dmesg.txt --interrupts interrupts.txt --cmdline
// cmdline.txt; its expected files in expected/DUMP+report/), and the
// status of the findings view over them (1: a finding is an error).
struct capture {
  const char* name;
  const char* dump;  // without .txt
  bool report;
  int check_status;
};

// The 256-byte dumps of every capture, and the 64-byte ones where they show
// what only such a dump gives: MSI unknown, the router's registers unknown.
// A dump alone cannot say how the kernel routed: no error.  With the
// report, the statuses are the kernel's own:
//  - pc-pirq: every function the table routes is heard (dmesg's "PCI INT A
//    -> PIRQ 62" lines, the router's 0a 0a 0b 0b, pci-irqs.txt), and no
//    "nobody cared": 0;
//  - pc-mptable: 01:01.0 listens on IRQ 10 ("PCI->APIC IRQ transform: INT
//    B -> IRQ 10") while link 0x62 goes to 11, and dmesg has "irq 11:
//    nobody cared": 1;
//  - q35-pirq: the kernel took the VGA function for the router ("PIIX/ICH
//    IRQ router [1234:1111]") and wrote its IRQs there: 1;
//  - q35-acpi: ACPI routes ("PCI: Using ACPI for IRQ routing"), every pin
//    on a GSI of 16 or more or MSI (pci-irqs.txt): 0.
const capture captures[] = {
    {"pc-pirq", "lspci-xxx", false, 0},  {"pc-mptable", "lspci-xxx", false, 0},
    {"q35-pirq", "lspci-xxx", false, 0}, {"q35-acpi", "lspci-xxx", false, 0},
    {"pc-pirq", "lspci-x", false, 0},    {"q35-pirq", "lspci-x", false, 0},
    {"pc-pirq", "lspci-xxx", true, 0},   {"pc-mptable", "lspci-xxx", true, 1},
    {"q35-pirq", "lspci-xxx", true, 1},  {"q35-acpi", "lspci-xxx", true, 0},
};

// "lspci-xxx", or "lspci-xxx+report" with the rest of the report.
std::string expected_dir(const capture& machine) {
  return std::string(machine.dump) + (machine.report ? "+report" : "");
}

struct view_option {
  const char* name;  // the expected file's name
  const char* option;
  bool shows_names;     // holds the NAME column, from pci.ids
  bool fails_on_error;  // status 1 where a finding is an error
};

const view_option views[] = {
    {"lines", nullptr, false, false},
    {"devices", "-d", true, false},
    {"check", "-c", false, true},
    {"all", "-a", true, false},
};

struct format {
  const char* extension;
  const char* option;
};

const format formats[] = {{"txt", nullptr}, {"json", "-J"}};

std::string text_of(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The version line of the pci.ids that libpci reads names from, or empty.
std::string names_version() {
  std::ifstream ids(QUELBAR_PCI_IDS);
  const std::string mark = "#\tVersion: ";
  for (std::string line; std::getline(ids, line) && line.starts_with("#");)
    if (line.starts_with(mark)) return line.substr(mark.size());
  return "";
}

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// The version of pci.ids the expected files' names come from.
const fs::path names_version_file = data_dir / "pci-ids.version";

// What `diff -u` says from the expected file to `actual`.
std::string diff_from(const fs::path& expected, const std::string& actual,
                      const fs::path& scratch) {
  const fs::path printed = scratch / "printed";
  write_text(printed, actual);
  return run("diff", {"diff", "-u", expected, printed}).out;
}

// How GoogleTest names a row's parts when a test fails.
void PrintTo(const capture& machine, std::ostream* out) {
  *out << machine.name << " " << expected_dir(machine);
}
void PrintTo(const view_option& shown, std::ostream* out) {
  *out << shown.name;
}
void PrintTo(const format& form, std::ostream* out) { *out << form.extension; }

using golden_row = std::tuple<capture, view_option, format>;

class Golden : public Scratch,
               public testing::WithParamInterface<golden_row> {};

TEST_P(Golden, OutputIsTheReviewedOne) {
  const auto& [machine, shown, form] = GetParam();
  const fs::path dir = data_dir / machine.name;
  std::vector<std::string> argv = {"quelbar-links", "-f", dir / "bios.bin",
                                   "-F",
                                   dir / (std::string(machine.dump) + ".txt")};
  if (machine.report)
    for (const char* part : {"dmesg", "interrupts", "cmdline"}) {
      argv.push_back(std::string("--") + part);
      argv.push_back(dir / (std::string(part) + ".txt"));
    }
  if (shown.option != nullptr) argv.emplace_back(shown.option);
  if (form.option != nullptr) argv.emplace_back(form.option);
  const run_result result = run(QUELBAR_LINKS_BINARY, argv);
  const fs::path expected = dir / "expected" / expected_dir(machine) /
                            (std::string(shown.name) + "." + form.extension);

  const int status = shown.fails_on_error ? machine.check_status : 0;
  EXPECT_EQ(result.status, status);
  EXPECT_EQ(result.err, "");
  const char* update = std::getenv("QUELBAR_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    write_text(expected, result.out);
    if (shown.shows_names)
      write_text(names_version_file, names_version() + "\n");
    GTEST_SKIP() << "wrote " << expected.string()
                 << "; review it against the capture before committing it";
  }
  ASSERT_TRUE(fs::exists(expected)) << expected.string() << " is missing";
  if (result.out == text_of(expected)) return;
  const std::string diff = diff_from(expected, result.out, dir_);
  const std::string made_with = first_line(text_of(names_version_file));
  const std::string here = names_version();
  if (shown.shows_names && here != made_with)
    GTEST_SKIP() << "names come from pci.ids: the expected files' from its "
                 << "version " << made_with << ", this machine's from "
                 << (here.empty() ? "an unknown one" : "version " + here)
                 << "; this difference may be the names', so it is not "
                 << "counted:\n"
                 << diff;
  ADD_FAILURE() << "the output is not " << expected.string() << ":\n" << diff;
}

std::string row_name(const testing::TestParamInfo<golden_row>& info) {
  const auto& [machine, shown, form] = info.param;
  std::string name = std::string(machine.name) + "_" + expected_dir(machine) +
                     "_" + shown.name + "_" + form.extension;
  for (char& c : name)
    if (c == '-' || c == '+') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Captures, Golden,
                         testing::Combine(testing::ValuesIn(captures),
                                          testing::ValuesIn(views),
                                          testing::ValuesIn(formats)),
                         row_name);

}  // namespace
