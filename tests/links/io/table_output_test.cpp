// SPDX-License-Identifier: MIT
// The output module over small hand-made views, written through the real
// libsmartcols into a file and compared byte for byte with what a reader
// sees: aligned text, raw, no headings, chosen columns, and JSON with its
// numbers, arrays, booleans and nulls, one view or several in one object.
#include "table_output.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using numbers = std::vector<std::uint64_t>;
using texts = std::vector<std::string>;

// A view of lines with a value of every kind, and one of each kind
// missing.  The name holds JSON's special characters and brackets.
const column line_columns[] = {
    {"LINK", "link value", column_type::link, true},
    {"IRQS", "IRQs allowed", column_type::numbers, true},
    {"PINS", "table pins", column_type::texts, true},
    {"ROUTED", "router's IRQ", column_type::number, true},
    {"MSI", "uses MSI", column_type::boolean, false},
    {"NAME", "a name", column_type::text, false},
};

view lines_fixture() {
  return {"links",
          "Lines",
          line_columns,
          {
              {std::uint64_t{0x60}, numbers{3, 4, 10, 11},
               texts{"00:01 A", "00:02 B"}, std::uint64_t{11}, true,
               std::string{R"(PIIX3 "ISA" [null])"}},
              {std::uint64_t{0x61},
               numbers{},
               texts{"00:03 A"},
               {},
               false,
               std::string{"e1000"}},
              {std::uint64_t{0x6b}, {}, texts{}, std::uint64_t{5}, {}, {}},
          }};
}

const column finding_columns[] = {
    {"SEVERITY", "how bad", column_type::text, true},
    {"CODE", "what", column_type::text, true},
    {"WHERE", "where", column_type::text, false},
};

view findings_fixture() {
  return {"findings",
          "Findings",
          finding_columns,
          {
              {std::string{"error"}, std::string{"no-entry"},
               std::string{"00:07.0"}},
              {std::string{"note"}, std::string{"empty-entry"},
               std::string{"00:05"}},
          }};
}

const column device_columns[] = {
    {"DEVICE", "address", column_type::text, true},
    {"IRQ", "kernel's IRQ", column_type::number, true},
    {"VIA", "bridges", column_type::texts, false},
};

view empty_devices_fixture() {
  return {"devices", "Functions", device_columns, {}};
}

// The functions view with a row, headed by a note as the live kernel's
// routing heads it.
view noted_device_fixture(std::string note) {
  view noted = empty_devices_fixture();
  noted.rows = {{std::string{"0000:00:03.0"}, std::uint64_t{11}, texts{}}};
  noted.note = view_note{"routing", std::move(note)};
  return noted;
}

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct written_output {
  bool ok = false;
  std::string text;
};

// What write_views puts in a file.
written_output write(const std::vector<view>& views,
                     const output_options& options) {
  const std::unique_ptr<std::FILE, file_closer> file(std::tmpfile());
  if (!file) return {};
  written_output out;
  out.ok = write_views(views, options, file.get());
  std::rewind(file.get());
  int c = 0;
  while ((c = std::fgetc(file.get())) != EOF) out.text += static_cast<char>(c);
  return out;
}

std::string text_of(const std::vector<view>& views,
                    const output_options& options) {
  const written_output out = write(views, options);
  EXPECT_TRUE(out.ok);
  return out.text;
}

output_options with_columns(std::vector<std::string> names,
                            bool add_to_defaults = false) {
  output_options options;
  options.columns = {std::move(names), add_to_defaults};
  return options;
}

output_options json_with(std::vector<std::string> names) {
  output_options options = with_columns(std::move(names));
  options.json = true;
  return options;
}

TEST(TableOutputText,
     DefaultColumnsAlignedWithLinksInHexAndListsCommaSeparated) {
  EXPECT_EQ(text_of({lines_fixture()}, {}),
            "LINK IRQS      PINS            ROUTED\n"
            "0x60 3,4,10,11 00:01 A,00:02 B     11\n"
            "0x61           00:03 A         \n"
            "0x6b                                5\n");
}

TEST(TableOutputText, RawEscapesBlanksAndNoHeadingsDropsTheHeader) {
  output_options raw;
  raw.raw = true;
  EXPECT_EQ(text_of({lines_fixture()}, raw),
            "LINK IRQS PINS ROUTED\n"
            "0x60 3\\x204\\x2010\\x2011 00:01\\x20A\\x2000:02\\x20B 11\n"
            "0x61  00:03\\x20A \n"
            "0x6b   5\n");
  output_options bare;
  bare.no_headings = true;
  EXPECT_EQ(text_of({lines_fixture()}, bare),
            "0x60 3,4,10,11 00:01 A,00:02 B     11\n"
            "0x61           00:03 A         \n"
            "0x6b                                5\n");
}

