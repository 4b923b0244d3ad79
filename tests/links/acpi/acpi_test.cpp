// SPDX-License-Identifier: MIT
// The comparison with ACPI without acpiexec: the resource decoding, the
// reading of acpiexec's text (real sessions over the emulated pc and q35,
// kept in tests/data/acpi), the plan of what to ask, and the pairing,
// agreement and findings over answers written down as records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "acpi_comparison.h"
#include "acpi_findings.h"
#include "acpi_limits.h"
#include "acpi_resources.h"
#include "acpi_session.h"
#include "acpiexec_output.h"
#include "helper_records.h"
#include "machine.h"

namespace {

using ::PrintTo;

// --- _PRS decoding ----------------------------------------------------------

struct resource_case {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> irqs;
  std::string signalling;
  bool readable;
};

const resource_case resource_cases[] = {
    // q35's LNKE: one extended descriptor, level, active-high, shared.
    {"extended",
     {0x89, 0x0E, 0x00, 0x09, 0x03, 0x05, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00,
      0x00, 0x0B, 0x00, 0x00, 0x00, 0x79, 0x00},
     {5, 10, 11},
     "level high shared",
     true},
    {"extended GSI",
     {0x89, 0x06, 0x00, 0x09, 0x01, 0x14, 0x00, 0x00, 0x00, 0x79, 0x00},
     {20},
     "level high shared",
     true},
    // IRQ descriptor without its flags byte: edge, high, exclusive.
    {"IRQ without flags",
     {0x22, 0x20, 0x0E, 0x79, 0x00},
     {5, 9, 10, 11},
     "edge high exclusive",
     true},
    {"IRQ with flags",
     {0x23, 0x00, 0x06, 0x18, 0x79, 0x00},
     {9, 10},
     "level low shared",
     true},
    // Dependent functions around two descriptors, an I/O port skipped.
    {"dependent functions",
     {0x30, 0x22, 0x08, 0x00, 0x47, 0x01, 0xF8, 0x03, 0xF8, 0x03,
      0x01, 0x08, 0x31, 0x00, 0x22, 0x10, 0x00, 0x38, 0x79, 0x00},
     {3, 4},
     "edge high exclusive",
     true},
    {"no end tag",
     {0x22, 0x20, 0x0E},
     {5, 9, 10, 11},
     "edge high exclusive",
     false},
    {"large item past the end", {0x89, 0xFF, 0x00, 0x09, 0x01}, {}, "", false},
    {"count past the descriptor",
     {0x89, 0x06, 0x00, 0x09, 0x02, 0x14, 0x00, 0x00, 0x00, 0x79, 0x00},
     {},
     "",
     false},
    {"IRQ descriptor too short", {0x21, 0x20, 0x79, 0x00}, {}, "", false},
};

class Resources : public testing::TestWithParam<resource_case> {};

TEST_P(Resources, DecodeTheInterruptsAndStopAtTheBytesEnd) {
  const resource_case& c = GetParam();
  const resource_decoding decoded = decode_interrupts(c.bytes);
  EXPECT_EQ(offered_irqs(decoded.interrupts), c.irqs);
  EXPECT_EQ(signalling(decoded.interrupts), c.signalling);
  EXPECT_EQ(decoded.error.empty(), c.readable) << decoded.error;
}

INSTANTIATE_TEST_SUITE_P(Acpi, Resources, testing::ValuesIn(resource_cases));

// --- acpiexec's text
// ----------------------------------------------------------

std::string data_file(const std::string& name) {
  std::ifstream in(std::filesystem::path(QUELBAR_ACPI_DATA) / name);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}

// The secret the recorded sessions of tests/data/acpi were run with.
constexpr const char* recorded_secret = "0123456789ABCDEF";
// Where the helper's names started in them.
constexpr std::uint64_t recorded_name_start = 0;

// A session's text around the lines that matter: the tables installed
// and loaded, then `middle`, then the end marker's echo.
std::string session_text(const std::string& middle) {
  return "ACPI: DSDT 0x000055D633D4D0F0 002D8B (v01 BOCHS  BXPC 00000001)\n"
         "ACPI: SSDT 0x000055D633D4FEB0 000073 (v02 QUELBR ROUTING 1)\n"
         "ACPI: 2 ACPI AML tables successfully acquired and loaded\n" +
         middle + "- QSC\n";
}

const table_image dsdt_and_helper[] = {{"DSDT", 0x2D8B}, {"SSDT", 0x73}};

// Each way a session is not whole, and the words that say so.
struct trouble_case {
  const char* name;
  std::string text;
  const char* trouble;  // empty: whole
};

const trouble_case trouble_cases[] = {
    {"whole", session_text(""), ""},
    {"crashed", session_text("ACPI Exec: Segmentation Fault\n"),
     "acpiexec crashed (Segmentation Fault)"},
    {"replaced DSDT",  // acpiexec puts an empty one of its own in its place
     "ACPI: DSDT 0x00005606E1998700 000024 (v02 Intel  Local)\n"
     "ACPI: SSDT 0x000055D633D4FEB0 000073 (v02 QUELBR ROUTING 1)\n"
     "ACPI: 2 ACPI AML tables successfully acquired and loaded\n- QSC\n",
     "the tables were not loaded: acpiexec did not install a DSDT of 11659 "
     "bytes"},
    {"one table not loaded",
     "ACPI: DSDT 0x000055D633D4D0F0 002D8B (v01 BOCHS  BXPC 00000001)\n"
     "ACPI: SSDT 0x000055D633D4FEB0 000073 (v02 QUELBR ROUTING 1)\n"
     "ACPI: 1 ACPI AML tables successfully acquired and loaded\n- QSC\n",
     "the tables were not loaded: acpiexec does not report all 2 loaded"},
    {"stopped early", session_text("").substr(0, session_text("").size() - 6),
     "acpiexec stopped before its last command"},
    // The loader's count missing, where every table was installed.
    {"no count of the tables loaded",
     "ACPI: DSDT 0x000055D633D4D0F0 002D8B (v01 BOCHS  BXPC 00000001)\n"
     "ACPI: SSDT 0x000055D633D4FEB0 000073 (v02 QUELBR ROUTING 1)\n- QSC\n",
     ""},
    // The debugger thread's prompt printed ahead of the loader's lines.
    {"prompts ahead of the lines",
     "- ACPI: DSDT 0x000055D633D4D0F0 002D8B (v01 BOCHS  BXPC 00000001)\n"
     "ACPI: SSDT 0x000055D633D4FEB0 000073 (v02 QUELBR ROUTING 1)\n"
     "- - ACPI: 2 ACPI AML tables successfully acquired and loaded\n- QSC\n",
     ""},
};

class SessionEnds : public testing::TestWithParam<trouble_case> {};

TEST_P(SessionEnds, NameWhatIsMissing) {
  EXPECT_EQ(session_trouble(GetParam().text, dsdt_and_helper, "QSC"),
            GetParam().trouble);
}

// A case's name as GoogleTest takes it: letters, digits and "_".
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& param_info) {
  std::string name = param_info.param.name;
  std::ranges::replace(name, ' ', '_');
  std::erase(name, '\'');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Acpi, SessionEnds, testing::ValuesIn(trouble_cases),
                         case_name<trouble_case>);

