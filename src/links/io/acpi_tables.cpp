// SPDX-License-Identifier: MIT
// Every file is opened without blocking and judged by its descriptor
// before a byte is read: a bug report's directory may hold a link to
// /proc/kmsg (a "regular file" of size 0 whose reads wait and consume the
// kernel's log), a FIFO or a device.  A table's file is read no further
// than its header's length.
#include "acpi_tables.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include "acpidump_text.h"
#include "little_endian.h"
#include "owned_descriptor.h"
#include "printable_name.h"
#include "text_scan.h"
#include "user_file.h"

namespace {

constexpr const char* live_tables = "/sys/firmware/acpi/tables";
constexpr std::size_t table_header_size = 36;
constexpr std::size_t signature_size = 4;
constexpr std::size_t largest_table = std::size_t{16} << 20;
// acpidump writes a table's byte in about four and a half characters.
constexpr std::size_t largest_text = std::size_t{128} << 20;
constexpr const char* remedy =
    ": give --acpi-tables the DSDT, a directory of the tables (as "
    "acpidump -b writes them) or acpidump's text";

// The length field of the table header at the start of `bytes`.
std::uint32_t header_length(std::string_view bytes) {
  constexpr std::size_t length_offset = 4;
  std::array<std::uint8_t, 4> field{};
  for (std::size_t index = 0; index < field.size(); ++index)
    field.at(index) = static_cast<std::uint8_t>(bytes[length_offset + index]);
  return load_le32(field);
}

// Whether `bytes` begin with a table's header: a signature of capitals,
// digits and underscores, and a length that the bytes hold.
bool table_header(std::string_view bytes) {
  if (bytes.size() < table_header_size) return false;
  for (const char character : bytes.substr(0, signature_size))
    if (std::isupper(static_cast<unsigned char>(character)) == 0 &&
        std::isdigit(static_cast<unsigned char>(character)) == 0 &&
        character != '_')
      return false;
  const std::uint32_t length = header_length(bytes);
  return length >= table_header_size && length <= bytes.size();
}

bool aml_signature(std::string_view bytes) {
  return bytes.starts_with("DSDT") || bytes.starts_with("SSDT");
}

// The DSDT or SSDT in `bytes`, if they begin with one: the bytes up to its
// header's length.
std::optional<std::string> aml_table(std::string_view bytes) {
  if (!aml_signature(bytes) || !table_header(bytes)) return std::nullopt;
  return std::string(bytes.substr(0, header_length(bytes)));
}

// The DSDT or SSDT the file at `path` holds, read through a descriptor no
// further than its header's length; none for a file that holds no such
// table.  False, `error` set, where reading fails.
bool read_table_file(const std::string& path, std::optional<std::string>& table,
                     std::string& error) {
  struct stat status {};
  // Only a regular file is opened: opening a device may do anything.
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return true;
  const owned_descriptor file(open_to_read(path));
  const std::optional<std::size_t> size =
      file.get() < 0 ? std::nullopt : regular_size(file.get());
  if (!size || *size < table_header_size) return true;
  std::optional<std::string> bytes = read_up_to(file.get(), table_header_size);
  if (bytes && !aml_signature(*bytes)) return true;
  if (bytes && bytes->size() == table_header_size) {
    const std::size_t length = header_length(*bytes);
    if (length < table_header_size || length > std::min(*size, largest_table))
      return true;
    const std::optional<std::string> rest =
        read_up_to(file.get(), length - table_header_size);
    if (rest)
      *bytes += *rest;
    else
      bytes.reset();
  }
  if (!bytes) {
    error = system_error(path);
    return false;
  }
  table = aml_table(*bytes);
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
                     digits == name.size() ? 0UL
                                           : whole_number<unsigned long>(
                                                 std::string_view(name).substr(
                                                     digits, most_digits))
                                                 .value_or(0)};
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

// The copies made so far, by kind.
struct table_copies {
  std::vector<std::string> dsdt;
  std::vector<std::string> ssdts;
};

// Copies `table`, a DSDT or an SSDT, into `work` as "dsdtN.aml" or
// "ssdtN.aml", N counting every copy.
bool copy_table(const std::string& table, const work_directory& work,
                table_copies& copies, std::string& error) {
  const bool dsdt = table.starts_with("DSDT");
  std::string copy = dsdt ? "dsdt" : "ssdt";
  copy += std::to_string(copies.dsdt.size() + copies.ssdts.size());
  copy += ".aml";
  if (!work.write(copy, table, error)) return false;
  (dsdt ? copies.dsdt : copies.ssdts).push_back(std::move(copy));
  return true;
}

// The copies' names, the DSDT first, where there is exactly one; else
// none, and `error` says so of `source`, the user's path.
std::vector<std::string> dsdt_first(table_copies& copies,
                                    const std::string& source,
                                    const char* no_dsdt, std::string& error) {
  if (copies.dsdt.size() != 1) {
    error = printable_name(source) +
            (copies.dsdt.empty() ? no_dsdt : ": more than one DSDT") + remedy;
    return {};
  }
  copies.dsdt.insert(copies.dsdt.end(), copies.ssdts.begin(),
                     copies.ssdts.end());
  return copies.dsdt;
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
    std::optional<std::string> table;
    if (!read_table_file(path, table, error) ||
        (table && !copy_table(*table, work, copies, error)))
      return {};
  }
  if (!error.empty()) return {};
  return dsdt_first(copies, directory, ": no DSDT among the files", error);
}

