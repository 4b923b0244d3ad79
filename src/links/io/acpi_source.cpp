// SPDX-License-Identifier: MIT
#include "acpi_source.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>

#include "acpi_limits.h"
#include "acpi_tables.h"
#include "acpica_tools.h"
#include "acpiexec_output.h"
#include "helper_records.h"
#include "text_format.h"
#include "text_scan.h"
#include "tool_run.h"
#include "work_directory.h"

namespace {

constexpr const char* missing_tools =
    "--acpi needs ACPICA's acpiexec and iasl: install the package acpica-tools";

// The values the simulated registers are filled with, one session each:
// an answer that changes between them depends on the hardware.
constexpr std::array<unsigned, 3> fill_values = {0x00, 0xFF, 0x5A};
// A firmware loop that waits for a register gives up after acpiexec's -to
// (acpi_limits' loop).  Real loops must finish well inside it: QEMU's _PRT
// builds its 128 entries in one, which takes most of a second on a slow
// emulated CPU.
constexpr std::size_t secret_bytes = 8;
constexpr std::chrono::seconds progress_after{1};

acpi_limits limits_from_environment() {
  return acpi_limits_from(
      [](std::string_view name) -> std::optional<std::string_view> {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment
        const char* text = std::getenv(std::string(name).c_str());
        if (text == nullptr) return std::nullopt;
        return std::string_view(text);
      });
}

// What is left of the run's budget for one chain of sessions run one
// after another: its time, and the output of every chain, shared.  The
// listing's chain is copied into each fill's, which run side by side.
class run_budget {
 public:
  explicit run_budget(const acpi_limits& limits)
      : limits_(limits), time_left_(limits.run) {}

  // The time and output limits of the next session: its own, or less
  // where less of the budget is left.
  std::chrono::milliseconds next_time() const {
    return std::min<std::chrono::milliseconds>(limits_.session, time_left_);
  }
  std::size_t next_output() const {
    const std::lock_guard<std::mutex> lock(output_->mutex);
    return std::min(
        limits_.session_output,
        limits_.run_output - std::min(limits_.run_output, output_->spent));
  }

  // Takes what a session used out of the budget.
  void spend(const tool_result& run) {
    time_left_ -= std::min(time_left_, run.used);
    const std::lock_guard<std::mutex> lock(output_->mutex);
    output_->spent += run.output.size();
  }

  // Why the budget stops a session: before it starts (`run` null), or
  // where it ended at a limit below its own that the budget had set.
  // Empty where it does not.
  std::string cut(const tool_result* run) const {
    const bool time_cut =
        time_left_.count() <= 0 &&
        (run == nullptr ||
         (!run->finished && !run->truncated && !run->interrupted &&
          run->error.empty() && run->used < limits_.session));
    if (time_cut)
      return "the --acpi run's time budget of " +
             std::to_string(limits_.run.count()) + " s was spent";
    const bool output_cut =
        next_output() == 0 &&
        (run == nullptr ||
         (run->truncated && run->output.size() < limits_.session_output));
    if (output_cut)
      return "the --acpi run's output budget of " +
             std::to_string(limits_.run_output) + " bytes was spent";
    return "";
  }

 private:
  struct shared_output {
    std::mutex mutex;
    std::size_t spent = 0;
  };
  acpi_limits limits_;
  std::chrono::milliseconds time_left_;
  std::shared_ptr<shared_output> output_ = std::make_shared<shared_output>();
};

// What this run draws from the kernel's random source: the secret, sixteen
// hex digits that tag the helper's records and the listing's markers, and
// apart from it where the helper's names start.
struct run_random {
  std::string secret;
  std::uint64_t name_start = 0;
};

run_random draw_random(std::string& error) {
  std::array<unsigned char, secret_bytes + sizeof(std::uint64_t)> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) !=
      static_cast<ssize_t>(bytes.size())) {
    error = system_error("getrandom");
    return {};
  }
  run_random drawn;
  const std::span<const unsigned char> all(bytes);
  for (unsigned char byte : all.first(secret_bytes))
    drawn.secret += hex(byte, 2);
  for (unsigned char byte : all.subspan(secret_bytes))
    drawn.name_start = (drawn.name_start << 8U) | byte;
  return drawn;
}

// What one run of acpiexec is given: the tables, and where it runs.
struct session_setup {
  const work_directory& work;
  std::vector<std::string> tables;
  std::vector<table_image> images;  // the tables, the helper last
  acpi_limits limits;
};

std::vector<std::string> session_arguments(const session_setup& setup,
                                           unsigned fill, bool with_helper) {
  std::vector<std::string> arguments{"-fv", "0x" + hex(fill, 2), "-to",
                                     std::to_string(setup.limits.loop.count())};
  arguments.insert(arguments.end(), setup.tables.begin(), setup.tables.end());
  if (with_helper) arguments.emplace_back("helper.aml");
  return arguments;
}

