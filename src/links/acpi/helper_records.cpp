// SPDX-License-Identifier: MIT
#include "helper_records.h"

#include <algorithm>
#include <utility>

#include "acpiexec_output.h"
#include "text_scan.h"

namespace {

constexpr std::string_view debug_prefix = "ACPI Debug:";
constexpr std::size_t entry_lines = 5;  // a package of four, printed
// "Package (Contains 0x80 Elements):", the count's place among the words.
constexpr std::size_t count_word = 2;
constexpr std::string_view break_mark = "**break**";
constexpr std::string_view failed_with = " failed with status ";

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> found;
  while (!(text = trim(text)).empty()) {
    const std::size_t end = text.find(' ');
    found.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end);
  }
  return found;
}

// The text of a Debug line, "ACPI Debug:  VALUE"; none for another line.
std::optional<std::string_view> debug_text(std::string_view line) {
  line = trim(line);
  if (!line.starts_with(debug_prefix)) return std::nullopt;
  return trim(line.substr(debug_prefix.size()));
}

// A record: the words of a Debug string that begins with the secret.
struct tagged {
  std::string query;  // a number, or "z"
  char kind = 0;
  std::vector<std::string> values;
};

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a line, then the tag
std::optional<tagged> tagged_line(std::string_view line,
                                  std::string_view secret) {
  std::optional<std::string_view> text = debug_text(line);
  if (!text || text->size() < 2 || !text->starts_with('"') ||
      !text->ends_with('"'))
    return std::nullopt;
  std::vector<std::string> parts =
      split_words(text->substr(1, text->size() - 2));
  if (parts.size() < 2 || parts[0] != secret) return std::nullopt;
  tagged record;
  record.query = parts[1];
  if (record.query == "z") {
    record.kind = 'z';
    record.values.assign(parts.begin() + 2, parts.end());
    return record;
  }
  if (parts.size() < 3 || parts[2].size() != 1) return std::nullopt;
  record.kind = parts[2][0];
  record.values.assign(parts.begin() + 3, parts.end());
  return record;
}

// The words of a line of acpiexec's print of a package, after
// "ACPI Debug:"; none for another line.
std::optional<std::vector<std::string>> package_line(std::string_view line) {
  std::optional<std::string_view> text = debug_text(line);
  if (!text) return std::nullopt;
  return split_words(*text);
}

// Element `number`'s value, from "(0N) 0x0000FFFF" or, for the source,
// "(02) Reference [Named Object] Node 0x55... [LNKE] Device": the hex
// value, or "ref" and the node's address.
bool element_value(const std::vector<std::string>& words, std::size_t number,
                   helper_record& record) {
  if (words.size() < 2 || words[0] != "(0" + std::to_string(number) + ")")
    return false;
  if (words.size() == 2 && words[1].starts_with("0x") && hex_number(words[1])) {
    record.values.push_back(words[1]);
    return true;
  }
  // "(02)", the four words, the node's address, "[LNKE]", "Device".
  const std::vector<std::string> reference = {"Reference", "[Named", "Object]",
                                              "Node"};
  constexpr std::size_t source = 2;
  constexpr std::size_t address = 1 + 4;
  constexpr std::size_t reference_words = address + 3;
  if (number != source || words.size() != reference_words ||
      words.back() != "Device" ||
      !std::equal(reference.begin(), reference.end(), words.begin() + 1) ||
      !words[address].starts_with("0x") || !hex_number(words[address]))
    return false;
  record.values.emplace_back("ref");
  record.node = words[address];
  return true;
}

// An element's index as acpiexec prints it: decimal, two digits at least.
std::string element_index(std::size_t index) {
  std::string digits = std::to_string(index);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  return digits;
}

std::optional<std::uint64_t> count_of(const std::vector<std::string>& values) {
  if (values.size() != 1) return std::nullopt;
  return hex_number(values[0]);
}

