// SPDX-License-Identifier: MIT
#include "acpi_source.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "acpiexec_output.h"
#include "little_endian.h"
#include "printable_name.h"
#include "tool_run.h"
#include "words.h"

namespace {

constexpr const char* live_tables = "/sys/firmware/acpi/tables";
constexpr const char* acpiexec = QUELBAR_ACPICA_BINDIR "/acpiexec";
constexpr const char* iasl = QUELBAR_ACPICA_BINDIR "/iasl";
constexpr const char* acpixtract = QUELBAR_ACPICA_BINDIR "/acpixtract";
constexpr const char* missing_tools =
    "--acpi needs ACPICA's acpiexec and iasl: install the package acpica-tools";

// The values the simulated registers are filled with, one session each:
// an answer that changes between them depends on the hardware.
constexpr std::array<unsigned, 3> fill_values = {0x00, 0xFF, 0x5A};
// A firmware loop that waits for a register gives up after this many
// seconds (acpiexec's -to), and a session after the limit below.  Real
// loops must finish well inside it: QEMU's _PRT builds its 128 entries in
// one, which takes most of a second on a slow emulated CPU.
constexpr const char* loop_seconds = "5";
constexpr std::chrono::milliseconds session_limit{120000};

constexpr std::size_t table_header_size = 36;
constexpr std::size_t largest_table = std::size_t{16} << 20;

std::string system_error(const std::string& what) {
  return printable_name(what) + ": " + std::strerror(errno);
}

// A private directory for the tables, the helper and the commands, removed
// with everything in it when done.
class work_directory {
 public:
  work_directory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base == '/' ? base : "/tmp") +
        "/quelbar-links.XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = std::move(pattern);
  }
  work_directory(const work_directory&) = delete;
  work_directory& operator=(const work_directory&) = delete;
  work_directory(work_directory&&) = delete;
  work_directory& operator=(work_directory&&) = delete;
  ~work_directory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): bytes, then why not
bool read_file(const std::string& path, std::string& bytes,
               std::string& error) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (file < 0) {
    error = system_error(path);
    return false;
  }
  constexpr std::size_t chunk_size = 65536;
  std::array<char, chunk_size> chunk{};
  for (;;) {
    const ssize_t got = read(file, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = system_error(path);
      close(file);
      return false;
    }
    if (got == 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
    if (bytes.size() > largest_table) {
      error = printable_name(path) + ": larger than any ACPI table";
      close(file);
      return false;
    }
  }
  close(file);
  return true;
}

bool write_file(const std::string& path, std::string_view bytes,
                std::string& error) {
  const int file =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file < 0) {
    error = system_error(path);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(file, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error = system_error(path);
      close(file);
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  if (close(file) != 0) {
    error = system_error(path);
    return false;
  }
  return true;
}

// "SSDT2" before "SSDT10", as the numbers say.
bool natural_less(const std::string& first, const std::string& second) {
  // Few enough digits for an unsigned long, whatever the name holds.
  constexpr std::size_t most_digits = 9;
  auto split = [](const std::string& name) {
    std::size_t digits = name.size();
    while (digits > 0 &&
           std::isdigit(static_cast<unsigned char>(name[digits - 1])) != 0)
      --digits;
    return std::pair{name.substr(0, digits),
                     digits == name.size()
                         ? 0UL
                         : std::stoul(name.substr(digits, most_digits))};
  };
  return split(first) < split(second);
}

std::vector<std::string> directory_files(const std::string& directory,
                                         std::string& error) {
  std::vector<std::string> names;
  std::error_code failure;
  for (std::filesystem::directory_iterator item(directory, failure), end;
       !failure && item != end; item.increment(failure)) {
    std::string name = item->path().filename().string();
    if (!name.starts_with('.')) names.push_back(std::move(name));
  }
  if (failure) {
    error = printable_name(directory) + ": " + failure.message();
    return {};
  }
  std::sort(names.begin(), names.end(), natural_less);
  return names;
}

// The table in `bytes`, if they hold a DSDT or SSDT whose length field
// fits them: the bytes up to that length.
std::optional<std::string> aml_table(const std::string& bytes,
                                     std::string_view signature) {
  if (bytes.size() < table_header_size || !bytes.starts_with(signature))
    return std::nullopt;
  constexpr std::size_t length_offset = 4;
  std::array<std::uint8_t, 4> length_field{};
  for (std::size_t index = 0; index < length_field.size(); ++index)
    length_field.at(index) =
        static_cast<std::uint8_t>(bytes[length_offset + index]);
  const std::uint32_t length = load_le32(length_field);
  if (length < table_header_size || length > bytes.size()) return std::nullopt;
  return bytes.substr(0, length);
}

// Copies the DSDT and every SSDT of `directory` (found by signature, so
// that sysfs names, acpixtract's and acpidump -b's all do) into `work`;
// returns their names there, the DSDT first.
std::vector<std::string> copy_tables(const std::string& directory,
                                     const work_directory& work,
                                     std::string& error) {
  std::vector<std::string> dsdt;
  std::vector<std::string> ssdts;
  for (const std::string& name : directory_files(directory, error)) {
    std::string path = directory;
    path += '/';
    path += name;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    std::string bytes;
    if (!read_file(path, bytes, error)) return {};
    for (std::string_view signature : {"DSDT", "SSDT"}) {
      std::optional<std::string> table = aml_table(bytes, signature);
      if (!table) continue;
      std::vector<std::string>& kept = signature == "DSDT" ? dsdt : ssdts;
      std::string copy = signature == "DSDT" ? "dsdt" : "ssdt";
      copy += std::to_string(dsdt.size() + ssdts.size());
      copy += ".aml";
      if (!write_file(work.file(copy), *table, error)) return {};
      kept.push_back(copy);
    }
  }
  if (!error.empty()) return {};
  if (dsdt.size() != 1) {
    error =
        printable_name(directory) +
        (dsdt.empty() ? ": no DSDT among the files" : ": more than one DSDT");
    return {};
  }
  dsdt.insert(dsdt.end(), ssdts.begin(), ssdts.end());
  return dsdt;
}

// An acpidump text file, split into table files by acpixtract.
bool extract_tables(const std::string& text_file, const work_directory& work,
                    std::string& error) {
  std::string text;
  if (!read_file(text_file, text, error)) return false;
  if (!write_file(work.file("acpidump.txt"), text, error)) return false;
  tool_result run = run_tool(
      {acpixtract, {"-a", "acpidump.txt"}, work.path(), "", session_limit});
  if (!run.error.empty() || !run.finished || run.status != 0) {
    error = printable_name(text_file) + ": acpixtract found no tables in it";
    return false;
  }
  unlink(work.file("acpidump.txt").c_str());
  return true;
}

// The tables' names in `work`, from the machine, a directory or a text file.
std::vector<std::string> gather_tables(const std::optional<std::string>& path,
                                       const work_directory& work,
                                       std::string& error) {
  if (!path) return copy_tables(live_tables, work, error);
  struct stat status {};
  if (stat(path->c_str(), &status) != 0) {
    error = system_error(*path);
    return {};
  }
  if (S_ISDIR(status.st_mode)) return copy_tables(*path, work, error);
  if (access(acpixtract, X_OK) != 0) {
    error =
        "an acpidump text file needs ACPICA's acpixtract: install the "
        "package acpica-tools";
    return {};
  }
  if (!extract_tables(*path, work, error)) return {};
  return copy_tables(work.path(), work, error);
}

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
          work.file(commands), session_limit};
}