// -o names columns in any case and in the order shown; +LIST adds them
// after the defaults.  Booleans are yes and no, a missing one empty.
TEST(TableOutputText, ChosenColumnsInTheOrderNamed) {
  EXPECT_EQ(text_of({lines_fixture()}, with_columns({"name", "Msi", "LINK"})),
            "NAME               MSI LINK\n"
            "PIIX3 \"ISA\" [null] yes 0x60\n"
            "e1000              no  0x61\n"
            "                       0x6b\n");
  EXPECT_EQ(text_of({lines_fixture()}, with_columns({"MSI"}, true)),
            "LINK IRQS      PINS            ROUTED MSI\n"
            "0x60 3,4,10,11 00:01 A,00:02 B     11 yes\n"
            "0x61           00:03 A                no\n"
            "0x6b                                5 \n");
}

// With several views each comes under its title, a blank line between;
// one that has none of the chosen columns is left out, and one without
// rows shows its title alone (in raw output, nothing).
TEST(TableOutputText, SeveralViewsUnderTheirTitles) {
  const std::vector<view> all = {lines_fixture(), empty_devices_fixture(),
                                 findings_fixture()};
  EXPECT_EQ(text_of(all, {}),
            "Lines\n"
            "LINK IRQS      PINS            ROUTED\n"
            "0x60 3,4,10,11 00:01 A,00:02 B     11\n"
            "0x61           00:03 A         \n"
            "0x6b                                5\n"
            "\n"
            "Functions\n"
            "\n"
            "Findings\n"
            "SEVERITY CODE\n"
            "error    no-entry\n"
            "note     empty-entry\n");
  EXPECT_EQ(text_of(all, with_columns({"CODE", "WHERE"})),
            "Findings\n"
            "CODE        WHERE\n"
            "no-entry    00:07.0\n"
            "empty-entry 00:05\n");
  // Raw output, read by column, has no titles: each view's header row
  // begins it.
  output_options raw;
  raw.raw = true;
  EXPECT_EQ(text_of(all, raw),
            "LINK IRQS PINS ROUTED\n"
            "0x60 3\\x204\\x2010\\x2011 00:01\\x20A\\x2000:02\\x20B 11\n"
            "0x61  00:03\\x20A \n"
            "0x6b   5\n"
            "SEVERITY CODE\n"
            "error no-entry\n"
            "note empty-entry\n");
}

// Numbers and links are JSON numbers, lists arrays (an empty list [],
// none null), booleans true, false or null, missing text null.
TEST(TableOutputJson, EveryTypeAndNull) {
  EXPECT_EQ(text_of({lines_fixture()}, json_with({"LINK", "IRQS", "PINS",
                                                  "ROUTED", "MSI", "NAME"})),
            R"({
   "links": [
      {
         "link": 96,
         "irqs": [
             3, 4, 10, 11
         ],
         "pins": [
             "00:01 A", "00:02 B"
         ],
         "routed": 11,
         "msi": true,
         "name": "PIIX3 \"ISA\" [null]"
      },{
         "link": 97,
         "irqs": [],
         "pins": [
             "00:03 A"
         ],
         "routed": null,
         "msi": false,
         "name": "e1000"
      },{
         "link": 107,
         "irqs": null,
         "pins": [],
         "routed": 5,
         "msi": null,
         "name": null
      }
   ]
}
)");
}

// A row with fewer cells than its view has columns has no value in the
// rest.
TEST(TableOutputJson, CellsMissingFromARowAreNull) {
  view short_row = findings_fixture();
  short_row.rows = {{std::string{"warning"}}};
  EXPECT_EQ(text_of({short_row}, json_with({"SEVERITY", "CODE", "WHERE"})),
            R"({
   "findings": [
      {
         "severity": "warning",
         "code": null,
         "where": null
      }
   ]
}
)");
}