// ACPICA's status where the method failed: the last "Evaluation of X
// failed with status AE_..." line, its status word alone.
std::string failure_status(const std::vector<std::string>& lines) {
  std::string status;
  for (const std::string& line : lines) {
    const std::size_t failed = line.find(failed_with);
    if (!trim(line).starts_with("Evaluation of ") ||
        failed == std::string_view::npos)
      continue;
    const std::vector<std::string> parts =
        split_words(line.substr(failed + failed_with.size()));
    if (parts.empty() || !parts[0].starts_with("AE_")) continue;
    const bool plain = std::ranges::all_of(parts[0], [](char letter) {
      return (letter >= 'A' && letter <= 'Z') ||
             (letter >= '0' && letter <= '9') || letter == '_';
    });
    status = plain ? parts[0] : "";
  }
  return status;
}

// Whether `words` open a package of `count` elements, after `index`
// ("(10)") where it is an element itself.
bool package_header(const std::vector<std::string>& words,
                    std::optional<std::size_t> index, std::uint64_t count) {
  const std::size_t skip = index ? 1 : 0;
  if (words.size() != skip + 4 ||
      (index && words[0] != "(" + element_index(*index) + ")") ||
      words[skip] != "Package" || words[skip + 1] != "(Contains" ||
      words[skip + 3] != "Elements):")
    return false;
  return hex_number(words[skip + count_word]) == count;
}

// acpiexec's print of a _PRT's package after the helper's "p COUNT": a
// line for the package, then five for each entry, each entry read into a
// record 'e' of its own.
class package_print {
 public:
  // A print of `entries` entries to come.
  void start(std::uint64_t entries) {
    entries_ = entries;
    left_ = 1 + entries_ * entry_lines;
  }

  // Whether lines of the print are still to come.
  bool pending() const { return left_ > 0; }

  // Why the print stops being one at the entry whose line comes next.
  std::string broken_entry() const {
    return "entry " + std::to_string(entry_number()) +
           " is not a package of four integers, or three and a device";
  }

  // Reads the print's next line into `records`, whose last is the
  // package's record or its last entry's: empty, or why the line is not
  // the one the print has next.
  std::string read(std::string_view line, std::vector<helper_record>& records) {
    std::optional<std::vector<std::string>> words = package_line(line);
    if (!words) return broken_entry();
    std::string error = line_number() == 0 ? read_package_line(*words)
                                           : read_entry_line(*words, records);
    --left_;
    return error;
  }

 private:
  // The next line's place in the print, from 0, the package's own line.
  std::uint64_t line_number() const {
    return 1 + entries_ * entry_lines - left_;
  }

  // The entry whose line comes next.
  std::size_t entry_number() const {
    const std::uint64_t next = line_number();
    return next == 0 ? 0 : static_cast<std::size_t>((next - 1) / entry_lines);
  }

  // The print's first line, the package's own.
  std::string read_package_line(const std::vector<std::string>& words) const {
    if (package_header(words, std::nullopt, entries_)) return "";
    return "its package is not printed as acpiexec prints one";
  }

  // One of an entry's lines: the entry's own header, which starts its
  // record, or one of its four elements.
  std::string read_entry_line(const std::vector<std::string>& words,
                              std::vector<helper_record>& records) const {
    // Below entry_lines: the line of the entry.
    const auto part =
        static_cast<std::size_t>((line_number() - 1) % entry_lines);
    if (part == 0) {
      if (!package_header(words, entry_number(), 4)) return broken_entry();
      records.push_back({'e', {}, ""});
      return "";
    }
    if (!element_value(words, part - 1, records.back())) return broken_entry();
    return "";
  }

  std::uint64_t entries_ = 0;
  std::uint64_t left_ = 0;  // lines still to come
};

// Reads a run's lines in order, query by query: each query's tagged
// records between its start and its end, and the firmware's lines only
// between a start and the helper's first record after it.
class run_reader {
 public:
  run_reader(std::string_view secret, std::size_t first)
      : secret_(secret), expected_(first) {}

  helper_run read(std::string_view text) {
    lines_ = text_lines(text);
    for (std::size_t index = 0; index < lines_.size() && !done(); ++index)
      take(lines_[index]);
    if (!done()) stop_here();
    return std::move(run_);
  }

 private:
  enum class state { between, firmware, helper };