tool_result run_listing(const work_directory& work,
                        const std::vector<std::string>& tables,
                        std::string& error) {
  if (!write_file(work.file("listing"), "find ????\nquit\n", error)) return {};
  tool_result run =
      run_tool(session_call(work, "listing", fill_values[0], tables, false));
  if (!run.error.empty()) error = std::string(acpiexec) + ": " + run.error;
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
  if (!write_file(work.file("commands"), session_script(plan), error))
    return {};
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
  for (const tool_result& run : runs)
    if (!run.error.empty()) error = std::string(acpiexec) + ": " + run.error;
  return runs;
}

// The helper table, compiled by iasl from the source the plan holds.
bool compile_helper(const work_directory& work, const session_plan& plan,
                    std::string& error) {
  if (!write_file(work.file("helper.asl"), plan.helper_source, error))
    return false;
  tool_result run = run_tool(
      {iasl, {"-p", "helper", "helper.asl"}, work.path(), "", session_limit});
  if (run.error.empty() && run.finished && run.status == 0 &&
      access(work.file("helper.aml").c_str(), R_OK) == 0)
    return true;
  error = "iasl could not compile the helper table for the tables' _PRT names";
  return false;
}

bool tools_installed() {
  return access(acpiexec, X_OK) == 0 && access(iasl, X_OK) == 0;
}

}  // namespace

bool acpi_at_hand(const std::optional<std::string>& path) {
  if (!tools_installed()) return false;
  if (path) return access(path->c_str(), R_OK) == 0;
  return access((std::string(live_tables) + "/DSDT").c_str(), R_OK) == 0;
}

acpi_reading read_acpi(const std::optional<std::string>& path) {
  acpi_reading reading;
  if (!tools_installed()) {
    reading.error = missing_tools;
    return reading;
  }
  const work_directory work;
  if (work.path().empty()) {
    reading.error = system_error("a temporary directory");
    return reading;
  }
  const std::vector<std::string> tables =
      gather_tables(path, work, reading.error);
  if (!reading.error.empty()) return reading;

  tool_result listing = run_listing(work, tables, reading.error);
  if (!reading.error.empty()) return reading;
  reading.plan = plan_session(parse_session(listing.output).nodes);
  if (!reading.plan.helper_source.empty() &&
      !compile_helper(work, reading.plan, reading.error))
    return reading;

  // Without a _PRT there is nothing to ask: ACPI routes no pin.
  if (reading.plan.queries.empty()) {
    reading.fills.push_back({fill_values[0], read_answers(reading.plan, {})});
    return reading;
  }
  const std::vector<tool_result> runs =
      run_fills(work, tables, reading.plan, reading.error);
  if (!reading.error.empty()) return reading;
  for (std::size_t index = 0; index < runs.size(); ++index)
    reading.fills.push_back(
        {fill_values.at(index),
         read_answers(reading.plan, parse_session(runs[index].output))});
  return reading;
}