// The whole of the regular file at `path`, the user's, if it is no larger
// than `most`; none, and `error` set, otherwise.
std::optional<std::string> read_given_file(const std::string& path,
                                           std::size_t most,
                                           std::string& error) {
  const input_limit limit{most, "--acpi-tables"};
  user_file file = read_user_file(path, limit);
  switch (file.judgement.fault) {
    case file_fault::none:
      return std::move(file.bytes);
    case file_fault::system:
      error = refusal(path, file.judgement, limit);
      break;
    case file_fault::not_regular:
      error = printable_name(path) + ": not a regular file" + remedy;
      break;
    case file_fault::too_large:
      error = printable_name(path) +
              ": larger than acpidump's text of any machine" + remedy;
      break;
    case file_fault::kernel_messages:
      error = refusal(path, file.judgement, limit) + remedy;
      break;
  }
  return std::nullopt;
}

// The tables of acpidump's text in `text`, from the user's `path`, copied
// into `work`.
std::vector<std::string> copy_text_tables(const std::string& text,
                                          const std::string& path,
                                          const work_directory& work,
                                          std::string& error) {
  const std::vector<std::string> tables = acpidump_tables(text);
  if (tables.empty()) {
    error = printable_name(path) +
            ": neither an ACPI table nor acpidump's text" + remedy;
    return {};
  }
  table_copies copies;
  for (const std::string& bytes : tables)
    if (const std::optional<std::string> table = aml_table(bytes))
      if (!copy_table(*table, work, copies, error)) return {};
  return dsdt_first(copies, path, ": no DSDT among its tables", error);
}

// One table file, a DSDT (taken alone) or another table (refused, by
// name), or else acpidump's text.
std::vector<std::string> copy_file_tables(const std::string& path,
                                          const work_directory& work,
                                          std::string& error) {
  const std::optional<std::string> bytes =
      read_given_file(path, largest_text, error);
  if (!bytes) return {};
  if (!table_header(*bytes)) return copy_text_tables(*bytes, path, work, error);
  const std::optional<std::string> table = aml_table(*bytes);
  if (!table || !table->starts_with("DSDT")) {
    error = printable_name(path) + ": one " +
            printable_name(bytes->substr(0, signature_size)) +
            " table, not the DSDT" + remedy;
    return {};
  }
  table_copies copies;
  if (!copy_table(*table, work, copies, error)) return {};
  return copies.dsdt;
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
  return copy_file_tables(*path, work, error);
}