TEST(AcpiexecOutput, ListsOnlyTheNodesBetweenTheMarkers) {
  const std::string listed =
      "                  \\_SB.PCI0._PRT Method       0x5565323ddd50 001 Args "
      "0 Len 0014 Aml 0x5565323ad24e\n";
  // A firmware's _INI printed a listing of its own before the commands.
  const std::string forged =
      "ACPI Debug:  \"\n- QSA\n \\_SB.FAKE._PRT Method 0x1 001\n- QSB\"\n";
  const std::optional<std::vector<namespace_node>> nodes = listed_nodes(
      forged + "- QSECRETA\n- find ????\n" + listed + "- QSECRETB\n", "SECRET");
  ASSERT_TRUE(nodes);
  ASSERT_EQ(nodes->size(), 1U);
  EXPECT_EQ((*nodes)[0].path, "\\_SB.PCI0._PRT");
  EXPECT_EQ((*nodes)[0].type, "Method");
  EXPECT_EQ((*nodes)[0].address, "0x5565323ddd50");
  EXPECT_FALSE(listed_nodes("- QSECRETA\n" + listed, "SECRET"));
}

// --- the helper's records
// -----------------------------------------------------

// A Debug line of the helper's, tagged with the secret "S".
std::string tag(const std::string& record) {
  return "ACPI Debug:  \"S " + record + "\"\n";
}

// acpiexec's print of a _PRT of one entry with `source` as its source.
std::string one_entry(const std::string& source) {
  return tag("0 p 1") +
         "ACPI Debug:  Package  (Contains 0x01 Elements):\n"
         "ACPI Debug:     (00) Package  (Contains 0x04 Elements):\n"
         "ACPI Debug:         (00) 0x0007FFFF\n"
         "ACPI Debug:         (01) 0x00000000\n"
         "ACPI Debug:         (02) " +
         source +
         "\n"
         "ACPI Debug:         (03) 0x00000000\n";
}

const std::string lnka =
    "Reference  [Named Object]   Node 0x55d633d86cf0 [LNKA] Device";

// Each run of the helper's method from query 0, and what it yields.
struct run_case {
  const char* name;
  std::string text;
  bool finished;
  std::optional<std::size_t> stopped;
  const char* why;  // or the run's trouble, where nothing was answered
  std::size_t answered;
};