  bool done() const {
    return run_.finished || run_.stopped || !run_.trouble.empty();
  }

  void take(std::string_view line) {
    std::optional<tagged> record = tagged_line(line, secret_);
    if (!record)
      untagged(line);
    else if (record->kind == 'z')
      end_of_method(*record);
    else
      take_query_record(std::move(*record));
  }

  // A record of the query expected next: its start, its end, or one of
  // the helper's answer between them.
  void take_query_record(tagged record) {
    if (record.query != std::to_string(expected_)) {
      fail_query("its records came out of order");
      return;
    }
    if (record.kind == 'i') {
      start_query();
      return;
    }
    if (state_ == state::between) {
      fail_query("a record came before the query started");
      return;
    }
    state_ = state::helper;
    if (record.kind == 'd')
      end_query(record);
    else
      take_answer_record(std::move(record));
  }

  void take_answer_record(tagged record) {
    if (package_.pending()) {
      fail_query(package_.broken_entry());
      return;
    }
    ++tagged_;
    if (record.kind == 'p') start_package(record);
    records_.push_back({record.kind, std::move(record.values), ""});
  }

  // A _PRT's "p COUNT": acpiexec's print of the package follows.
  void start_package(const tagged& record) {
    const std::optional<std::uint64_t> count = count_of(record.values);
    constexpr std::uint64_t most_entries = std::uint64_t{1} << 24;
    if (!count || *count > most_entries) return;
    package_.start(*count);
  }

  void untagged(std::string_view line) {
    if (state_ == state::firmware) {
      if (trim(line).starts_with(break_mark)) stopped_at_break_ = true;
      return;
    }
    if (package_.pending()) {
      const std::string error = package_.read(line, records_);
      if (!error.empty()) fail_query(error);
      return;
    }
    // Before the first query, acpiexec's own lines; after a started
    // method, none but the helper's.
    if (!started_) return;
    fail_query("a line that is not the helper's came among its answer");
  }

  void start_query() {
    if (state_ != state::between) {
      fail_query("its answer did not end");
      return;
    }
    started_ = true;
    state_ = state::firmware;
    records_.clear();
    tagged_ = 0;
    stopped_at_break_ = false;
  }

  void end_query(const tagged& record) {
    if (package_.pending()) {
      fail_query(package_.broken_entry());
      return;
    }
    if (count_of(record.values) != tagged_) {
      fail_query("the count of its records does not match");
      return;
    }
    total_ += tagged_;
    run_.answered.emplace(expected_, std::move(records_));
    records_.clear();
    ++expected_;
    state_ = state::between;
  }

  void end_of_method(const tagged& record) {
    if (state_ != state::between) {
      fail_query("its answer did not end");
      return;
    }
    if (count_of(record.values) != total_) {
      run_.trouble = "the helper's end marker counts other records than came";
      return;
    }
    run_.finished = true;
  }

  void fail_query(std::string why) {
    run_.stopped = expected_;
    run_.why = std::move(why);
  }

  // The text ended inside a query (or before the first): why the method
  // stopped there.
  void stop_here() {
    if (!started_) {
      run_.trouble = "the helper table gave no answer";
      return;
    }
    if (state_ == state::between) {
      fail_query("the helper stopped between two queries");
      return;
    }
    if (stopped_at_break_) {
      fail_query("the firmware's code stopped at a BreakPoint");
      return;
    }
    const std::string status = failure_status(lines_);
    fail_query(status.empty() ? std::string("the evaluation did not finish")
                              : status);
  }

  std::string_view secret_;
  std::size_t expected_;
  std::vector<std::string> lines_;
  helper_run run_;
  state state_ = state::between;
  bool started_ = false;
  package_print package_;   // where one is printed
  std::size_t tagged_ = 0;  // the query's tagged records
  bool stopped_at_break_ = false;
  std::vector<helper_record> records_;
  std::size_t total_ = 0;
};

}  // namespace

helper_run read_helper_run(std::string_view text, std::string_view secret,
                           std::size_t first) {
  return run_reader(secret, first).read(text);
}
