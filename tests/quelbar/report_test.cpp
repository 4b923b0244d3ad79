// SPDX-License-Identifier: MIT
#include "report.h"

#include <gtest/gtest.h>

#include "pir_builder.h"

namespace {

// Names a case in test output by its name alone.
template <typename Case>
void PrintTo(const Case& c, std::ostream* os) requires requires {
  c.name;
}
{ *os << c.name; }

std::string report_of(const test_window& window, std::size_t offset) {
  pir_header table(window.view(), offset);
  return capture(
      [&](std::FILE* out) { dump_pir_table(table, window.view(), out); });
}

std::string report_of(const table_fields& fields, std::size_t offset = 0x100) {
  test_window window;
  window.put(offset, fields);
  return report_of(window, offset);
}

// The lines from the column titles on.
std::string entry_lines(const std::string& report) {
  return report.substr(report.find("Entry  Location"));
}

constexpr const char* column_titles =
    "Entry  Location  Bus Device Pin  Link  IRQs\n";

TEST(Report, WorkedExampleByteForByte) {
  test_window window;
  window.put(worked_example_offset, worked_example_table());
  EXPECT_EQ(report_of(window, worked_example_offset), worked_example_report);
}

struct irqmask_case {
  std::uint16_t irq_bitmap;
  const char* text;
};

TEST(Report, IrqMaskListsSetBitsAscending) {
  const irqmask_case cases[] = {
      {0x0000, "none"},
      {0x0001, "0"},
      {0x8000, "15"},
      {0x0EB8, "3 4 5 7 9 10 11"},
      {0xFFFF, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"},
  };
  for (const irqmask_case& c : cases)
    EXPECT_EQ(
        capture([&](std::FILE* out) { pci_print_irqmask(c.irq_bitmap, out); }),
        c.text);
}

TEST(Report, SouthbridgeMatchesWholeRouterId) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0x70008086, "Intel 82371SB (Natoma/Triton II/PIIX3)"},
      {0x122E8086, "Intel 82371FB (Triton I/PIIX)"},
      {0x26418086, "Intel 82801FBM (ICH6M)"},
      {0x06861106, "VIA VT82C686/686A/686B (Apollo)"},
      {0x157310B9, "ALi M1573 (Hypertransport)"},
      {0x00000000, "unknown chipset"},
      {0x12348086, "unknown chipset"},  // Intel, but no known device
      {0x80867000, "unknown chipset"},  // halves swapped
      // Routers quelbar-links reads but the report has never named: its
      // output stays what it was for every table.
      {0x29188086, "unknown chipset"},  // ICH9
      {0x71108086, "unknown chipset"},  // PIIX4
      {0x82311106, "unknown chipset"},  // VT8231
      {0x00081039, "unknown chipset"},  // SiS 85C503
  };
  for (auto [id, name] : cases) EXPECT_STREQ(lookup_southbridge(id), name);
}

struct irq_line_case {
  const char* name;
  std::size_t index;
  entry_fields entry;
  char pin;
  pin_fields wire;
  const char* line;
};

const irq_line_case irq_line_cases[] = {
    {"NotConnected", 0, {.slot = 1}, 'A', {0x00, 0xFFFF}, ""},
    {"Embedded",
     3,
     {.bus = 2, .devfn = 0x3F},
     'B',
     {0x61, 0x0C20},
     "  3    embedded    2    7    B   0x61  5 10 11\n"},
    {"WideSlot",
     0,
     {.bus = 255, .devfn = 0xF8, .slot = 200},
     'C',
     {0xFE, 0x8000},
     "  0    slot 200  255   31    C   0xfe  15\n"},
    {"NoIrqs",
     1,
     {.devfn = 0x08, .slot = 9},
     'D',
     {0x04, 0x0000},
     "  1    slot 9      0    1    D   0x04  none\n"},
    {"FourDigitIndex",
     1234,
     {.slot = 12},
     'A',
     {0x60, 0x0002},
     "1234    slot 12     0    0    A   0x60  1\n"},
};

class IrqLineTest : public testing::TestWithParam<irq_line_case> {};

TEST_P(IrqLineTest, PrintsColumns) {
  const irq_line_case& c = GetParam();
  test_window window;
  table_fields table{.entries = {c.entry}};
  window.put(0, table);
  pir_entry entry = pir_header(window.view(), 0).entry(0);
  EXPECT_EQ(capture([&](std::FILE* out) {
              print_irq_line(c.index, entry, c.pin, c.wire.link,
                             c.wire.irq_bitmap, out);
            }),
            c.line);
}

