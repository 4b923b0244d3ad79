// SPDX-License-Identifier: MIT
// The built quelbar-links over the captures of emulated PCs kept in
// tests/data (links/NAME: a saved BIOS area and lspci dumps; acpi/NAME:
// a BIOS area and ACPI's tables; see the READMEs there): every view, in
// aligned text to a pipe and to a terminal 80 columns wide, in raw text
// and in JSON, compared whole, byte for byte, with the reviewed output
// kept beside each capture (links/NAME/expected/DUMP/VIEW.FORM, DUMP the
// dump's name without .txt; acpi/NAME/expected/VIEW.FORM).  On the
// terminal every line must also fit its 80 columns.  With
// QUELBAR_UPDATE_GOLDEN=1 in the environment each test writes its file
// from what the binary prints instead, and is reported skipped; every file
// so written must be reviewed against the capture before it is committed
// (HACKING.md).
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

const fs::path data_dir = QUELBAR_TEST_DATA;

// One capture: its name for the tests, the folder of its expected files
// under tests/data, the inputs (paths under tests/data), and the status
// of the findings view over it (1: a finding is an error).
struct capture {
  std::string name;
  std::string expected;
  std::vector<std::string> inputs;
  int check_status;
  bool needs_acpica;  // ACPI's tables are among its inputs
  // What it says on standard error: nothing where the BIOS area holds a
  // table; the line that says it holds none otherwise, with status 3 for
  // the views that judge nothing.
  std::string no_table_line;
};

// One of a capture's dumps, with or without the rest of the bug report
// (--dmesg dmesg.txt --interrupts interrupts.txt --cmdline cmdline.txt; its
// expected files in expected/DUMP+report/).
capture links_capture(const std::string& name, const std::string& dump,
                      bool report, int check_status) {
  const std::string dir = "links/" + name;
  std::vector<std::string> inputs = {"-f", dir + "/bios.bin", "-F",
                                     dir + "/" + dump + ".txt"};
  if (report)
    for (const char* part : {"dmesg", "interrupts", "cmdline"}) {
      inputs.push_back(std::string("--") + part);
      inputs.push_back(dir + "/" + part + ".txt");
    }
  return {name + "_" + dump + (report ? "_report" : ""),
          dir + "/expected/" + dump + (report ? "+report" : ""),
          std::move(inputs),
          check_status,
          false,
          ""};
}

// The firmware of tests/data/acpi with the dump of a boot of the same
// machine, as acpi_golden_test.sh reads them.
capture acpi_capture(const std::string& name, const std::string& boot) {
  const std::string dir = "acpi/" + name;
  return {"acpi_" + name,
          dir + "/expected",
          {"-f", dir + "/bios.bin", "--acpi-tables", dir + "/acpi/tables", "-F",
           "links/" + boot + "/lspci-xxx.txt"},
          0,
          true,
          ""};
}

// The 256-byte dumps of every capture of tests/data/links, and the 64-byte
// ones where they show what only such a dump gives: MSI unknown, the
// router's registers unknown.  A dump alone cannot say how the kernel
// routed: no error.  With the report, the statuses are the kernel's own:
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
const std::vector<capture> links_captures = {
    links_capture("pc-pirq", "lspci-xxx", false, 0),
    links_capture("pc-mptable", "lspci-xxx", false, 0),
    links_capture("q35-pirq", "lspci-xxx", false, 0),
    links_capture("q35-acpi", "lspci-xxx", false, 0),
    links_capture("pc-pirq", "lspci-x", false, 0),
    links_capture("q35-pirq", "lspci-x", false, 0),
    links_capture("pc-pirq", "lspci-xxx", true, 0),
    links_capture("pc-mptable", "lspci-xxx", true, 1),
    links_capture("q35-pirq", "lspci-xxx", true, 1),
    links_capture("q35-acpi", "lspci-xxx", true, 0),
};

const std::vector<capture> acpi_captures = {
    acpi_capture("pc", "pc-pirq"),
    acpi_capture("q35", "q35-acpi"),
};

struct view_option {
  const char* name;  // the expected file's name
  const char* option;
  bool shows_names;     // holds the NAME column, from pci.ids
  bool fails_on_error;  // status 1 where a finding is an error
};

// qboot's BIOS area holds no table; its ACPI tables route the same pins
// (tests/data/links/README.md).  -c finds no error there: 3.
const std::vector<capture> no_table_captures = {
    {"qboot_acpi",
     "links/qboot/expected/lspci-xxx+acpi",
     {"-f", "links/qboot/bios.bin", "--acpi-tables", "links/qboot/acpi/tables",
      "-F", "links/qboot/lspci-xxx.txt"},
     3,
     true,
     "quelbar-links: PIR table signature not found; ACPI's routing is shown "
     "alone\n"},
};

const view_option links_views[] = {
    {"lines", nullptr, false, false}, {"devices", "-d", true, false},
    {"tree", "-T", true, false},      {"check", "-c", false, true},
    {"all", "-a", true, false},
};

// Over ACPI's tables: the ACPI view, --all (whose text and JSON
// acpi_golden_test.sh compares) and the tree.
const view_option acpi_views[] = {
    {"acpi", "--acpi", false, false},
    {"all", "-a", true, false},
    {"tree", "-T", true, false},
};