// Firmware's bytes that are no UTF-8 (a name of Latin-1, a cut-off
// sequence) reach JSON as U+FFFD, in texts, lists and notes alike.
TEST(TableOutputJson, TextIsWellFormedUtf8) {
  const std::string bad = "LNK\xC4\xE2\x82";
  const std::string shown = "LNK\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
  view findings = findings_fixture();
  findings.rows = {{std::string{"note"}, bad, std::string{"caf\xC3\xA9"}}};
  view devices = noted_device_fixture(bad);
  devices.rows = {{std::string{"0000:00:03.0"}, std::uint64_t{11}, texts{bad}}};
  EXPECT_EQ(text_of({findings, devices},
                    json_with({"SEVERITY", "CODE", "WHERE", "DEVICE", "VIA"})),
            "{\n"
            "   \"routing\": \"" +
                shown +
                "\",\n"
                "   \"findings\": [\n"
                "      {\n"
                "         \"severity\": \"note\",\n"
                "         \"code\": \"" +
                shown +
                "\",\n"
                "         \"where\": \"caf\xC3\xA9\"\n"
                "      }\n"
                "   ],\n"
                "   \"devices\": [\n"
                "      {\n"
                "         \"device\": \"0000:00:03.0\",\n"
                "         \"via\": [\n"
                "             \"" +
                shown +
                "\"\n"
                "         ]\n"
                "      }\n"
                "   ]\n"
                "}\n");
}

// Several views are one object holding an array for each, in order; a
// view without rows is an empty array, and one without any of the chosen
// columns is left out.
TEST(TableOutputJson, SeveralViewsInOneObject) {
  output_options json;
  json.json = true;
  const std::vector<view> all = {findings_fixture(), empty_devices_fixture(),
                                 lines_fixture()};
  EXPECT_EQ(text_of(all, json),
            R"({
   "findings": [
      {
         "severity": "error",
         "code": "no-entry"
      },{
         "severity": "note",
         "code": "empty-entry"
      }
   ],
   "devices": [

   ],
   "links": [
      {
         "link": 96,
         "irqs": [
             3, 4, 10, 11
         ],
         "pins": [
             "00:01 A", "00:02 B"
         ],
         "routed": 11
      },{
         "link": 97,
         "irqs": [],
         "pins": [
             "00:03 A"
         ],
         "routed": null
      },{
         "link": 107,
         "irqs": null,
         "pins": [],
         "routed": 5
      }
   ]
}
)");
  EXPECT_EQ(text_of(all, json_with({"code", "via"})),
            R"({
   "findings": [
      {
         "code": "no-entry"
      },{
         "code": "empty-entry"
      }
   ],
   "devices": [

   ]
}
)");
}

// A view's note is a line over its table in aligned text, under the
// title where there are several views; in JSON the object's first member,
// ahead of every array.  Scripts that read by column (raw, no headings)
// do not get it; a view left out takes its note with it.
TEST(TableOutputNote, WhereTheNoteGoes) {
  const std::string note = "IRQs 9 (IO-APIC), 11 (XT-PIC)";
  // Before it, a line that is the functions view's title.
  view like_title = findings_fixture();
  like_title.rows = {{std::string{"note"}, std::string{"Functions"}}};
  output_options raw;
  raw.raw = true;
  output_options bare;
  bare.no_headings = true;
  output_options json;
  json.json = true;
  output_options bare_json = json;
  bare_json.no_headings = true;
  const struct {
    const char* what;
    std::vector<view> views;
    output_options options;
    const char* want;
  } cases[] = {
      {"alone: its first line",
       {noted_device_fixture(note)},
       {},
       "IRQs 9 (IO-APIC), 11 (XT-PIC)\n"
       "DEVICE       IRQ\n"
       "0000:00:03.0  11\n"},
      {"under its title among others",
       {findings_fixture(), noted_device_fixture(note)},
       {},
       "Findings\n"
       "SEVERITY CODE\n"
       "error    no-entry\n"
       "note     empty-entry\n"
       "\n"
       "Functions\n"
       "IRQs 9 (IO-APIC), 11 (XT-PIC)\n"
       "DEVICE       IRQ\n"
       "0000:00:03.0  11\n"},
      {"a line like its title before it does not draw it",
       {like_title, noted_device_fixture(note)},
       with_columns({"CODE", "DEVICE"}),
       "Findings\n"
       "CODE\n"
       "Functions\n"
       "\n"
       "Functions\n"
       "IRQs 9 (IO-APIC), 11 (XT-PIC)\n"
       "DEVICE\n"
       "0000:00:03.0\n"},
      {"raw: none",
       {noted_device_fixture(note)},
       raw,
       "DEVICE IRQ\n"
       "0000:00:03.0 11\n"},
      {"no headings: none",
       {noted_device_fixture(note)},
       bare,
       "0000:00:03.0  11\n"},
      {"left out with its view",
       {findings_fixture(), noted_device_fixture(note)},
       with_columns({"CODE"}),
       "Findings\n"
       "CODE\n"
       "no-entry\n"
       "empty-entry\n"},
      {"JSON: the first member, ahead of the views before its own",
       {findings_fixture(), noted_device_fixture(note)},
       json_with({"CODE", "DEVICE"}),
       R"json({
   "routing": "IRQs 9 (IO-APIC), 11 (XT-PIC)",
   "findings": [
      {
         "code": "no-entry"
      },{
         "code": "empty-entry"
      }
   ],
   "devices": [
      {
         "device": "0000:00:03.0"
      }
   ]
}
)json"},
      {"JSON without headings too",
       {noted_device_fixture(note)},
       bare_json,
       R"json({
   "routing": "IRQs 9 (IO-APIC), 11 (XT-PIC)",
   "devices": [
      {
         "device": "0000:00:03.0",
         "irq": 11
      }
   ]
}
)json"},
      {"text: a terminal's escapes shown escaped, as a message's names",
       {noted_device_fixture("pci=noacpi,\x1b]0;owned\x07\x1b[2J")},
       with_columns({"DEVICE"}),
       "pci=noacpi,\\033]0;owned\\007\\033[2J\n"
       "DEVICE\n"
       "0000:00:03.0\n"},
      {"JSON: quotes, backslashes and control characters escaped",
       {noted_device_fixture("a \"b\" \\ c\td\x01")},
       json_with({"DEVICE"}),
       R"json({
   "routing": "a \"b\" \\ c\u0009d\u0001",
   "devices": [
      {
         "device": "0000:00:03.0"
      }
   ]
}
)json"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_of(c.views, c.options), c.want) << c.what;
}