// Why a run's text cannot be believed, or empty: its end (time and output
// limits, exit status, its last command `last` reached), then what
// acpiexec says of it.
std::string run_trouble(const session_setup& setup, const tool_result& run,
                        bool with_helper, const std::string& last) {
  if (!run.error.empty()) return std::string(acpiexec) + ": " + run.error;
  if (run.interrupted) return "acpiexec was interrupted by a signal";
  if (run.truncated)
    return "acpiexec wrote more than " +
           std::to_string(setup.limits.session_output) +
           " bytes (the output limit)";
  if (!run.finished)
    return "acpiexec ran past its time limit of " +
           std::to_string(setup.limits.session.count()) + " s";
  // A run ended at its last marker was killed there; one that exited by
  // itself did not reach it, and session_trouble says why.
  if (!run.stopped && run.status != 0)
    return "acpiexec exited with status " + std::to_string(run.status);
  const std::span<const table_image> images(setup.images);
  return session_trouble(
      run.output, with_helper ? images : images.first(setup.tables.size()),
      last);
}

// A session that reads `commands`, ended when acpiexec echoes `last`,
// within what is left of `budget`, which it then spends.
tool_result run_session(const session_setup& setup, run_budget& budget,
                        const std::string& commands, unsigned fill,
                        bool with_helper, const std::string& last) {
  tool_result run =
      run_tool({acpiexec, session_arguments(setup, fill, with_helper),
                setup.work.descriptor(), commands, budget.next_time(),
                budget.next_output(), last + "\n", true});
  budget.spend(run);
  return run;
}

// A table file's signature (from its name, "dsdt0.aml") and length.
table_image image_of(const work_directory& work, const std::string& name) {
  return {name.starts_with("dsdt") ? "DSDT" : "SSDT",
          work.file_size(name).value_or(0)};
}

bool holds_routing(const std::vector<namespace_node>& nodes) {
  return std::ranges::any_of(nodes, [](const namespace_node& node) {
    return node.path.ends_with("._PRT");
  });
}

// The nodes of the tables' namespace, from a listing session.
std::vector<namespace_node> list_namespace(const session_setup& setup,
                                           run_budget& budget,
                                           const std::string& secret,
                                           acpi_reading& reading) {
  if (!setup.work.write("listing", listing_script(secret), reading.error))
    return {};
  const std::string last = marker_command(secret, 'B');
  const tool_result run =
      run_session(setup, budget, "listing", fill_values[0], false, last);
  reading.unreadable = budget.cut(&run);
  if (reading.unreadable.empty())
    reading.unreadable = run_trouble(setup, run, false, last);
  if (!reading.unreadable.empty()) return {};
  std::optional<std::vector<namespace_node>> nodes =
      listed_nodes(run.output, secret);
  if (!nodes) reading.unreadable = "acpiexec did not list the namespace";
  // Tables that load only past errors and hold no _PRT are more likely not
  // AML at all than firmware that routes nothing through ACPI.
  const std::size_t errors = load_errors(run.output);
  if (nodes && errors > 0 && !holds_routing(*nodes))
    reading.unreadable = "the tables were not loaded: acpiexec went on past " +
                         std::to_string(errors) + " errors, and found no _PRT";
  return nodes ? std::move(*nodes) : std::vector<namespace_node>{};
}

// The helper table, compiled by iasl from the source the plan holds.
void compile_helper(const work_directory& work, const session_plan& plan,
                    std::string& error) {
  if (!work.write("helper.asl", plan.helper_source, error)) return;
  const tool_result run = run_tool({iasl,
                                    {"-p", "helper", "helper.asl"},
                                    work.descriptor(),
                                    "",
                                    acpica_limit});
  if (run.error.empty() && run.finished && run.status == 0 &&
      work.file_size("helper.aml"))
    return;
  error = "iasl could not compile the helper table for the tables' _PRT names";
}

// One fill's answers: the helper's method from the first query on, and
// again from the query after each one it stopped in.  Empty, or why the
// fill's sessions cannot be believed; and where the run's budget stopped
// them, the first query not asked and why.
struct fill_result {
  std::vector<helper_run> runs;
  std::string trouble;
  std::optional<std::size_t> cut_from;
  std::string cut_why;
};

