// SPDX-License-Identifier: MIT
// The lines view's KERNEL_IRQS against the functions view's IRQ over
// every capture of tests/data/links with its bug report (the dump with
// --dmesg, --interrupts and --cmdline), as the built quelbar-links prints
// them: each line lists the IRQ of every function on it whose pin is in
// use (ROUTE not none) and not replaced by MSI, when below 16 and not 0,
// and nothing else.  Both views read one IRQ for each function.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "blackbox_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path links_data = fs::path(QUELBAR_TEST_DATA) / "links";

// The captures that hold a dump and the report to go with it.
std::vector<std::string> captures_with_report() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(links_data)) {
    bool whole = entry.is_directory();
    for (const char* part : {"bios.bin", "lspci-xxx.txt", "dmesg.txt",
                             "interrupts.txt", "cmdline.txt"})
      whole = whole && fs::exists(entry.path() / part);
    if (whole) names.push_back(entry.path().filename().string());
  }
  return names;
}

// A raw view's rows after its heading, each split into its cells, and
// each cell into its list's items (raw text writes a list's blanks as
// \x20).
using raw_row = std::vector<std::vector<std::string>>;

std::vector<std::string> split(const std::string& text,
                               const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string::npos;
       at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::vector<raw_row> raw_rows(const std::string& text) {
  std::vector<raw_row> rows;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    raw_row row;
    for (const std::string& cell : split(line, " "))
      row.push_back(cell.empty() ? std::vector<std::string>{}
                                 : split(cell, "\\x20"));
    rows.push_back(row);
  }
  return rows;
}

std::vector<raw_row> view_rows(const std::string& name,
                               const std::vector<std::string>& view) {
  const fs::path dir = links_data / name;
  std::vector<std::string> argv = {
      "quelbar-links",        "-f",        dir / "bios.bin",    "-F",
      dir / "lspci-xxx.txt",  "--dmesg",   dir / "dmesg.txt",   "--interrupts",
      dir / "interrupts.txt", "--cmdline", dir / "cmdline.txt", "-r"};
  argv.insert(argv.end(), view.begin(), view.end());
  const run_result result = run(QUELBAR_LINKS_BINARY, argv);
  // 3: the BIOS area holds no table (qboot's), so no line to compare.
  EXPECT_TRUE(result.status == 0 || result.status == 1 || result.status == 3)
      << name << ": " << result.err;
  return raw_rows(result.out);
}

// The one item of a cell, or empty.
std::string item(const std::vector<std::string>& cell) {
  return cell.empty() ? std::string() : cell.front();
}

using irqs_by_link = std::map<std::string, std::set<unsigned>>;

// From the functions view: the IRQs each line carries for its functions.
irqs_by_link listened_irqs(const std::string& name, std::size_t& counted) {
  irqs_by_link lines;
  for (const raw_row& row :
       view_rows(name, {"-d", "-o", "link,irq,route,msi"})) {
    const std::string link = item(row.at(0));
    const std::string irq = item(row.at(1));
    const std::string route = item(row.at(2));
    if (link.empty()) continue;
    lines[link];
    if (irq.empty() || route == "none" || route == "msi" ||
        item(row.at(3)) == "yes")
      continue;
    const auto number = static_cast<unsigned>(std::stoul(irq));
    if (number == 0 || number >= 16) continue;
    lines[link].insert(number);
    ++counted;
  }
  return lines;
}

// From the lines view: each line's KERNEL_IRQS.
irqs_by_link kernel_irqs(const std::string& name) {
  irqs_by_link lines;
  for (const raw_row& row : view_rows(name, {"-o", "link,kernel_irqs"})) {
    std::set<unsigned>& irqs = lines[item(row.at(0))];
    for (const std::string& irq : row.at(1))
      irqs.insert(static_cast<unsigned>(std::stoul(irq)));
  }
  return lines;
}

TEST(KernelIrqs, EveryLineListsTheIrqsOfItsFunctionsInUse) {
  const std::vector<std::string> names = captures_with_report();
  ASSERT_FALSE(names.empty());
  std::size_t counted = 0;
  for (const std::string& name : names) {
    const irqs_by_link expected = listened_irqs(name, counted);
    irqs_by_link shown = kernel_irqs(name);
    // A line no function is on shows no IRQs.
    std::erase_if(shown, [&](const auto& line) {
      return !expected.contains(line.first) && line.second.empty();
    });
    EXPECT_EQ(shown, expected) << name;
  }
  EXPECT_GT(counted, 0U) << "no function's IRQ was compared";
}

}  // namespace