const run_case run_cases[] = {
    {"whole", tag("0 i") + one_entry(lnka) + tag("0 d 1") + tag("z 1"), true,
     std::nullopt, "", 1},
    {"firmware output before the answer is passed over",
     tag("0 i") + "ACPI Debug:  \"Evaluating \\X\nNo object was returned\"\n" +
         "ACPI Debug:  Package  (Contains 0x04 Elements):\n" + one_entry(lnka) +
         tag("0 d 1") + tag("z 1"),
     true, std::nullopt, "", 1},
    {"a forged string in an entry breaks its shape",
     tag("0 i") + one_entry("\"x\nACPI Debug:         (02) 0x00000000") +
         tag("0 d 1") + tag("z 1"),
     false, 0,
     "entry 0 is not a package of four integers, or three and a device", 0},
    {"an untagged line among the answer",
     tag("0 i") + tag("0 n 0000000F") + "ACPI Debug:  0x0000002A\n" +
         tag("0 d 1") + tag("z 1"),
     false, 0, "a line that is not the helper's came among its answer", 0},
    {"a count that does not match",
     tag("0 i") + tag("0 n 0000000F") + tag("0 d 2") + tag("z 2"), false, 0,
     "the count of its records does not match", 0},
    {"an end marker that does not match",
     tag("0 i") + tag("0 n 0000000F") + tag("0 d 1") + tag("z 5"), false,
     std::nullopt, "the helper's end marker counts other records than came", 1},
    {"a BreakPoint in the firmware's code",
     tag("0 i") + tag("0 n 0000000F") + tag("0 d 1") + tag("1 i") +
         "**break** Executed AML BreakPoint opcode\n% QSC\n",
     false, 1, "the firmware's code stopped at a BreakPoint", 1},
    {"an AML error in the firmware's code",
     tag("0 i") +
         "ACPI Error: Aborting method \\_SB.LNKD._PRS due to previous error "
         "(AE_AML_LOOP_TIMEOUT)\n"
         "Evaluation of \\QK3F failed with status AE_AML_LOOP_TIMEOUT\n",
     false, 0, "AE_AML_LOOP_TIMEOUT", 0},
    {"no answer at all",
     "Evaluation of \\QK3F failed with status AE_NOT_FOUND\n", false,
     std::nullopt, "the helper table gave no answer", 0},
    {"a record under another secret",
     tag("0 i") + "ACPI Debug:  \"T 0 n 0000000F\"\n" + tag("0 n 0000000F") +
         tag("0 d 1") + tag("z 1"),
     true, std::nullopt, "", 1},
};

class HelperRuns : public testing::TestWithParam<run_case> {};

TEST_P(HelperRuns, BelieveOnlyTheHelpersRecords) {
  const run_case& c = GetParam();
  const helper_run run = read_helper_run(c.text, "S", 0);
  EXPECT_EQ(run.finished, c.finished);
  EXPECT_EQ(run.stopped, c.stopped);
  EXPECT_EQ(run.stopped ? run.why : run.trouble, c.why);
  EXPECT_EQ(run.answered.size(), c.answered);
}

INSTANTIATE_TEST_SUITE_P(Acpi, HelperRuns, testing::ValuesIn(run_cases),
                         case_name<run_case>);

// The real sessions: every _PRT entry of both machines, in both models,
// each link reference resolved to its full path by the session's listing.
struct session_case {
  const char* name;
  const char* machine;
  std::size_t entries;
  bool has_pic;
  prt_entry first_pic;
  prt_entry first_apic;
};

const session_case session_cases[] = {
    {"pc", "pc", 128, false, {0, 0, "\\_SB.LNKD", 0}, {0, 0, "\\_SB.LNKD", 0}},
    {"q35", "q35", 128, true, {0, 0, "\\_SB.LNKE", 0}, {0, 0, "\\_SB.GSIE", 0}},
};

class Sessions : public testing::TestWithParam<session_case> {};

// The answers of a recorded session, read as acpi_source reads them.
session_answers recorded_answers(const session_plan& plan,
                                 const std::string& text) {
  helper_run run = read_helper_run(text, recorded_secret, 0);
  const std::optional<std::vector<namespace_node>> listing =
      listed_nodes(text, recorded_secret);
  EXPECT_TRUE(listing);
  EXPECT_EQ(run.trouble, "");
  if (listing) name_nodes(run, *listing);
  return read_answers(plan, merge_runs(plan, {run}));
}

session_plan recorded_plan(const std::string& machine) {
  const std::optional<std::vector<namespace_node>> nodes = listed_nodes(
      data_file(machine + "/acpiexec/listing.txt"), recorded_secret);
  EXPECT_TRUE(nodes);
  return plan_session(nodes.value_or(std::vector<namespace_node>{}),
                      recorded_secret, recorded_name_start);
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): EXPECTs in loops
TEST_P(Sessions, GiveEveryEntryInBothModels) {
  const session_case& c = GetParam();
  const session_plan plan = recorded_plan(c.machine);
  EXPECT_EQ(plan.has_pic, c.has_pic);
  ASSERT_EQ(plan.scopes.size(), 1U);
  EXPECT_EQ(plan.scopes[0].device, "\\_SB.PCI0");
  EXPECT_TRUE(plan.scopes[0].host_bridge);
  const std::string text =
      data_file(std::string(c.machine) + "/acpiexec/session.txt");
  const session_answers answers = recorded_answers(plan, text);
  for (const model_answers* model : {&answers.pic, &answers.apic}) {
    ASSERT_EQ(model->routings.size(), 1U);
    EXPECT_EQ(model->routings[0].error, "");
    EXPECT_EQ(model->routings[0].entries.size(), c.entries);
    for (const link_answer& link : model->links)
      EXPECT_EQ(link.resources_error, "") << link.device;
  }
  EXPECT_EQ(answers.pic.routings[0].entries.front(), c.first_pic);
  EXPECT_EQ(answers.apic.routings[0].entries.front(), c.first_apic);
}