// A function's row with every kind of long cell: an address, a name cut
// on a terminal, numbers in ranges, a list of addresses one a line, and
// a sentence wrapped at its blanks.
const column long_columns[] = {
    {"DEVICE", "address", column_type::address, true, column_fit::whole},
    {"NAME", "a name", column_type::text, true, column_fit::truncate},
    {"IRQS", "allowed", column_type::numbers, true, column_fit::whole},
    {"VIA", "bridges", column_type::addresses, true, column_fit::wrap},
    {"NOTE", "a sentence", column_type::text, true, column_fit::wrap},
};

view long_cells_fixture() {
  return {
      "devices",
      "Functions",
      long_columns,
      {{"0000:02:00.0", "Intel Corporation 82540EM Gigabit Ethernet Controller",
        numbers{3, 4, 5, 6, 7, 9, 10, 11, 14, 15},
        texts{"0000:00:1e.0", "0000:01:00.0"},
        std::string("its interrupts arrive on IRQ 10, where its ") +
            "driver does not listen"}}};
}

// A line, a pin on it and a function on that pin, and a function on none.
const column tree_columns_fixture[] = {
    {"LINE", "what", column_type::text, true, column_fit::whole},
    {"IRQ", "kernel's IRQ", column_type::number, true, column_fit::whole},
};

view tree_fixture() {
  view tree{"tree",
            "Sharing",
            tree_columns_fixture,
            {{"0x60", {}},
             {"00:03 A slot 3", {}},
             {"00:03.0", std::uint64_t{11}},
             {"00:07.0", std::uint64_t{5}}}};
  tree.parents = {std::nullopt, 0, 1, std::nullopt};
  return tree;
}

