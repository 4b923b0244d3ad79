// SPDX-License-Identifier: MIT
// Micro-benchmarks of the locator and the report, side by side with two
// plain passes over the same 64 KiB: memchr for a byte that is not there,
// and a loop that reads one 32-bit word per paragraph.  After the runs it
// prints the locator's time over each of the two, on an empty window, with
// a table in the last paragraph, and on hostile windows.
#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pir_builder.h"
#include "pir_table.h"
#include "report.h"

namespace {

// A stream that takes every byte and keeps none, so that what is timed is
// the formatting, not a device.
std::FILE* discarding_stream() {
  cookie_io_functions_t functions{};
  functions.write = [](void*, const char*, std::size_t size) {
    return static_cast<ssize_t>(size);
  };
  return fopencookie(nullptr, "w", functions);
}

std::FILE* discard = discarding_stream();

// A table whose entries all have four connected pins.
table_fields table_of(std::size_t entries) {
  table_fields table = worked_example_table();
  entry_fields slot = table.entries.front();
  table.entries.assign(entries, slot);
  return table;
}

// Largest table size that is a whole number of paragraphs and fits in the
// window from offset 0: 4,093 entries.
constexpr std::size_t largest_entry_count =
    (bios_window_size - pir_paragraph - pir_header_layout::size) /
    pir_entry_layout::size;

// The locator as quelbar runs it: the search, then what is wrong with the
// table found, its checksum summed where it applies.
void locate(benchmark::State& state, const test_window& window) {
  for (auto _ : state) {
    auto table = find_pir_table(window.view());
    benchmark::DoNotOptimize(table ? table_damage(*table) : pir_damage::none);
  }
}

void locator_empty_window(benchmark::State& state) {
  test_window window;
  locate(state, window);
}

void locator_table_in_last_paragraph(benchmark::State& state) {
  test_window window;
  window.put(bios_window_size - pir_paragraph, table_of(0));
  locate(state, window);
}

// Hostile windows, where every paragraph holds a candidate that is no
// table: the worst case, one memchr call per paragraph.
void locator_every_byte_dollar(benchmark::State& state) {
  test_window window;
  window.put(0, std::string(bios_window_size, '$'));
  locate(state, window);
}

void locator_every_paragraph_piq(benchmark::State& state) {
  test_window window;
  for (std::size_t offset = 0; offset < bios_window_size;
       offset += pir_paragraph)
    window.put(offset, std::string_view("$PIQ"));
  locate(state, window);
}

void locator_largest_checksummed_table(benchmark::State& state) {
  test_window window;
  window.put(0, table_of(largest_entry_count));
  if (!find_pir_table(window.view())->checksum_is_valid())
    state.SkipWithError("the table built does not add up to 0");
  locate(state, window);
}

void report_1000_entries(benchmark::State& state) {
  test_window window;
  window.put(0, table_of(1000));
  auto table = find_pir_table(window.view());
  for (auto _ : state) {
    dump_pir_table(*table, window.view(), discard);
    std::fflush(discard);
  }
}

void baseline_memchr(benchmark::State& state) {
  test_window window;  // all zeros: '$' is nowhere
  const std::uint8_t* bytes = window.view().data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(std::memchr(bytes, '$', bios_window_size));
  }
}

void baseline_word_per_paragraph(benchmark::State& state) {
  test_window window;
  const std::uint8_t* bytes = window.view().data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes);
    std::uint32_t folded = 0;
    for (std::size_t offset = 0; offset < bios_window_size;
         offset += pir_paragraph) {
      std::uint32_t word;
      std::memcpy(&word, bytes + offset, sizeof word);
      folded ^= word;
    }
    benchmark::DoNotOptimize(folded);
  }
}

BENCHMARK(locator_empty_window);
BENCHMARK(locator_table_in_last_paragraph);
BENCHMARK(locator_every_byte_dollar);
BENCHMARK(locator_every_paragraph_piq);
BENCHMARK(locator_largest_checksummed_table);
BENCHMARK(report_1000_entries);
BENCHMARK(baseline_memchr);
BENCHMARK(baseline_word_per_paragraph);

// The console report, plus each benchmark's real time per iteration (the
// median when repetitions are asked for) for the ratios.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      bool median =
          run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median)
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
    }
  }

  // Prints `name`'s time over `base`'s; false if either did not run.
  bool print_ratio(const std::string& name, const std::string& base,
                   double limit) const {
    auto numerator = times_.find(name), denominator = times_.find(base);
    if (numerator == times_.end() || denominator == times_.end()) return false;
    double ratio = numerator->second / denominator->second;
    std::printf("%-31s / %-27s = %5.2f", name.c_str(), base.c_str(), ratio);
    if (limit > 0)
      std::printf("  (target <= %.2f: %s)", limit,
                  ratio <= limit ? "met" : "MISSED");
    std::printf("\n");
    return true;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::fflush(stdout);
  std::printf("\nRatios of real time per iteration:\n");
  reporter.print_ratio("locator_empty_window", "baseline_memchr", 2.0);
  reporter.print_ratio("locator_empty_window", "baseline_word_per_paragraph",
                       0);
  reporter.print_ratio("locator_table_in_last_paragraph", "baseline_memchr", 0);
  reporter.print_ratio("locator_table_in_last_paragraph",
                       "baseline_word_per_paragraph", 0);
  reporter.print_ratio("locator_every_byte_dollar", "baseline_memchr", 0);
  reporter.print_ratio("locator_every_paragraph_piq", "baseline_memchr", 0);
  return 0;
}