fill_result ask_fill(const session_setup& setup, run_budget budget,
                     const session_plan& plan, unsigned fill) {
  fill_result result;
  std::size_t first = 0;
  while (first < plan.queries.size()) {
    result.cut_why = budget.cut(nullptr);
    if (!result.cut_why.empty()) {
      result.cut_from = first;
      return result;
    }
    const std::string commands =
        "commands-" + hex(fill, 2) + "-" + std::to_string(first);
    if (!setup.work.write(commands, session_script(plan, first),
                          result.trouble))
      return result;
    const std::string last = marker_command(plan.secret, 'C');
    const tool_result run =
        run_session(setup, budget, commands, fill, true, last);
    result.cut_why = budget.cut(&run);
    if (!result.cut_why.empty()) {
      result.cut_from = first;
      return result;
    }
    result.trouble = run_trouble(setup, run, true, last);
    if (!result.trouble.empty()) return result;
    helper_run answer = read_helper_run(run.output, plan.secret, first);
    const std::optional<std::vector<namespace_node>> listing =
        listed_nodes(run.output, plan.secret);
    if (!listing) answer.trouble = "acpiexec did not list the namespace";
    if (!answer.trouble.empty()) {
      result.trouble = answer.trouble;
      return result;
    }
    name_nodes(answer, *listing);
    const bool finished = answer.finished;
    const std::optional<std::size_t> stopped = answer.stopped;
    result.runs.push_back(std::move(answer));
    if (finished || !stopped) return result;
    first = *stopped + 1;
  }
  return result;
}

// Every fill's sessions side by side, whatever the processors: most of a
// session's time is acpiexec's own idle waits, which overlap.
std::vector<fill_result> ask_fills(const session_setup& setup,
                                   const run_budget& budget,
                                   const session_plan& plan) {
  std::vector<fill_result> results(fill_values.size());
  std::vector<std::thread> sessions;
  for (std::size_t index = 0; index < fill_values.size(); ++index)
    sessions.emplace_back([&, index] {
      results[index] = ask_fill(setup, budget, plan, fill_values.at(index));
    });
  for (std::thread& session : sessions) session.join();
  return results;
}

bool tools_installed() {
  return access(acpiexec, X_OK) == 0 && access(iasl, X_OK) == 0;
}

// A fill's outcomes, merged from its runs, each query the budget left
// unasked answered with why.
std::vector<query_outcome> fill_outcomes(const session_plan& plan,
                                         const fill_result& result) {
  std::vector<query_outcome> outcomes = merge_runs(plan, result.runs);
  if (!result.cut_from) return outcomes;
  for (std::size_t number = *result.cut_from; number < outcomes.size();
       ++number)
    if (outcomes[number].records.empty())
      outcomes[number] = {{}, "not asked: " + result.cut_why};
  return outcomes;
}

// The fills' answers, or the first fill's trouble as the reading's.
void read_fills(const session_setup& setup, const run_budget& budget,
                acpi_reading& reading) {
  if (reading.plan.queries.empty()) {
    reading.fills.push_back({fill_values[0], read_answers(reading.plan, {})});
    return;
  }
  const std::vector<fill_result> results =
      ask_fills(setup, budget, reading.plan);
  for (std::size_t index = 0; index < results.size(); ++index) {
    if (!results[index].trouble.empty()) {
      reading.unreadable = results[index].trouble;
      reading.fills.clear();
      return;
    }
    reading.fills.push_back(
        {fill_values.at(index),
         read_answers(reading.plan,
                      fill_outcomes(reading.plan, results[index]))});
  }
}

// On a terminal, a line on standard error while the sessions take longer
// than a second, taken away again when they end.
class progress_line {
 public:
  progress_line() : shown_(isatty(STDERR_FILENO) == 1) {
    if (shown_) waiter_ = std::thread([this] { wait(); });
  }
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;
  progress_line(progress_line&&) = delete;
  progress_line& operator=(progress_line&&) = delete;
  ~progress_line() {
    if (!shown_) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    waiter_.join();
  }

 private:
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ended_.wait_for(lock, progress_after, [this] { return done_; })) return;
    std::fputs("quelbar-links: asking ACPI's tables through acpiexec...",
               stderr);
    std::fflush(stderr);
    ended_.wait(lock, [this] { return done_; });
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }

  bool shown_;
  std::thread waiter_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
};

void ask_acpi(const std::optional<std::string>& path, acpi_reading& reading) {
  const work_directory work;
  if (work.descriptor() < 0) {
    reading.error = work.error();
    return;
  }
  // Started while the work directory holds the ending signals, so that
  // its thread holds them too and none ends the program past the cleanup.
  const progress_line progress;
  session_setup setup{work,
                      gather_tables(path, work, reading.error),
                      {},
                      limits_from_environment()};
  if (!reading.error.empty()) return;
  for (const std::string& table : setup.tables)
    setup.images.push_back(image_of(work, table));
  const run_random drawn = draw_random(reading.error);
  if (!reading.error.empty()) return;
  run_budget budget(setup.limits);
  const std::vector<namespace_node> listing =
      list_namespace(setup, budget, drawn.secret, reading);
  if (!reading.error.empty() || !reading.unreadable.empty()) return;
  reading.plan = plan_session(listing, drawn.secret, drawn.name_start);
  if (!reading.plan.queries.empty()) {
    compile_helper(work, reading.plan, reading.error);
    if (!reading.error.empty()) return;
    setup.images.push_back(image_of(work, "helper.aml"));
  }
  read_fills(setup, budget, reading);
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
  ask_acpi(path, reading);
  return reading;
}