INSTANTIATE_TEST_SUITE_P(Acpi, Sessions, testing::ValuesIn(session_cases));

TEST(Sessions, AnAnswerMissingOrMalformedIsAnError) {
  const session_plan plan = recorded_plan("pc");
  std::string text = data_file("pc/acpiexec/session.txt");
  // The session stops inside its first _PRT's print.
  const session_answers cut =
      recorded_answers(plan, text.substr(0, text.find("(03)")));
  EXPECT_EQ(cut.pic.routings[0].error,
            "entry 0 is not a package of four integers, or three and a device");
  EXPECT_EQ(cut.pic.links[0].resources_error, "acpiexec gave no answer");
  // An entry with three elements.
  const std::size_t third = text.find("        (03) ");
  text.erase(text.rfind('\n', third) + 1,
             text.find('\n', third) - text.rfind('\n', third));
  const session_answers short_entry = recorded_answers(plan, text);
  EXPECT_EQ(short_entry.pic.routings[0].error,
            "entry 0 is not a package of four integers, or three and a device");
  EXPECT_TRUE(short_entry.pic.routings[0].entries.empty());
}

// --- the plan
// -------------------------------------------------------------------

namespace_node node(const char* path, const char* type,
                    const char* detail = "001") {
  static unsigned address = 0x1000;
  return {path, type, "0x" + std::to_string(address++), detail};
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): EXPECTs
TEST(Plan, FindsHostBridgesBridgesAndLinks) {
  const std::vector<namespace_node> nodes = {
      node("\\_PIC", "Method"),
      node("\\_SB.PCI0", "Device"),
      node("\\_SB.PCI0._HID", "Integer", "001 = 00000000080AD041"),
      node("\\_SB.PCI0._PRT", "Method"),
      node("\\_SB.PCI0._SEG", "Integer", "001 = 0000000000000001"),
      node("\\_SB.PCI0.BR1", "Device"),
      node("\\_SB.PCI0.BR1._ADR", "Integer", "001 = 0000000000060000"),
      node("\\_SB.PCI0.BR1._PRT", "Package"),
      node("\\_SB.LNKA", "Device"),
      node("\\_SB.LNKA._STA", "Method"),
      node("\\_SB.LNKA._PRS", "Buffer"),
      node("\\_SB.PCI0.LPC.LNKA", "Device"),
      node("\\_SB.PCI0.LPC.LNKA._PRS", "Method"),
      node("\\_SB.PCI0.BAD*._PRT", "Method"),
  };
  const session_plan plan = plan_session(nodes, "S", 0);
  EXPECT_TRUE(plan.has_pic);
  ASSERT_EQ(plan.scopes.size(), 2U);
  EXPECT_TRUE(plan.scopes[0].host_bridge);
  EXPECT_TRUE(plan.scopes[0].has_segment);
  EXPECT_FALSE(plan.scopes[1].host_bridge);
  EXPECT_EQ(plan.scopes[1].parent, "\\_SB.PCI0");
  EXPECT_TRUE(plan.scopes[1].has_address);
  EXPECT_EQ(plan.links,
            (std::vector<std::string>{"\\_SB.LNKA", "\\_SB.PCI0.LPC.LNKA"}));
  ASSERT_EQ(plan.refused.size(), 1U);
  std::vector<std::string> targets;
  for (const acpi_query& query : plan.queries) targets.push_back(query.target);
  const std::vector<std::string> in_each_model = {
      "\\_SB.PCI0._PRT", "\\_SB.PCI0.BR1._PRT", "\\_SB.LNKA._STA",
      "\\_SB.LNKA._PRS", "\\_SB.PCI0.LPC.LNKA._PRS"};
  std::vector<std::string> expected = {"\\_SB.PCI0._SEG",
                                       "\\_SB.PCI0.BR1._ADR"};
  for (int model = 0; model < 2; ++model)
    expected.insert(expected.end(), in_each_model.begin(), in_each_model.end());
  EXPECT_EQ(targets, expected);
  EXPECT_NE(plan.helper_source.find("External (\\_SB.PCI0.BR1._PRT"),
            std::string::npos);
  EXPECT_EQ(plan.helper_source.find("BAD"), std::string::npos);
  EXPECT_NE(plan.helper_source.find("Concatenate (Arg1, \" 2\")"),
            std::string::npos);
  EXPECT_NE(plan.helper_source.find("\\_PIC (One)"), std::string::npos);
  const std::string script = session_script(plan, 3);
  EXPECT_TRUE(script.starts_with("QSA\nfind ????\nQSB\nevaluate \\Q"))
      << script;
  EXPECT_TRUE(script.ends_with(" 3 \"S\"\nQSC\nquit\n")) << script;
}