INSTANTIATE_TEST_SUITE_P(Report, IrqLineTest, testing::ValuesIn(irq_line_cases),
                         [](const auto& p) {
                           return std::string(p.param.name);
                         });

TEST(Report, HeaderFieldsAsStored) {
  table_fields table{.version_major = 3,
                     .version_minor = 7,
                     .table_size = 40,
                     .router_bus = 2,
                     .router_devfn = 0xFE,
                     .exclusive_irqs = 0x8421,
                     .compatible_router = 0x12348086,
                     .miniport_data = 0xDEADBEEF};
  std::string report = report_of(table, 0x0);
  EXPECT_EQ(report.substr(0, report.find("Entry")),
            "PCI Interrupt Routing Table at 0x000F0000\r\n"
            "-----------------------------------------\r\n"
            "0x00: Signature:          $PIR\r\n"
            "0x04: Version:            3.7\r\n"
            "0x06: Size:               40 bytes (0 entries)\r\n"
            "0x08: Device:             2:31:6\r\n"
            "0x0a: PCI Exclusive IRQs: 0 5 10 15\r\n"
            "0x0c: Compatible with:    0x12348086 unknown chipset\r\n"
            "0x10: Miniport Data:      0xDEADBEEF\r\n"
            "0x1f: Checksum:           0x96\r\n"
            "\r\n");
}

TEST(Report, EntriesFollowTableSize) {
  entry_fields wired{.devfn = 0x10, .slot = 2};
  wired.pins[0] = {0x01, 0x0008};
  entry_fields unwired{.devfn = 0x18, .slot = 3};
  const struct {
    const char* name = nullptr;
    table_fields table;
    const char* size_line = nullptr;
    const char* entries = nullptr;
  } cases[] = {
      {"HeaderOnly", {.entries = {}}, "32 bytes (0 entries)", ""},
      {"BelowHeader", {.table_size = 16}, "16 bytes (0 entries)", ""},
      {"PartialTrailingRecord",
       {.table_size = 56, .entries = {wired, wired}},
       "56 bytes (1 entries)",
       "  0    slot 2      0    2    A   0x01  3\n"},
      {"UnwiredEntryKeepsItsIndex",
       {.entries = {wired, unwired, wired}},
       "80 bytes (3 entries)",
       "  0    slot 2      0    2    A   0x01  3\n"
       "  2    slot 2      0    2    A   0x01  3\n"},
  };
  for (const auto& c : cases) {
    std::string report = report_of(c.table);
    EXPECT_NE(
        report.find(std::string("Size:               ") + c.size_line + "\r\n"),
        std::string::npos)
        << c.name;
    EXPECT_EQ(entry_lines(report), std::string(column_titles) + c.entries)
        << c.name;
  }
}

TEST(Report, FieldsOutsideWindowAreNamedNotRead) {
  test_window window;
  window.put(0xFFF0, worked_example_table());
  std::string report = report_of(window, 0xFFF0);
  EXPECT_NE(report.find("at 0x000FFFF0\r\n"), std::string::npos);
  EXPECT_NE(report.find("Size:               64 bytes (2 entries)\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("0x0c: Compatible with:    0x70008086 Intel"),
            std::string::npos);
  EXPECT_EQ(report.substr(report.find("0x10:")),
            "0x10: Miniport Data:      outside the BIOS area\r\n"
            "0x1f: Checksum:           outside the BIOS area\r\n"
            "\r\n" +
                std::string(column_titles));
}

TEST(Report, ListsOnlyEntriesInsideWindow) {
  table_fields table = worked_example_table();
  table.table_size = 0x100;  // claims 14 entries; only the first fits
  test_window window;
  window.put(0xFFD0, table);
  std::string report = report_of(window, 0xFFD0);
  EXPECT_NE(report.find("256 bytes (14 entries)\r\n"), std::string::npos);
  EXPECT_NE(report.find("0x1f: Checksum:           0x"), std::string::npos);
  EXPECT_EQ(entry_lines(report),
            std::string(column_titles) +
                "  0    slot 1      0   12    A   0x60  3 4 5 7 9 10 11\n"
                "  0    slot 1      0   12    B   0x61  3 4 5 7 9 10 11\n"
                "  0    slot 1      0   12    C   0x62  3 4 5 7 9 10 11\n"
                "  0    slot 1      0   12    D   0x63  3 4 5 7 9 10 11\n");
}

}  // namespace
