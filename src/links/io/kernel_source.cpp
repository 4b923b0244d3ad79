// SPDX-License-Identifier: MIT
#include "kernel_source.h"

#include <sys/klog.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <vector>

#include "printable_name.h"

namespace {

// klogctl's actions (syslog(2)).
constexpr int syslog_read_all = 3;
constexpr int syslog_size_buffer = 10;

struct file_text {
  std::string text;
  bool read = false;
};

file_text read_text(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    errno = EISDIR;
    return {};
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return {std::move(text).str(), !file.bad()};
}

bool directory_has_entries(const char* path) {
  std::error_code error;
  std::filesystem::directory_iterator entries(path, error);
  return !error && entries != std::filesystem::directory_iterator();
}

// The kernel's log, where this user may read it.
std::optional<std::string> read_live_log() {
  const int size = klogctl(syslog_size_buffer, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  const int length = klogctl(syslog_read_all, buffer.data(), size);
  if (length < 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// The text of the file `path` names, or why it cannot be read; nothing
// where no file is named.
struct named_text {
  std::string text;
  std::string error;
};

named_text read_named(const std::optional<std::string>& path) {
  if (!path) return {};
  errno = 0;
  file_text read = read_text(*path);
  if (!read.read)
    return {"", printable_name(*path) + ": " +
                    std::strerror(errno != 0 ? errno : EIO)};
  return {std::move(read.text), ""};
}

}  // namespace

kernel_routing read_live_kernel() {
  kernel_routing routing;
  routing.live = true;
  routing.acpi_tables = directory_has_entries("/sys/firmware/acpi/tables");
  routing.cmdline = read_text("/proc/cmdline").text;
  const std::string interrupts = read_text("/proc/interrupts").text;
  routing.irq_chips = parse_interrupt_chips(interrupts);
  routing.apic_inputs = parse_apic_inputs(interrupts);
  if (auto log = read_live_log()) routing.log = parse_kernel_log(*log);
  settle_routing(routing);
  return routing;
}

kernel_reading read_kernel_files(const kernel_files& files) {
  kernel_reading reading;
  const named_text dmesg = read_named(files.dmesg);
  const named_text interrupts = read_named(files.interrupts);
  named_text cmdline = read_named(files.cmdline);
  for (const named_text* read :
       std::initializer_list<const named_text*>{&dmesg, &interrupts, &cmdline})
    if (!read->error.empty()) return {{}, read->error, {}};
  if (files.dmesg) {
    reading.routing.log = parse_kernel_log(dmesg.text);
    if (says_nothing(*reading.routing.log))
      reading.warnings.push_back(
          printable_name(*files.dmesg) +
          ": no line of the kernel's log that tells its routing (save it "
          "with dmesg or journalctl -k)");
  }
  reading.routing.cmdline = std::move(cmdline.text);
  reading.routing.irq_chips = parse_interrupt_chips(interrupts.text);
  reading.routing.apic_inputs = parse_apic_inputs(interrupts.text);
  if (files.interrupts && reading.routing.irq_chips.empty())
    reading.warnings.push_back(printable_name(*files.interrupts) +
                               ": no line of /proc/interrupts in it");
  settle_routing(reading.routing);
  return reading;
}
