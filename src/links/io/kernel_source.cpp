// SPDX-License-Identifier: MIT
#include "kernel_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "printable_name.h"
#include "user_file.h"

namespace {

// The most read of each file: the kernel's log of a boot, or its lines of
// a syslog file over several, is a few MiB; /proc/interrupts on thousands
// of CPUs some tens of MiB; the command line a few KiB at most.  The
// files of /proc they stand for, which may be named themselves, are read
// to their end; /proc/kmsg given as the log is not read at all.
constexpr std::size_t mebibyte = std::size_t{1} << 20;
constexpr input_limit log_limit{64 * mebibyte, "--dmesg", false, true};
constexpr input_limit interrupts_limit{64 * mebibyte, "--interrupts", true,
                                       true};
constexpr input_limit cmdline_limit{std::size_t{64} << 10, "--cmdline", true,
                                    true};

// The live file at `path`, or nothing where it cannot be read.
std::string read_live_file(const std::string& path, const input_limit& limit) {
  return read_user_file(path, limit).bytes;
}

bool directory_has_entries(const char* path) {
  std::error_code error;
  std::filesystem::directory_iterator entries(path, error);
  return !error && entries != std::filesystem::directory_iterator();
}

// The kernel's log, where this user may read it: its records from
// /dev/kmsg, each read(2) of which gives one record and its "KEY=value"
// lines (Documentation/ABI/testing/dev-kmsg), from the oldest the buffer
// holds on; non-blocking, the read past the newest fails with EAGAIN, and
// one that finds records overwritten since the last, with EPIPE, goes on
// from the oldest left.  Not syslog(2)'s read: that prints each line of a
// record that holds a line feed (a file name in "process 'sh' launched
// 'FILE' with NULL argv") led by the record's own level and time, as a
// record of its own would be, so no reader of its text can tell the
// record's lines from the kernel's; /dev/kmsg writes the line feed as
// "\x0a".  A read is given the most a record takes (8 KiB, the kernel's
// CONSOLE_EXT_LOG_MAX; a smaller buffer fails with EINVAL), and the
// records are read no further than the log's limit.
std::optional<std::string> read_live_log() {
  constexpr std::size_t record_most = std::size_t{8} << 10;
  const int kmsg = ::open("/dev/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (kmsg < 0) return std::nullopt;
  std::string records;
  std::vector<char> buffer(record_most);
  while (records.size() < log_limit.most) {
    const ssize_t got = ::read(kmsg, buffer.data(), buffer.size());
    if (got > 0) {
      records.append(buffer.data(), static_cast<std::size_t>(got));
      if (records.back() != '\n') records += '\n';
    } else if (got == 0 || (errno != EINTR && errno != EPIPE)) {
      break;
    }
  }
  ::close(kmsg);
  if (records.empty()) return std::nullopt;
  return records;
}

// The text of the file `path` names, or why it cannot be read; nothing
// where no file is named.
struct named_text {
  std::string text;
  std::string error;
};

named_text read_named(const std::optional<std::string>& path,
                      const input_limit& limit) {
  if (!path) return {};
  user_file file = read_user_file(*path, limit);
  if (!file.read()) return {"", refusal(*path, file.judgement, limit)};
  return {std::move(file.bytes), ""};
}

}  // namespace

kernel_routing read_live_kernel() {
  kernel_routing routing;
  routing.live = true;
  routing.acpi_tables = directory_has_entries("/sys/firmware/acpi/tables");
  routing.cmdline = read_live_file("/proc/cmdline", cmdline_limit);
  const std::string interrupts =
      read_live_file("/proc/interrupts", interrupts_limit);
  routing.irq_chips = parse_interrupt_chips(interrupts);
  routing.apic_inputs = parse_apic_inputs(interrupts);
  if (auto log = read_live_log()) routing.log = parse_kernel_records(*log);
  settle_routing(routing);
  return routing;
}

kernel_reading read_kernel_files(const kernel_files& files) {
  kernel_reading reading;
  const named_text dmesg = read_named(files.dmesg, log_limit);
  const named_text interrupts = read_named(files.interrupts, interrupts_limit);
  named_text cmdline = read_named(files.cmdline, cmdline_limit);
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
    else if (reading.routing.log->through_syslog)
      reading.warnings.push_back(
          printable_name(*files.dmesg) +
          ": its lines marked \"kernel:\" are taken for the kernel's, as "
          "the journal's and a syslog file's text cannot show that no "
          "program wrote them");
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