struct format {
  const char* extension;
  const char* option;
  bool terminal;  // written to a terminal 80 columns wide
};

const format formats[] = {{"txt", nullptr, false},
                          {"tty", nullptr, true},
                          {"raw", "-r", false},
                          {"json", "-J", false}};
const format acpi_formats[] = {{"tty", nullptr, true}, {"raw", "-r", false}};
const format acpi_view_formats[] = {{"txt", nullptr, false},
                                    {"json", "-J", false}};

constexpr std::size_t terminal_columns = 80;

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
const fs::path names_version_file = data_dir / "links" / "pci-ids.version";

// What `diff -u` says from the expected file to `actual`.
std::string diff_from(const fs::path& expected, const std::string& actual,
                      const fs::path& scratch) {
  const fs::path printed = scratch / "printed";
  write_text(printed, actual);
  return run("diff", {"diff", "-u", expected, printed}).out;
}

// The lines of `text` wider than `columns` (in characters: UTF-8 sequences
// count once), each with its number.
std::string lines_wider_than(const std::string& text, std::size_t columns) {
  std::string wide;
  std::istringstream lines(text);
  std::size_t number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    std::size_t width = 0;
    for (const char byte : line)
      if ((static_cast<unsigned char>(byte) & 0xc0U) != 0x80U) ++width;
    if (width > columns)
      wide += std::to_string(number) + " (" + std::to_string(width) +
              "): " + line + "\n";
  }
  return wide;
}

struct printed {
  int status = -1;
  std::string out;
  std::string err;  // on a terminal, it comes with the output
};

printed run_view(const capture& machine, const view_option& shown,
                 const format& form) {
  std::vector<std::string> argv = {"quelbar-links"};
  for (const std::string& input : machine.inputs)
    argv.push_back(input.starts_with("-") ? input
                                          : (data_dir / input).string());
  if (shown.option != nullptr) argv.emplace_back(shown.option);
  if (form.option != nullptr) argv.emplace_back(form.option);
  if (form.terminal) {
    const terminal_run seen =
        run_on_terminal(QUELBAR_LINKS_BINARY, argv, terminal_columns);
    return {seen.status, seen.seen, ""};
  }
  const run_result result = run(QUELBAR_LINKS_BINARY, argv);
  return {result.status, result.out, result.err};
}

void expect_fits_terminal(const std::string& out) {
  EXPECT_EQ(lines_wider_than(out, terminal_columns), "")
      << "lines wider than the terminal's " << terminal_columns << " columns";
}

// Whether the expected files are to be written instead of compared.
bool updating() {
  const char* update = std::getenv("QUELBAR_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

void write_expected(const fs::path& expected, const std::string& out,
                    const view_option& shown) {
  write_text(expected, out);
  if (shown.shows_names) write_text(names_version_file, names_version() + "\n");
}

bool acpica_missing() {
  return !fs::exists("/usr/bin/acpiexec") || !fs::exists("/usr/bin/iasl");
}

// How GoogleTest names a row's parts when a test fails.
void PrintTo(const capture& machine, std::ostream* out) {
  *out << machine.name;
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
  if (machine.needs_acpica && acpica_missing())
    GTEST_SKIP() << "acpica-tools is missing (/usr/bin/acpiexec, iasl)";
  const printed result = run_view(machine, shown, form);
  const fs::path expected = data_dir / machine.expected /
                            (std::string(shown.name) + "." + form.extension);

  const int quiet_status = machine.no_table_line.empty() ? 0 : 3;
  const int status = shown.fails_on_error ? machine.check_status : quiet_status;
  EXPECT_EQ(result.status, status);
  // A terminal takes standard error too, and the expected file holds it.
  EXPECT_EQ(result.err, form.terminal ? "" : machine.no_table_line);
  if (form.terminal) expect_fits_terminal(result.out);
  if (updating()) {
    write_expected(expected, result.out, shown);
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
  std::string name = machine.name + "_" + shown.name + "_" + form.extension;
  for (char& c : name)
    if (c == '-' || c == '+') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Captures, Golden,
                         testing::Combine(testing::ValuesIn(links_captures),
                                          testing::ValuesIn(links_views),
                                          testing::ValuesIn(formats)),
                         row_name);
INSTANTIATE_TEST_SUITE_P(Acpi, Golden,
                         testing::Combine(testing::ValuesIn(acpi_captures),
                                          testing::ValuesIn(acpi_views),
                                          testing::ValuesIn(acpi_formats)),
                         row_name);
// Without a table: the ACPI view and the findings.
const view_option no_table_views[] = {
    {"acpi", "--acpi", false, false},
    {"check", "-c", false, true},
};
INSTANTIATE_TEST_SUITE_P(NoTable, Golden,
                         testing::Combine(testing::ValuesIn(no_table_captures),
                                          testing::ValuesIn(no_table_views),
                                          testing::ValuesIn(formats)),
                         row_name);
INSTANTIATE_TEST_SUITE_P(AcpiView, Golden,
                         testing::Combine(testing::ValuesIn(acpi_captures),
                                          testing::Values(acpi_views[0]),
                                          testing::ValuesIn(acpi_view_formats)),
                         row_name);

}  // namespace