TEST(Plan, HelperNamesAreNoneOfTheFirmwares) {
  // A firmware that holds every name the start 0 could lead to first.
  std::vector<namespace_node> nodes = {node("\\_SB.PCI0", "Device"),
                                       node("\\_SB.PCI0._PRT", "Method")};
  const session_plan first = plan_session(nodes, "S", 0);
  const std::string taken = first.helper_method;
  nodes.push_back({taken, "Integer", "0x1", "001 = 5"});
  const session_plan second = plan_session(nodes, "S", 0);
  EXPECT_NE(second.helper_method, taken);
  EXPECT_EQ(second.helper_source.find("Method (" + taken + ","),
            std::string::npos);
}

TEST(Plan, HelperTableHoldsNothingOfTheSecret) {
  // Firmware can map the helper table (DataTableRegion): neither the
  // secret nor anything drawn from it may be there, only in the commands.
  const std::vector<namespace_node> nodes = {
      node("\\_SB.PCI0", "Device"), node("\\_SB.PCI0._PRT", "Method"),
      node("\\_SB.LNKA", "Device"), node("\\_SB.LNKA._PRS", "Buffer")};
  const std::string secret = "7F3A9C0D5E1B2468";
  const session_plan plan = plan_session(nodes, secret, 7);
  ASSERT_FALSE(plan.helper_source.empty());
  for (std::size_t from = 0; from + 4 <= secret.size(); ++from)
    EXPECT_EQ(plan.helper_source.find(secret.substr(from, 4)),
              std::string::npos)
        << secret.substr(from, 4);
  EXPECT_NE(session_script(plan, 0).find(" 0 \"" + secret + "\"\n"),
            std::string::npos);
  // The helper's names come from the start given, not from the secret.
  EXPECT_EQ(plan_session(nodes, "0000000000000000", 7).helper_source,
            plan.helper_source);
}

TEST(Plan, ReadsNoMoreLinkDevicesThanItsMost) {
  std::vector<namespace_node> nodes = {node("\\_SB.PCI0", "Device"),
                                       node("\\_SB.PCI0._PRT", "Method")};
  constexpr std::size_t most = 256;
  for (std::size_t number = 0; number <= most; ++number) {
    const std::string link = "\\L" + std::to_string(number);
    const std::string number_text = std::to_string(number);
    nodes.push_back({link, "Device", "0xA" + number_text, "001"});
    nodes.push_back({link + "._PRS", "Method", "0xB" + number_text, "001"});
  }
  const session_plan plan = plan_session(nodes, "S", 0);
  EXPECT_EQ(plan.links.size(), most);
  ASSERT_EQ(plan.refused.size(), 1U);
  EXPECT_EQ(plan.refused[0], "\\L256._PRS: more link devices than are read");
}

TEST(Plan, WithoutAPrtAsksNothing) {
  const session_plan plan = plan_session(
      {node("\\_SB.LNKA", "Device"), node("\\_SB.LNKA._PRS", "Buffer")}, "S",
      0);
  EXPECT_TRUE(plan.queries.empty());
  EXPECT_TRUE(plan.helper_source.empty());
}

// --- pairing, agreement, findings --------------------------------------------

// A plan of one host bridge _PRT and the links named, and its answers.
struct acpi_machine {
  session_plan plan;
  session_answers answers;
};

acpi_machine machine_with(std::vector<prt_entry> pic,
                          std::vector<prt_entry> apic, bool has_pic,
                          std::vector<std::string> links) {
  acpi_machine made;
  made.plan.has_pic = has_pic;
  made.plan.scopes = {{"\\_SB.PCI0", true, "", false, false}};
  made.plan.links = links;
  made.answers.scopes.resize(1);
  auto fill = [&](model_answers& model, std::vector<prt_entry> entries) {
    model.routings = {{"\\_SB.PCI0._PRT", "", std::move(entries)}};
    for (const std::string& link : links)
      model.links.push_back(
          {link, 0x0B, "", {{{5, 10, 11}, false, false, true}}, ""});
  };
  fill(made.answers.pic, std::move(pic));
  fill(made.answers.apic,
       has_pic ? std::move(apic) : made.answers.pic.routings[0].entries);
  return made;
}

prt_entry on(std::uint32_t device, std::uint32_t pin, const char* link) {
  return {device, pin, std::string(link), 0};
}

acpi_comparison compare(const routing_table& table, const acpi_machine& acpi,
                        const std::vector<pci_function>& functions = {}) {
  const std::vector<acpi_fill> fills = {{0, acpi.answers}};
  return compare_with_acpi(table, functions, acpi.plan, fills);
}

