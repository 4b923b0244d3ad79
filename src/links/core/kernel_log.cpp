// SPDX-License-Identifier: MIT
#include "kernel_log.h"

#include <algorithm>
#include <vector>

#include "text_scan.h"

namespace {

constexpr unsigned max_domain = 0xffff;
constexpr unsigned max_byte = 0xff;

// Takes `prefix` off the front of `text`, if it is there.
bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The facility of a "<N>" level (syslog(2)'s read, dmesg -r): N is the
// facility times 8 plus the level, and the kernel's own is 0; what user
// space writes to /dev/kmsg carries another ("<14>"), as the kernel sets
// LOG_USER where a writer names facility 0 or none.
constexpr unsigned facility_shift = 3;

// The line without the "<6>" of its level, which the kernel's syslog(2)
// read puts first, nor the "[    1.234567] " of its time; none for a line
// whose level names a facility other than the kernel's.
std::optional<std::string_view> without_time(std::string_view line) {
  if (line.starts_with('<')) {
    std::string_view rest = line.substr(1);
    auto level = leading_number(rest);
    if (level && take(rest, ">")) {
      if (*level >> facility_shift != 0) return std::nullopt;
      line = rest;
    }
  }
  if (!line.starts_with('[')) return line;
  std::size_t close = line.find(']');
  if (close == std::string_view::npos) return line;
  line.remove_prefix(close + 1);
  return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

bool is_digit(char character) { return character >= '0' && character <= '9'; }

bool is_letter(char character) {
  return (character >= 'A' && character <= 'Z') ||
         (character >= 'a' && character <= 'z');
}

// "10:46:24", "10:46:24.123456", "2026-12-19T10:46:25+0000": a word that
// starts with a digit and holds a colon.
bool is_time_word(std::string_view word) {
  return !word.empty() && is_digit(word[0]) &&
         word.find(':') != std::string_view::npos;
}

// "Dec", "19": a month's abbreviation and a day.
bool is_month(std::string_view word) {
  return word.size() == 3 && std::ranges::all_of(word, is_letter);
}
bool is_day(std::string_view word) {
  return !word.empty() && word.size() <= 2 &&
         std::ranges::all_of(word, is_digit);
}

// Whether `head` is what the journal and a syslog file write before
// " kernel: ": a host alone (after the monotonic time, taken off already),
// a time and a host, or a month, day, time and host; the host a word with
// no quote in it.  The kernel's own lines that quote a name the user chose
// ("process 'sh' launched 'a kernel: ...'") begin otherwise, so the mark's
// words inside such a name are never taken for the journal's.
bool is_syslog_head(std::string_view head) {
  std::vector<std::string_view> words;
  for (std::string_view rest = head; !rest.empty();) {
    std::size_t blank = std::min(rest.find(' '), rest.size());
    if (blank > 0) words.push_back(rest.substr(0, blank));
    rest.remove_prefix(std::min(blank + 1, rest.size()));
  }
  if (words.empty() ||
      words.back().find_first_of("'\"`") != std::string_view::npos)
    return false;
  switch (words.size()) {
    case 1:
      return true;
    case 2:
      return is_time_word(words[0]);
    case 4:
      return is_month(words[0]) && is_day(words[1]) && is_time_word(words[2]);
    default:
      return false;
  }
}

// The kernel's own text of a line of dmesg, of the journal or of a syslog
// file (journalctl -k, kern.log): what follows "Dec 19 10:46:24 host
// kernel: ", whatever the form of the time, and the dmesg time stamp a
// syslog file keeps after it; none for a line of another facility.
// `through_syslog` is set where the text was behind that mark.
std::optional<std::string_view> kernel_text(std::string_view line,
                                            bool& through_syslog) {
  constexpr std::string_view journal_mark = " kernel: ";
  auto timeless = without_time(line);
  if (!timeless) return std::nullopt;
  std::size_t mark = timeless->find(journal_mark);
  if (mark == std::string_view::npos ||
      timeless->substr(0, mark + 1).find(": ") != std::string_view::npos ||
      !is_syslog_head(timeless->substr(0, mark)))
    return timeless;
  auto text = without_time(timeless->substr(mark + journal_mark.size()));
  through_syslog |= text.has_value();
  return text;
}

// "0000:00:03.0: " at the start of `text`: the function a driver's line is
// about.
std::optional<pci_address> leading_address(std::string_view& text) {
  constexpr unsigned devices = 32;
  constexpr unsigned functions = 8;
  std::string_view rest = text;
  auto domain = leading_number(rest, hex_base);
  if (!domain || *domain > max_domain || !take(rest, ":")) return std::nullopt;
  auto bus = leading_number(rest, hex_base);
  if (!bus || *bus > max_byte || !take(rest, ":")) return std::nullopt;
  auto device = leading_number(rest, hex_base);
  if (!device || *device >= devices || !take(rest, ".")) return std::nullopt;
  auto function = leading_number(rest, hex_base);
  if (!function || *function >= functions || !take(rest, ": "))
    return std::nullopt;
  text = rest;
  return pci_address{
      static_cast<std::uint16_t>(*domain), static_cast<std::uint8_t>(*bus),
      static_cast<std::uint8_t>(*device), static_cast<std::uint8_t>(*function)};
}

// "PCI INT A" or "INT A" at the start of `text`.
bool take_pin(std::string_view& text, std::string_view prefix) {
  if (!take(text, prefix) || text.empty() || text[0] < 'A' || text[0] > 'D')
    return false;
  text.remove_prefix(1);
  return true;
}

// "-> Link[LNKD] -> GSI 11 (level, high) -> IRQ 11", or without the link.
void read_acpi_route(std::string_view text, logged_function& logged) {
  std::string link;
  if (take(text, " -> Link[")) {
    std::size_t close = text.find(']');
    if (close == std::string_view::npos) return;
    link = std::string(text.substr(0, close));
    text.remove_prefix(close + 1);
  }
  if (!take(text, " -> GSI ")) return;
  auto gsi = leading_number(text);
  if (!gsi) return;
  std::size_t arrow = text.find(" -> IRQ ");
  if (arrow == std::string_view::npos) return;
  text.remove_prefix(arrow + std::string_view(" -> IRQ ").size());
  logged.acpi_gsi = gsi;
  logged.acpi_irq = leading_number(text);
  logged.acpi_link = std::move(link);
}

// One driver's line about `logged`'s function; says which kind it was.
void read_function_line(std::string_view text, logged_function& logged) {
  std::string_view rest = text;
  if (take_pin(rest, "PCI INT ")) {
    if (take(rest, " -> PIRQ ")) {
      if (auto link = leading_number(rest, hex_base); link && *link <= max_byte)
        logged.table_link = static_cast<std::uint8_t>(*link);
    } else if (rest == " not found in routing table") {
      logged.not_in_table = true;
    } else {
      read_acpi_route(rest, logged);
    }
    return;
  }
  rest = text;
  if ((take(rest, "found ") || take(rest, "assigned ")) &&
      take_pin(rest, "PCI INT ") && take(rest, " -> IRQ "))
    logged.table_irq = leading_number(rest);
  rest = text;
  if (take_pin(rest, "can't find IRQ for PCI INT ") &&
      rest == "; probably buggy MP table")
    logged.not_in_mp_table = true;
  rest = text;
  if (take(rest, "PCI->APIC IRQ transform: ") && take_pin(rest, "INT ") &&
      take(rest, " -> IRQ "))
    logged.mp_irq = leading_number(rest);
}

void read_driver_line(std::string_view text, kernel_log& log) {
  std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return;
  text.remove_prefix(blank + 1);
  auto address = leading_address(text);
  if (!address) return;
  if (text.find(" IRQ router [") != std::string_view::npos) {
    log.table_router = address;
    return;
  }
  logged_function logged;
  if (auto known = log.functions.find(*address); known != log.functions.end())
    logged = known->second;
  read_function_line(text, logged);
  if (!names_a_route(logged)) return;
  log.has_table_lines |= logged.table_link || logged.table_irq;
  log.has_mp_lines |= logged.mp_irq || logged.not_in_mp_table;
  log.has_acpi_lines |= logged.acpi_gsi.has_value();
  log.functions[*address] = std::move(logged);
}

// The lines about the whole machine; false where `line` is none of them.
bool read_machine_line(std::string_view line, kernel_log& log) {
  std::string_view rest = line;
  if (take(rest, "Kernel command line: ")) {
    log.cmdline = std::string(rest);
  } else if (line.starts_with("ACPI: Interpreter enabled")) {
    log.acpi_enabled = true;
  } else if (line.starts_with("ACPI: Interpreter disabled")) {
    log.acpi_enabled = false;
  } else if (line.starts_with("PCI: Using ACPI for IRQ routing")) {
    log.acpi_routes = true;
  } else if (line.starts_with("ACPI: Using IOAPIC for interrupt routing")) {
    log.acpi_apic = true;
  } else if (line.starts_with("ACPI: Using PIC for interrupt routing")) {
    log.acpi_apic = false;
  } else if (take(rest, "irq ")) {
    auto irq = leading_number(rest);
    if (!irq || !rest.starts_with(": nobody cared")) return false;
    log.nobody_cared.insert(*irq);
  } else {
    return false;
  }
  return true;
}

// One line of the kernel's text, of whichever source.
void read_kernel_line(std::string_view line, kernel_log& log) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!read_machine_line(line, log)) read_driver_line(line, log);
}

// The text of a record as /dev/kmsg gives it,
// "6,339,5140900,-;e1000 0000:00:03.0: ...": what follows the ';' of a
// record of the kernel's own facility; none for a record of another, nor
// for the record's "KEY=value" lines, which begin with a blank.
std::optional<std::string_view> record_text(std::string_view record) {
  std::string_view rest = record;
  auto priority = leading_number(rest);
  if (!priority || *priority >> facility_shift != 0) return std::nullopt;
  std::size_t semicolon = rest.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  return rest.substr(semicolon + 1);
}

}  // namespace

bool names_a_route(const logged_function& logged) {
  return logged.table_link || logged.table_irq || logged.not_in_table ||
         logged.mp_irq || logged.not_in_mp_table || logged.acpi_gsi;
}

kernel_log parse_kernel_log(std::string_view text) {
  kernel_log log;
  for (std::string_view each : split_lines(text)) {
    if (auto line = kernel_text(each, log.through_syslog))
      read_kernel_line(*line, log);
  }
  return log;
}

kernel_log parse_kernel_records(std::string_view records) {
  kernel_log log;
  for (std::string_view each : split_lines(records))
    if (auto text = record_text(each)) read_kernel_line(*text, log);
  return log;
}

bool says_nothing(const kernel_log& log) {
  return !log.cmdline && !log.acpi_enabled && !log.acpi_routes &&
         !log.acpi_apic && !log.table_router && log.functions.empty() &&
         log.nobody_cared.empty();
}