// What write_views shows on a raw terminal `columns` wide.
std::string on_terminal(const std::vector<view>& views,
                        const output_options& options, unsigned short columns) {
  int master = -1;
  int terminal = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  if (openpty(&master, &terminal, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  termios mode{};
  tcgetattr(terminal, &mode);
  cfmakeraw(&mode);
  tcsetattr(terminal, TCSANOW, &mode);
  {
    const std::unique_ptr<std::FILE, file_closer> out(fdopen(terminal, "w"));
    EXPECT_TRUE(write_views(views, options, out.get()));
  }
  std::string seen;
  std::array<char, 4096> buffer{};
  ssize_t got = 0;
  while ((got = read(master, buffer.data(), buffer.size())) > 0)
    seen.append(buffer.data(), static_cast<std::size_t>(got));
  close(master);
  return seen;
}

// On a terminal the table fits its width: the name cut, the list of
// addresses one a line, the sentence wrapped between words; addresses
// lose the domain 0, numbers run in ranges.  In a file every cell is
// whole, lists comma-separated; raw and JSON keep every address whole.
TEST(TableOutputTerminal, LongCellsFitTheTerminal) {
  EXPECT_EQ(on_terminal({long_cells_fixture()}, {}, 60),
            "DEVICE  NAME               IRQS           VIA     NOTE\n"
            "02:00.0 Intel Corporation  3-7,9-11,14,15 00:1e.0 its\n"
            "                                          01:00.0 interrupts\n"
            "                                                  arrive on\n"
            "                                                  IRQ 10,\n"
            "                                                  where its\n"
            "                                                  driver\n"
            "                                                  does not\n"
            "                                                  listen\n");
  EXPECT_EQ(text_of({long_cells_fixture()}, {}),
            "DEVICE  NAME                                                  "
            "IRQS           VIA             NOTE\n"
            "02:00.0 Intel Corporation 82540EM Gigabit Ethernet Controller "
            "3-7,9-11,14,15 00:1e.0,01:00.0 its interrupts arrive on IRQ 10, "
            "where its driver does not listen\n");
  output_options raw;
  raw.raw = true;
  EXPECT_EQ(on_terminal({long_cells_fixture()}, raw, 60),
            "DEVICE NAME IRQS VIA NOTE\n"
            "0000:02:00.0 Intel\\x20Corporation\\x2082540EM\\x20Gigabit"
            "\\x20Ethernet\\x20Controller 3\\x204\\x205\\x206\\x207\\x209"
            "\\x2010\\x2011\\x2014\\x2015 0000:00:1e.0\\x200000:01:00.0 its"
            "\\x20interrupts\\x20arrive\\x20on\\x20IRQ\\x2010,\\x20where"
            "\\x20its\\x20driver\\x20does\\x20not\\x20listen\n");
}

// A note over a table is broken between words on a terminal, whole in a
// file.
TEST(TableOutputTerminal, NoteWrappedBetweenWords) {
  const std::string note =
      "the kernel routes PCI interrupts through ACPI; IRQs 9 11 on IO-APIC";
  EXPECT_EQ(on_terminal({noted_device_fixture(note)}, {}, 30),
            "the kernel routes PCI\n"
            "interrupts through ACPI; IRQs\n"
            "9 11 on IO-APIC\n"
            "DEVICE       IRQ\n"
            "0000:00:03.0  11\n");
  EXPECT_EQ(text_of({noted_device_fixture(note)}, {}),
            note + "\nDEVICE       IRQ\n0000:00:03.0  11\n");
}

// A view where some function is in another domain keeps every domain.
TEST(TableOutputTerminal, OtherDomainsKeepTheirDomains) {
  view shown = long_cells_fixture();
  shown.other_domains = true;
  EXPECT_EQ(text_of({shown}, with_columns({"DEVICE", "VIA"})),
            "DEVICE       VIA\n"
            "0000:02:00.0 0000:00:1e.0,0000:01:00.0\n");
}

// A tree is drawn in its first column, as lsblk draws one; raw text is
// flat; JSON nests each row's children in it.
TEST(TableOutputTree, DrawnFlatOrNested) {
  EXPECT_EQ(text_of({tree_fixture()}, {}),
            "LINE             IRQ\n"
            "0x60             \n"
            "`-00:03 A slot 3 \n"
            "  `-00:03.0       11\n"
            "00:07.0            5\n");
  output_options raw;
  raw.raw = true;
  EXPECT_EQ(text_of({tree_fixture()}, raw),
            "LINE IRQ\n"
            "0x60 \n"
            "00:03\\x20A\\x20slot\\x203 \n"
            "00:03.0 11\n"
            "00:07.0 5\n");
  EXPECT_EQ(text_of({tree_fixture()}, json_with({})), R"json({
   "tree": [
      {
         "line": "0x60",
         "irq": null,
         "children": [
            {
               "line": "00:03 A slot 3",
               "irq": null,
               "children": [
                  {
                     "line": "00:03.0",
                     "irq": 11
                  }
               ]
            }
         ]
      },{
         "line": "00:07.0",
         "irq": 5
      }
   ]
}
)json");
}

TEST(TableOutput, AWriteErrorIsReported) {
  const std::unique_ptr<std::FILE, file_closer> full(
      std::fopen("/dev/full", "w"));
  ASSERT_TRUE(full);
  EXPECT_FALSE(write_views(std::vector<view>{lines_fixture()}, {}, full.get()));
  output_options json;
  json.json = true;
  EXPECT_FALSE(
      write_views(std::vector<view>{lines_fixture()}, json, full.get()));
}

}  // namespace