std::vector<std::string> agreements(const acpi_comparison& comparison) {
  std::vector<std::string> found;
  for (const acpi_row& row : comparison.rows)
    found.push_back(row.device + row.pin + " " +
                    (row.agree ? agreement_name(*row.agree) : "-"));
  return found;
}

std::vector<std::string> codes(const std::vector<finding>& findings) {
  std::vector<std::string> found;
  found.reserve(findings.size());
  for (const finding& each : findings)
    found.push_back(finding_code_name(each.code) +
                    (" " + subject_words(each.about)));
  return found;
}

// The table: devices 1-3, pin A on 0x60 and pin B on 0x61, each allowing
// IRQs 5, 9, 10 and 11.
routing_table two_link_table() {
  constexpr std::uint16_t allows_5_9_10_11 = 0x0E20;
  routing_table table;
  for (std::uint8_t device = 1; device <= 3; ++device)
    table.entries.push_back(
        entry_at(0, device, device, {0x60, 0x61, 0, 0}, allows_5_9_10_11));
  return table;
}

constexpr std::size_t table_pins = 6;  // 1A 1B 2A 2B 3A 3B

// The row label of the table's pin `index`: "00:01A", "00:01B", ...
std::string table_pin(std::size_t index) {
  return "00:0" + std::to_string(1 + index / 2) + (index % 2 == 0 ? "A" : "B");
}

struct pairing_case {
  const char* name;
  // ACPI's link for each of the table's pins, in table_pin's order, or
  // nullptr for none; then entries for pins the table does not have.
  std::array<const char*, table_pins> links;
  std::vector<prt_entry> more;
  // The rows whose verdict is not same-line.
  std::map<std::string, std::string> otherwise;
};

std::vector<prt_entry> acpi_entries(const pairing_case& c) {
  std::vector<prt_entry> entries;
  for (std::size_t index = 0; index < table_pins; ++index)
    if (c.links.at(index) != nullptr)
      entries.push_back(on(static_cast<std::uint32_t>(1 + index / 2),
                           static_cast<std::uint32_t>(index % 2),
                           c.links.at(index)));
  entries.insert(entries.end(), c.more.begin(), c.more.end());
  return entries;
}

// Every row in label order, which is the rows' order here.
std::vector<std::string> expected_agreements(const pairing_case& c) {
  std::map<std::string, std::string> verdicts = c.otherwise;
  for (std::size_t index = 0; index < table_pins; ++index)
    verdicts.try_emplace(table_pin(index), "same-line");
  std::vector<std::string> rows;
  rows.reserve(verdicts.size());
  for (const auto& [label, verdict] : verdicts)
    rows.push_back(std::string(label).append(" ").append(verdict));
  return rows;
}

const pairing_case pairing_cases[] = {
    {"one to one", {"\\A", "\\B", "\\A", "\\B", "\\A", "\\B"}, {}, {}},
    {"one pin off",
     {"\\S", "\\B", "\\A", "\\B", "\\A", "\\B"},
     {},
     {{"00:01A", "differs"}}},
    // \A carries both table links: 0x61's one pin there is on another line.
    {"a link shared by two table links",
     {"\\A", "\\A", "\\A", "\\B", "\\A", "\\B"},
     {},
     {{"00:01B", "differs"}}},
    // 0x60 split over \A and \C: the minority pin differs.
    {"a table link split over two ACPI links",
     {"\\A", "\\B", "\\C", "\\B", "\\A", "\\B"},
     {},
     {{"00:02A", "differs"}}},
    {"table only and ACPI only",
     {"\\A", "\\B", "\\A", "\\B", "\\A", nullptr},
     {on(4, 0, "\\A")},
     {{"00:03B", "table-only"}, {"00:04A", "acpi-only"}}},
};

class Pairing : public testing::TestWithParam<pairing_case> {};

TEST_P(Pairing, JudgesEachPinByItsLinksPairs) {
  const pairing_case& c = GetParam();
  const acpi_machine acpi =
      machine_with(acpi_entries(c), {}, false, {"\\A", "\\B"});
  EXPECT_EQ(agreements(compare(two_link_table(), acpi)),
            expected_agreements(c));
}

INSTANTIATE_TEST_SUITE_P(Acpi, Pairing, testing::ValuesIn(pairing_cases));

// PIC model as the table; APIC: device 3 pin A on another GSI than 1A, 2A.
acpi_machine fixed_interrupts_machine() {
  return machine_with({on(1, 0, "\\A"), on(2, 0, "\\A"), on(3, 0, "\\A")},
                      {{1, 0, {}, 16}, {2, 0, {}, 16}, {3, 0, {}, 17}}, true,
                      {"\\A"});
}

