// SPDX-License-Identifier: MIT
#include "acpi_source.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <thread>

#include "acpi_tables.h"
#include "acpica_tools.h"
#include "acpiexec_output.h"
#include "tool_run.h"
#include "words.h"
#include "work_directory.h"

namespace {

constexpr const char* missing_tools =
    "--acpi needs ACPICA's acpiexec and iasl: install the package acpica-tools";

// The values the simulated registers are filled with, one session each:
// an answer that changes between them depends on the hardware.
constexpr std::array<unsigned, 3> fill_values = {0x00, 0xFF, 0x5A};
// A firmware loop that waits for a register gives up after this many
// seconds (acpiexec's -to), and a session after acpica_limit.  Real loops
// must finish well inside it: QEMU's _PRT builds its 128 entries in one,
// which takes most of a second on a slow emulated CPU.
constexpr const char* loop_seconds = "5";

std::vector<std::string> session_arguments(
    unsigned fill, const std::vector<std::string>& tables, bool with_helper) {
  std::vector<std::string> arguments{"-fv", "0x" + hex(fill, 2), "-to",
                                     loop_seconds};
  arguments.insert(arguments.end(), tables.begin(), tables.end());
  if (with_helper) arguments.emplace_back("helper.aml");
  return arguments;
}

tool_call session_call(const work_directory& work, const std::string& commands,
                       unsigned fill, const std::vector<std::string>& tables,
                       bool with_helper) {
  return {acpiexec, session_arguments(fill, tables, with_helper), work.path(),
          work.file(commands), acpica_limit};
}

void note_run_error(const tool_result& run, std::string& error) {
  if (!run.error.empty()) error = std::string(acpiexec) + ": " + run.error;
}

tool_result run_listing(const work_directory& work,
                        const std::vector<std::string>& tables,
                        std::string& error) {
  if (!work.write("listing", "find ????\nquit\n", error)) return {};
  tool_result run =
      run_tool(session_call(work, "listing", fill_values[0], tables, false));
  note_run_error(run, error);
  return run;
}

// How many sessions run side by side: no more than there are processors
// this process may run on, so that a firmware loop is not slowed past
// acpiexec's timeout by the other sessions.
std::size_t sessions_at_once() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const int processors = CPU_COUNT(&allowed);
  return processors < 1 ? 1 : static_cast<std::size_t>(processors);
}

// One session for each fill, side by side where there are processors for
// them: they share nothing but the files they read, and most of a
// session's time is acpiexec waiting between commands.
std::vector<tool_result> run_fills(const work_directory& work,
                                   const std::vector<std::string>& tables,
                                   const session_plan& plan,
                                   std::string& error) {
  if (!work.write("commands", session_script(plan), error)) return {};
  std::vector<tool_result> runs(fill_values.size());
  const std::size_t at_once = sessions_at_once();
  for (std::size_t first = 0; first < fill_values.size(); first += at_once) {
    std::vector<std::thread> sessions;
    const std::size_t last = std::min(fill_values.size(), first + at_once);
    for (std::size_t index = first; index < last; ++index)
      sessions.emplace_back([&, index] {
        runs[index] =
            run_tool(session_call(work, "commands", fill_values.at(index),
                                  tables, !plan.helper_source.empty()));
      });
    for (std::thread& session : sessions) session.join();
  }
  for (const tool_result& run : runs) note_run_error(run, error);
  return runs;
}

// The helper table, compiled by iasl from the source the plan holds.
void compile_helper(const work_directory& work, const session_plan& plan,
                    std::string& error) {
  if (!work.write("helper.asl", plan.helper_source, error)) return;
  const tool_result run = run_tool(
      {iasl, {"-p", "helper", "helper.asl"}, work.path(), "", acpica_limit});
  if (run.error.empty() && run.finished && run.status == 0 &&
      access(work.file("helper.aml").c_str(), R_OK) == 0)
    return;
  error = "iasl could not compile the helper table for the tables' _PRT names";
}

bool tools_installed() {
  return access(acpiexec, X_OK) == 0 && access(iasl, X_OK) == 0;
}

// The plan from the tables' listing, and the helper it needs compiled.
void plan_sessions(const work_directory& work,
                   const std::vector<std::string>& tables,
                   acpi_reading& reading) {
  const tool_result listing = run_listing(work, tables, reading.error);
  if (!reading.error.empty()) return;
  reading.plan = plan_session(parse_session(listing.output).nodes);
  if (!reading.plan.helper_source.empty())
    compile_helper(work, reading.plan, reading.error);
}

// The answers of one session for each fill.  Without a _PRT there is
// nothing to ask: ACPI routes no pin.
void ask_fills(const work_directory& work,
               const std::vector<std::string>& tables, acpi_reading& reading) {
  if (reading.plan.queries.empty()) {
    reading.fills.push_back({fill_values[0], read_answers(reading.plan, {})});
    return;
  }
  const std::vector<tool_result> runs =
      run_fills(work, tables, reading.plan, reading.error);
  if (!reading.error.empty()) return;
  for (std::size_t index = 0; index < runs.size(); ++index)
    reading.fills.push_back(
        {fill_values.at(index),
         read_answers(reading.plan, parse_session(runs[index].output))});
}

}  // namespace

bool acpi_at_hand(const std::optional<std::string>& path) {
  return tools_installed() && tables_at_hand(path);
}

acpi_reading read_acpi(const std::optional<std::string>& path) {
  acpi_reading reading;
  if (!tools_installed()) {
    reading.error = missing_tools;
    return reading;
  }
  const work_directory work;
  if (work.path().empty()) {
    reading.error = work.error();
    return reading;
  }
  const std::vector<std::string> tables =
      gather_tables(path, work, reading.error);
  if (reading.error.empty()) plan_sessions(work, tables, reading);
  if (reading.error.empty()) ask_fills(work, tables, reading);
  return reading;
}
