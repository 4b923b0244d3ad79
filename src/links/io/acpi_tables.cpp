// SPDX-License-Identifier: MIT
#include "acpi_tables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include "acpica_tools.h"
#include "little_endian.h"
#include "printable_name.h"
#include "tool_run.h"

namespace {

constexpr const char* live_tables = "/sys/firmware/acpi/tables";
constexpr std::size_t table_header_size = 36;
constexpr std::size_t largest_table = std::size_t{16} << 20;

// The bytes of `file`, opened from `path`, to its end; none, and `error`
// set, where reading fails or it is larger than any table.
std::optional<std::string> read_all(int file, const std::string& path,
                                    std::string& error) {
  constexpr std::size_t chunk_size = 65536;
  std::array<char, chunk_size> chunk{};
  std::string bytes;
  for (;;) {
    const ssize_t got = read(file, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = system_error(path);
      return std::nullopt;
    }
    if (got == 0) return bytes;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
    if (bytes.size() > largest_table) {
      error = printable_name(path) + ": larger than any ACPI table";
      return std::nullopt;
    }
  }
}

std::optional<std::string> read_file(const std::string& path,
                                     std::string& error) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (file < 0) {
    error = system_error(path);
    return std::nullopt;
  }
  std::optional<std::string> bytes = read_all(file, path, error);
  close(file);
  return bytes;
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

// The table in `bytes`, if they hold one with `signature` ("DSDT") whose
// length field fits them: the bytes up to that length.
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

bool regular_file(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The copies made so far, by kind.
struct table_copies {
  std::vector<std::string> dsdt;
  std::vector<std::string> ssdts;
};

// Copies the DSDT or SSDT that `bytes` hold, if any, into `work` as
// "dsdtN.aml" or "ssdtN.aml", N counting every copy.
bool copy_table(const std::string& bytes, const work_directory& work,
                table_copies& copies, std::string& error) {
  for (std::string_view signature : {"DSDT", "SSDT"}) {
    const std::optional<std::string> table = aml_table(bytes, signature);
    if (!table) continue;
    const bool dsdt = signature == "DSDT";
    std::string copy = dsdt ? "dsdt" : "ssdt";
    copy += std::to_string(copies.dsdt.size() + copies.ssdts.size());
    copy += ".aml";
    if (!work.write(copy, *table, error)) return false;
    (dsdt ? copies.dsdt : copies.ssdts).push_back(std::move(copy));
  }
  return true;
}

// Copies the DSDT and every SSDT of `directory` (found by signature, so
// that sysfs names, acpixtract's and acpidump -b's all do) into `work`.
std::vector<std::string> copy_tables(const std::string& directory,
                                     const work_directory& work,
                                     std::string& error) {
  table_copies copies;
  for (const std::string& name : directory_files(directory, error)) {
    std::string path = directory;
    path += '/';
    path += name;
    if (!regular_file(path)) continue;
    const std::optional<std::string> bytes = read_file(path, error);
    if (!bytes || !copy_table(*bytes, work, copies, error)) return {};
  }
  if (!error.empty()) return {};
  if (copies.dsdt.size() != 1) {
    error = printable_name(directory) + (copies.dsdt.empty()
                                             ? ": no DSDT among the files"
                                             : ": more than one DSDT");
    return {};
  }
  copies.dsdt.insert(copies.dsdt.end(), copies.ssdts.begin(),
                     copies.ssdts.end());
  return copies.dsdt;
}

// An acpidump text file, split into table files by acpixtract.
bool extract_tables(const std::string& text_file, const work_directory& work,
                    std::string& error) {
  const std::optional<std::string> text = read_file(text_file, error);
  if (!text || !work.write("acpidump.txt", *text, error)) return false;
  const tool_result run = run_tool(
      {acpixtract, {"-a", "acpidump.txt"}, work.path(), "", acpica_limit});
  if (!run.error.empty() || !run.finished || run.status != 0) {
    error = printable_name(text_file) + ": acpixtract found no tables in it";
    return false;
  }
  unlink(work.file("acpidump.txt").c_str());
  return true;
}

std::vector<std::string> gather_text_tables(const std::string& text_file,
                                            const work_directory& work,
                                            std::string& error) {
  if (access(acpixtract, X_OK) != 0) {
    error =
        "an acpidump text file needs ACPICA's acpixtract: install the "
        "package acpica-tools";
    return {};
  }
  if (!extract_tables(text_file, work, error)) return {};
  return copy_tables(work.path(), work, error);
}

}  // namespace

bool tables_at_hand(const std::optional<std::string>& path) {
  if (path) return access(path->c_str(), R_OK) == 0;
  return access((std::string(live_tables) + "/DSDT").c_str(), R_OK) == 0;
}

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
  return gather_text_tables(*path, work, error);
}