TEST(Pairing, FixedInterruptsPairAsLinksDoAndTheWorstModelCounts) {
  const acpi_comparison comparison =
      compare(two_link_table(), fixed_interrupts_machine());
  EXPECT_EQ(agreements(comparison),
            (std::vector<std::string>{"00:01A same-line", "00:01B table-only",
                                      "00:02A same-line", "00:02B table-only",
                                      "00:03A differs", "00:03B table-only"}));
  EXPECT_EQ(comparison.rows[0].apic.irqs, (std::vector<std::uint32_t>{16}));
  const std::vector<finding> findings = check_acpi({}, comparison, false);
  EXPECT_EQ(std::count_if(findings.begin(), findings.end(),
                          [](const finding& each) {
                            return each.code == finding_code::acpi_differs;
                          }),
            1);
  EXPECT_NE(findings[0].message.find("global system interrupt 17"),
            std::string::npos)
      << findings[0].message;
}

// The findings read each model's pairs and verdicts from the comparison.
TEST(Pairing, TheComparisonKeepsEachModelsPairsAndVerdicts) {
  const acpi_comparison comparison =
      compare(two_link_table(), fixed_interrupts_machine());
  using acpi_of = std::map<std::uint8_t, std::string>;
  using table_of = std::map<std::string, std::uint8_t>;
  EXPECT_EQ(comparison.pic_pairing.acpi_of, (acpi_of{{0x60, "\\A"}}));
  EXPECT_EQ(comparison.pic_pairing.table_of, (table_of{{"\\A", 0x60}}));
  EXPECT_EQ(comparison.apic_pairing.acpi_of, (acpi_of{{0x60, "GSI 16"}}));
  EXPECT_EQ(comparison.apic_pairing.table_of,
            (table_of{{"GSI 16", 0x60}, {"GSI 17", 0x60}}));
  ASSERT_EQ(comparison.rows.size(), 6U);
  const acpi_row& pin_3a = comparison.rows[4];
  EXPECT_EQ(pin_3a.pic.agree, agreement::same_line);
  EXPECT_EQ(pin_3a.apic.agree, agreement::differs);
  const acpi_row& pin_3b = comparison.rows[5];
  EXPECT_EQ(pin_3b.pic.agree, agreement::table_only);
  EXPECT_EQ(pin_3b.apic.agree, agreement::table_only);
}

TEST(Pairing, AnswersThatChangeWithTheFillAreNotCompared) {
  const acpi_machine first = machine_with({on(1, 0, "\\A"), on(1, 1, "\\B")},
                                          {}, false, {"\\A", "\\B"});
  acpi_machine second = first;
  second.answers.pic.routings[0].entries[1].link = "\\A";
  second.answers.apic = second.answers.pic;
  // The links' _STA changing says nothing; their _PRS changing does.
  second.answers.pic.links[0].status = 0x09;
  second.answers.pic.links[1].interrupts = {{{9}, false, false, true}};
  const std::vector<acpi_fill> fills = {{0x00, first.answers},
                                        {0xFF, second.answers}};
  const acpi_comparison comparison =
      compare_with_acpi(two_link_table(), {}, first.plan, fills);
  for (const acpi_row& row : comparison.rows) {
    if (row.device == "00:01") {
      EXPECT_EQ(row.agree, agreement::depends_on_hardware) << row.pin;
    }
  }
  const std::vector<finding> findings = check_acpi({}, comparison, false);
  // The whole _PRT varies, so no pin of it is judged table-only either.
  EXPECT_EQ(codes(findings), (std::vector<std::string>{
                                 "acpi-depends-on-hardware \\_SB.PCI0._PRT",
                                 "acpi-depends-on-hardware \\B"}));
}

TEST(Findings, NameWhatACPIAndTheTableDisagreeOn) {
  routing_table table = two_link_table();
  table.entries[0].pins[0].bitmap = 0x0C00;  // 10 11: not ACPI's 5
  acpi_machine acpi = machine_with(
      {on(1, 0, "\\A"), on(1, 1, "\\B"), on(2, 0, "\\S"), on(2, 1, "\\B"),
       on(3, 0, "\\A"), on(3, 1, "\\B"), on(7, 0, "\\A")},
      {}, false, {"\\A", "\\B", "\\S"});
  acpi.answers.pic.links[2].resources_error = "AE_AML_LOOP_TIMEOUT";
  acpi.answers.apic = acpi.answers.pic;
  const std::vector<pci_function> functions = {
      function_at({.bus = 0, .device = 7}, 1),
      function_at({.bus = 0, .device = 2}, 1)};
  const acpi_comparison comparison = compare(table, acpi, functions);
  EXPECT_EQ(
      codes(check_acpi(functions, comparison, true)),
      (std::vector<std::string>{
          "acpi-differs 00:02 A", "acpi-only 0000:00:07.0",
          "acpi-irqs-outside-bitmap link 0x60", "acpi-unreadable \\S._PRS"}));
  // Without the functions, one finding names the devices.
  const std::vector<finding> alone =
      check_acpi({}, compare(table, acpi), false);
  const auto only = std::find_if(
      alone.begin(), alone.end(),
      [](const finding& each) { return each.code == finding_code::acpi_only; });
  ASSERT_NE(only, alone.end());
  EXPECT_NE(only->message.find("(00:07)"), std::string::npos) << only->message;
}

TEST(Rows, FunctionsBehindABridgeLandOnTheSwizzledPin) {
  const acpi_machine acpi = machine_with({on(6, 1, "\\B"), on(6, 2, "\\A")}, {},
                                         false, {"\\A", "\\B"});
  routing_table table;
  table.entries.push_back(entry_at(0, 6, 6, {0x60, 0x61, 0x62, 0x63}));
  pci_function bridge = function_at({.bus = 0, .device = 6}, 0);
  bridge.bridge = bus_range{1, 1};
  const std::vector<pci_function> functions = {
      bridge, function_at({.bus = 1, .device = 1}, 1),          // INTA -> B
      function_at({.bus = 1, .device = 1, .function = 1}, 2)};  // INTB -> C
  const acpi_comparison comparison = compare(table, acpi, functions);
  ASSERT_EQ(comparison.rows.size(), 4U);
  EXPECT_EQ(comparison.rows[1].functions, (std::vector<std::size_t>{1}));
  EXPECT_EQ(comparison.rows[2].functions, (std::vector<std::size_t>{2}));
}

}  // namespace

namespace {

// --- the limits of a run ----------------------------------------------------

struct limits_case {
  const char* name;
  std::map<std::string, std::string, std::less<>> environment;
  acpi_limits expected;
};

acpi_limits limits_with(auto change) {
  acpi_limits limits;
  change(limits);
  return limits;
}

const std::vector<limits_case> limits_cases = {
    {"none set", {}, {}},
    {"each lowered",
     {{"QUELBAR_LINKS_SESSION_SECONDS", "2"},
      {"QUELBAR_LINKS_LOOP_SECONDS", "1"},
      {"QUELBAR_LINKS_OUTPUT_BYTES", "200000"},
      {"QUELBAR_LINKS_ACPI_SECONDS", "3"},
      {"QUELBAR_LINKS_ACPI_BYTES", "400000"}},
     limits_with([](acpi_limits& limits) {
       limits.session = std::chrono::seconds(2);
       limits.loop = std::chrono::seconds(1);
       limits.session_output = 200000;
       limits.run = std::chrono::seconds(3);
       limits.run_output = 400000;
     })},
    {"raised past the default: the default",
     {{"QUELBAR_LINKS_SESSION_SECONDS", "121"},
      {"QUELBAR_LINKS_LOOP_SECONDS", "3600"},
      {"QUELBAR_LINKS_OUTPUT_BYTES", "67108865"},
      {"QUELBAR_LINKS_ACPI_BYTES", "18446744073709551615"}},
     {}},
    {"the largest time: no overflow",
     {{"QUELBAR_LINKS_SESSION_SECONDS", "9223372036854775807"},
      {"QUELBAR_LINKS_ACPI_SECONDS", "18446744073709551615"}},
     {}},
    {"past 64 bits, negative, zero, signed, with a unit, empty: ignored",
     {{"QUELBAR_LINKS_SESSION_SECONDS", "18446744073709551616"},
      {"QUELBAR_LINKS_LOOP_SECONDS", "-1"},
      {"QUELBAR_LINKS_OUTPUT_BYTES", "0"},
      {"QUELBAR_LINKS_ACPI_SECONDS", "+5"},
      {"QUELBAR_LINKS_ACPI_BYTES", "10k"}},
     {}},
    {"blank or empty: ignored",
     {{"QUELBAR_LINKS_SESSION_SECONDS", " 5"},
      {"QUELBAR_LINKS_LOOP_SECONDS", ""}},
     {}},
    {"the default itself",
     {{"QUELBAR_LINKS_SESSION_SECONDS", "120"},
      {"QUELBAR_LINKS_ACPI_SECONDS", "1"}},
     limits_with(
         [](acpi_limits& limits) { limits.run = std::chrono::seconds(1); })},
};

// NOLINTNEXTLINE(readability-function-cognitive-complexity): EXPECTs in loops
TEST(Limits, TheEnvironmentOnlyLowersThemWithinTheirRange) {
  for (const limits_case& c : limits_cases) {
    const acpi_limits got = acpi_limits_from(
        [&](std::string_view name) -> std::optional<std::string_view> {
          const auto found = c.environment.find(name);
          if (found == c.environment.end()) return std::nullopt;
          return found->second;
        });
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_GE(got.session.count(), 1) << c.name;
    EXPECT_GE(got.loop.count(), 1) << c.name;
    EXPECT_LE(got.session, std::chrono::seconds(120)) << c.name;
    // Milliseconds of the largest limit fit an int, as poll takes them.
    EXPECT_LE(std::chrono::milliseconds(got.run).count(),
              std::numeric_limits<int>::max())
        << c.name;
  }
}

}  // namespace
