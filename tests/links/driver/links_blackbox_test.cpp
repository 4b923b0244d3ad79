// SPDX-License-Identifier: MIT
// Runs the built quelbar-links as a user runs it: over saved BIOS areas and
// lspci dumps written by the tests, with every kind of input it must
// refuse, its command line and its exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "blackbox_support.h"
#include "pir_builder.h"

namespace {

namespace fs = std::filesystem;

const std::string links_binary = QUELBAR_LINKS_BINARY;
constexpr int no_table = 3;
constexpr int trouble = 2;
const std::string try_help =
    "Try 'quelbar-links --help' for more information.\n";
const std::string sizes_taken = " bytes, not 65536, 131072 or 1048576\n";

// Runs quelbar-links with `args`, standard input from `stdin_path`, standard
// output to `stdout_fd` if set; what it wrote and how it ended.
run_result links(const std::vector<std::string>& args,
                 const std::string& stdin_path = "/dev/null",
                 int stdout_fd = -1) {
  std::vector<std::string> argv = {"quelbar-links"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(links_binary, argv, stdout_fd, stdin_path);
}

// The configuration space of one function, as the fields that matter.
struct function_fields {
  std::string address;  // "00:03.0", as lspci writes it
  std::uint16_t vendor_id = 0x8086;
  std::uint16_t device_id = 0x100e;
  std::uint16_t class_id = 0x0200;
  std::uint8_t header_type = 0;
  std::uint8_t secondary_bus = 0;    // bridges only
  std::uint8_t subordinate_bus = 0;  // bridges only
  std::uint8_t interrupt_line = 0;
  std::uint8_t interrupt_pin = 0;
  bool msi_enabled = false;  // an MSI capability at 0x50, enabled or not
};

std::array<std::uint8_t, 256> config_of(const function_fields& fields) {
  std::array<std::uint8_t, 256> config{};
  auto put16 = [&](std::size_t offset, std::uint16_t value) {
    config.at(offset) = static_cast<std::uint8_t>(value);
    config.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
  };
  put16(0x00, fields.vendor_id);
  put16(0x02, fields.device_id);
  put16(0x0a, fields.class_id);
  config[0x0e] = fields.header_type;
  config[0x19] = fields.secondary_bus;
  config[0x1a] = fields.subordinate_bus;
  config[0x3c] = fields.interrupt_line;
  config[0x3d] = fields.interrupt_pin;
  put16(0x06, 0x0010);  // status: a capability list
  config[0x34] = 0x50;
  config[0x50] = 0x05;  // MSI, the last capability
  put16(0x52, fields.msi_enabled ? 0x0001 : 0x0000);
  return config;
}

// The dump of `functions` as lspci -x (`bytes` 64) or -xxx (256) writes it.
std::string dump_of(const std::vector<function_fields>& functions,
                    std::size_t bytes) {
  std::string text;
  for (const function_fields& function : functions) {
    text += function.address + " Ethernet controller: a test function\n";
    const std::array<std::uint8_t, 256> config = config_of(function);
    for (std::size_t row = 0; row < bytes; row += 16) {
      std::array<char, 8> label{};
      std::snprintf(label.data(), label.size(), "%02zx:", row);
      text += label.data();
      for (std::size_t i = row; i < row + 16; ++i) {
        std::array<char, 4> byte{};
        std::snprintf(byte.data(), byte.size(), " %02x", config.at(i));
        text += byte.data();
      }
      text += "\n";
    }
    text += "\n";
  }
  return text;
}

// A table with one slot entry, 00:03 in slot 1, whose pin A is on link
// 0x60 and may have IRQs 9, 10 and 11, and one board entry for 00:05 (a
// bridge's place) with pin A on link 0x61, IRQ 11 only.  The router is
// 00:01.0.
table_fields small_table() {
  table_fields table;
  table.router_devfn = 0x08;
  table.entries = {
      {.bus = 0, .devfn = 0x18, .pins = {{{0x60, 0x0e00}}}, .slot = 1},
      {.bus = 0, .devfn = 0x28, .pins = {{{0x61, 0x0800}}}, .slot = 0},
  };
  return table;
}

// Opens the writing end of the FIFO at `path` and closes it again, every
// twentieth of a second while it lives: a program that waits on the FIFO,
// to open it or for its end, then sees its end and goes on, and the test
// fails on what it says instead of hanging.
class fifo_unblocker {
 public:
  explicit fifo_unblocker(std::string path)
      : path_(std::move(path)),
        thread_([this](const std::stop_token& stop) { unblock(stop); }) {}

 private:
  void unblock(const std::stop_token& stop) const {
    constexpr std::chrono::milliseconds pause{50};
    while (!stop.stop_requested()) {
      const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) close(writer);
      std::this_thread::sleep_for(pause);
    }
  }

  std::string path_;
  std::jthread thread_;  // last: it reads path_
};

// Writes the bytes of the file `source` into the FIFO at `path` and
// closes it, as a program behind a pipe would: its open waits for the run
// whose standard input is the FIFO, so the writer is there before the run
// reads.  A run that leaves its input unread ends the writing (EPIPE, its
// signal held off in this thread).
class fifo_feeder {
 public:
  fifo_feeder(std::string path, std::string source)
      : path_(std::move(path)),
        source_(std::move(source)),
        thread_([this] { feed(); }) {}

 private:
  void feed() const {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const int writer = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (writer < 0) return;
    std::ostringstream text;
    text << std::ifstream(source_, std::ios::binary).rdbuf();
    const std::string bytes = text.str();
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t wrote = write(writer, &bytes.at(done), bytes.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    close(writer);
  }

  std::string path_;
  std::string source_;
  std::jthread thread_;  // last: it reads the two above
};

class Links : public Scratch {
 protected:
  // A saved 64 KiB BIOS area holding `table` at 0x100, or none.
  std::string saved_area(const std::optional<table_fields>& table) {
    test_window window;
    if (table) window.put(0x100, *table);
    std::string path = dir_ / "area";
    write_bytes(path, {window.view().begin(), window.view().end()});
    return path;
  }

  // NOLINTNEXTLINE(*-easily-swappable-parameters): a name, then its text
  std::string file(const std::string& name, const std::string& text) {
    std::string path = dir_ / name;
    std::ofstream(path) << text;
    return path;
  }

  // A FIFO that nothing writes to.
  std::string fifo() {
    std::string path = dir_ / "fifo";
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }

  // A file of `size` zeros that takes no room on the disk.
  std::string sparse_file(std::size_t size) {
    std::string path = dir_ / ("sparse-" + std::to_string(size));
    std::ofstream(path).close();
    fs::resize_file(path, size);
    return path;
  }
};

// Whether quelbar-links --acpi has ACPICA's tools to run.
bool acpica_installed() {
  return access(QUELBAR_ACPICA_BINDIR "/acpiexec", X_OK) == 0 &&
         access(QUELBAR_ACPICA_BINDIR "/iasl", X_OK) == 0;
}

// Each function's verdict, as the functions view gives it.
run_result verdicts(const std::string& area, const std::string& dump) {
  return links(
      {"-f", area, "-F", dump, "-d", "-r", "-n", "-o", "DEVICE,VERDICT"});
}

TEST_F(Links, FunctionsOfADumpMeetTheTable) {
  const std::string area = saved_area(small_table());
  const std::vector<function_fields> functions = {
      // In its slot, with an IRQ its bitmap allows.
      {.address = "00:03.0", .interrupt_line = 11, .interrupt_pin = 1},
      // A slot the table lacks.
      {.address = "00:07.0", .interrupt_line = 10, .interrupt_pin = 1},
      // No pin: left out of every view.
      {.address = "00:02.0", .interrupt_line = 5, .interrupt_pin = 0},
  };
  expect_run(verdicts(area, file("dump", dump_of(functions, 256))), 0,
             "0000:00:03.0 in-bitmap\n0000:00:07.0 no-entry\n", "");
}

// The interrupt line register is the IRQ a dump gives, and a bridge's bus
// numbers lead a function behind it to the bridge's entry.  The bridge has
// no pin of its own.
TEST_F(Links, DumpGivesIrqAndBridgeBuses) {
  const std::string area = saved_area(small_table());
  const std::vector<function_fields> functions = {
      {.address = "00:03.0", .interrupt_line = 5, .interrupt_pin = 1},
      {.address = "00:05.0",
       .class_id = 0x0604,
       .header_type = 1,
       .secondary_bus = 1,
       .subordinate_bus = 1},
      {.address = "01:00.0", .interrupt_line = 11, .interrupt_pin = 1},
  };
  expect_run(verdicts(area, file("dump", dump_of(functions, 256))), 0,
             "0000:00:03.0 outside-bitmap\n0000:01:00.0 in-bitmap\n", "");
}

// An enabled MSI capability counts where config space past 64 bytes was
// dumped; from an lspci -x dump it is unknown, and the IRQ is judged.
TEST_F(Links, MsiOnlyFromAFullDump) {
  const std::string area = saved_area(small_table());
  const std::vector<function_fields> functions = {
      {.address = "00:03.0",
       .interrupt_line = 11,
       .interrupt_pin = 1,
       .msi_enabled = true},
  };
  expect_run(verdicts(area, file("full", dump_of(functions, 256))), 0,
             "0000:00:03.0 msi\n", "");
  expect_run(verdicts(area, file("short", dump_of(functions, 64))), 0,
             "0000:00:03.0 in-bitmap\n", "");
}

// The table's checksum is a finding, not the locator's warning on
// standard error; an error among the findings makes --check fail.
TEST_F(Links, ChecksumIsAFinding) {
  table_fields table = small_table();
  table.checksum_error = 1;
  run_result result =
      links({"-f", saved_area(table), "-c", "-r", "-n", "-o", "SEVERITY,CODE"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("error checksum\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.err,
            "quelbar-links: no PCI functions, so only the table was checked; "
            "give them with -F DUMP, a capture of lspci -xxx\n");
  // The same table without --check is no failure.
  EXPECT_EQ(links({"-f", saved_area(table)}).status, 0);
}

TEST_F(Links, NoTable) {
  expect_run(
      links({"-f", saved_area(std::nullopt)}), no_table, "",
      "quelbar-links: PIR table signature not found; quelbar-links --acpi "
      "shows ACPI's routing\n");
}

// Without a table the checks that need none still run: the functions and
// their routes, and --check's status is 1 where an error applies, else the
// status of no table.
TEST_F(Links, NoTableStillChecksTheFunctions) {
  const std::string area = saved_area(std::nullopt);
  const std::string dump = file(
      "dump",
      dump_of(
          {{.address = "00:03.0", .interrupt_line = 11, .interrupt_pin = 1}},
          256));
  expect_run(
      links({"-f", area, "-F", dump, "-d", "-r", "-n", "-o",
             "DEVICE,ROUTE,VERDICT"}),
      no_table, "0000:00:03.0 unknown no-entry\n",
      "quelbar-links: PIR table signature not found; quelbar-links --acpi "
      "shows ACPI's routing\n");
  // The kernel routed it through the table; it found no entry, and kept
  // the line value: no error, as the function may work.
  const std::string log = file(
      "dmesg", "e1000 0000:00:03.0: PCI INT A not found in routing table\n");
  run_result result = links({"-f", area, "-F", dump, "--dmesg", log, "-c", "-r",
                             "-n", "-o", "SEVERITY,CODE"});
  EXPECT_EQ(result.status, no_table);
  EXPECT_EQ(result.out.find("error"), std::string::npos) << result.out;
}

// A kernel log read from a file gives a dump the kernel's own words: the
// function lost, and "logged" only for the line the log holds.
TEST_F(Links, KernelLogFromAFile) {
  const std::string area = saved_area(small_table());
  std::vector<function_fields> functions = {
      {.address = "00:01.0", .class_id = 0x0601},
      {.address = "00:03.0", .interrupt_line = 11, .interrupt_pin = 1}};
  functions[0].vendor_id = 0x8086;
  functions[0].device_id = 0x7000;
  std::string dump = dump_of(functions, 256);
  // The router (a PIIX3) sends link 0x60 to IRQ 10: byte 0x60 of 00:01.0.
  const std::string row6 = "60: 00";
  dump.replace(dump.find(row6), row6.size(), "60: 0a");
  const std::string dump_path = file("dump", dump);
  const std::string log = file(
      "dmesg",
      "[    1.0] pci 0000:00:01.0: PIIX/ICH IRQ router [8086:7000]\n"
      "[    2.0] e1000 0000:00:03.0: PCI INT A -> PIRQ 60, mask 0e00, excl "
      "0000\n"
      "[    2.0] e1000 0000:00:03.0: found PCI INT A -> IRQ 11\n");
  run_result result = links({"-f", area, "-F", dump_path, "--dmesg", log, "-c",
                             "-r", "-n", "-o", "CODE,MESSAGE"});
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_NE(result.out.find("lost-interrupt"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Linux\\x20logs\\x20\"irq\\x2010"),
            std::string::npos)
      << result.out;
  // Without the log, the dump alone says nothing is lost.
  EXPECT_EQ(links({"-f", area, "-F", dump_path, "-c"}).status, 0);
}

TEST_F(Links, SavedAreaOnStandardInput) {
  const std::string area = saved_area(small_table());
  EXPECT_EQ(links({"-f", "-", "-r", "-n", "-o", "LINK"}, area).out,
            links({"-f", area, "-r", "-n", "-o", "LINK"}).out);
  EXPECT_EQ(links({"-f", "-"}, area).status, 0);
}

// A saved area of each size gives the table in its BIOS window, its last
// 64 KiB, and not one that lies below the window.
TEST_F(Links, SavedAreaOfEachSize) {
  test_window window;
  window.put(0x100, small_table());
  table_fields below;
  below.entries = {{.bus = 0, .devfn = 0x18, .pins = {{{0x63, 0x0e00}}}}};
  const std::vector<std::uint8_t> decoy = build_table(below);
  for (std::size_t size : {65536U, 131072U, 1048576U}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> area(size);
    const std::size_t window_start = size - window.view().size();
    std::copy(window.view().begin(), window.view().end(),
              area.begin() + static_cast<std::ptrdiff_t>(window_start));
    if (window_start != 0) std::copy(decoy.begin(), decoy.end(), area.begin());
    const std::string path = dir_ / ("area-" + std::to_string(size));
    write_bytes(path, area);
    expect_run(links({"-f", path, "-r", "-n", "-o", "LINK"}), 0, "0x60\n0x61\n",
               "");
  }
}

// Every wrong input, of a file or of the command line, is one line on
// standard error that begins with the program's name and names the file
// or the option, with nothing on standard output; a wrong command line
// is followed by the line pointing at --help.
TEST_F(Links, WrongInputs) {
  const std::string area = saved_area(small_table());
  const std::string absent = dir_ / "absent";
  const std::string dir = dir_;
  auto sized = [this](std::size_t size) { return sized_file(size); };
  const std::string dump =
      file("dump", dump_of({{.address = "00:03.0", .interrupt_pin = 1}}, 64));
  const std::string captures =
      std::string(QUELBAR_TEST_DATA) + "/links/pc-pirq/";
  const std::string save_hex = "; save the functions with lspci -xxx";
  const std::string give_functions =
      "give them with -F DUMP, a capture of lspci -xxx";
  constexpr bool then_help = true;
  // The files that are not what an option reads, for each: a device, a
  // directory and a file past the most it reads; and a FIFO where the
  // option reads a file by its name twice (the dump) or a directory.
  const std::string fifo = this->fifo();
  const fifo_unblocker unblocker(fifo);
  const std::string zero = "/dev/zero";
  const std::string not_regular = ": not a regular file";
  constexpr std::size_t mebibyte = std::size_t{1} << 20;
  auto sparse = [this](std::size_t size) { return sparse_file(size); };
  const std::string past_dump = sparse(256 * mebibyte + 1);
  const std::string past_log = sparse(64 * mebibyte + 1);
  const std::string past_cmdline = sparse(64 * 1024 + 1);
  const std::string past_text = sparse(128 * mebibyte + 1);
  const std::string tables = dir_ / "tables";
  fs::create_directory(tables);
  const std::string acpi_remedy =
      ": give --acpi-tables the DSDT, a directory of the tables (as acpidump "
      "-b writes them) or acpidump's text";
  constexpr bool acpica = true;
  // /proc/kmsg, by its name and through a link, on every input: only
  // root may open it, and it is refused before a byte is read.
  const std::string kmsg = "/proc/kmsg";
  const std::string kmsg_link = dir_ / "kmsg";
  fs::create_symlink(kmsg, kmsg_link);
  const std::string kernel_messages =
      geteuid() == 0 ? ": the kernel's message queue: reading it would take "
                       "messages from the system's logger"
                     : ": Permission denied";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string line;  // after "quelbar-links: "
    int status = trouble;
    bool try_help = false;
    std::string stdin_path = "/dev/null";
    bool needs_acpica = false;  // else --acpi says the tools are missing
  } cases[] = {
      // The saved area.
      {"no such area", {"-f", absent}, absent + ": No such file or directory"},
      {"a directory", {"-f", dir}, dir + ": Is a directory"},
      {"a FIFO nobody writes to as the area",
       {"-f", fifo},
       fifo + ": 0" + sizes_taken},
      {"a device as the area", {"-f", zero}, zero + not_regular},
      // /dev/null is a device, but reads as the empty file its user means.
      {"/dev/null as the area",
       {"-f", "/dev/null"},
       "/dev/null: 0" + sizes_taken},
      {"empty area", {"-f", sized(0)}, sized(0) + ": 0" + sizes_taken},
      {"one byte short",
       {"-f", sized(65535)},
       sized(65535) + ": 65535" + sizes_taken},
      {"one byte over",
       {"-f", sized(131073)},
       sized(131073) + ": 131073" + sizes_taken},
      {"past 1 MiB",
       {"-f", sized(1048577)},
       sized(1048577) + ": more than 1048576" + sizes_taken},
      {"short standard input",
       {"-f", "-"},
       "standard input: 100" + sizes_taken,
       trouble,
       false,
       sized(100)},
      {"a table saved alone",
       {"-f", std::string(QUELBAR_TEST_DATA) + "/seabios-pc.pir"},
       std::string(QUELBAR_TEST_DATA) +
           "/seabios-pc.pir: a routing table alone, not a BIOS area; save "
           "the area as root with dd if=/dev/mem of=bios.bin bs=65536 "
           "skip=15 count=1"},
      // The dump: a missing one is named as a missing area is.
      {"no such dump",
       {"-f", area, "-F", absent},
       absent + ": No such file or directory"},
      {"a directory as the dump",
       {"-f", sized(65536), "-F", dir},
       dir + ": Is a directory"},
      {"a FIFO as the dump", {"-f", area, "-F", fifo}, fifo + not_regular},
      {"a device as the dump", {"-f", area, "-F", zero}, zero + not_regular},
      {"/dev/null as the dump",
       {"-f", area, "-F", "/dev/null"},
       "/dev/null: no PCI functions in it" + save_hex},
      {"a dump past 256 MiB",
       {"-f", area, "-F", past_dump},
       past_dump + ": larger than 256 MiB, the most --dump reads"},
      {"a dump name too long",
       {"-f", sized(65536), "-F", std::string(5000, 'a')},
       std::string(5000, 'a') + ": File name too long"},
      {"a saved area as the dump",
       {"-f", area, "-F", area},
       area +
           ": a binary file, not lspci's text (a saved BIOS area goes to "
           "-f)" +
           save_hex},
      {"lspci -vv, without hex",
       {"-f", area, "-F", captures + "lspci-vv.txt"},
       captures +
           "lspci-vv.txt: an lspci listing without the configuration bytes; "
           "save it with lspci -xxx"},
      {"lspci -nn, without hex",
       {"-f", area, "-F", captures + "lspci-nn.txt"},
       captures +
           "lspci-nn.txt: an lspci listing without the configuration bytes; "
           "save it with lspci -xxx"},
      {"function without its first 64 bytes",
       {"-f", area, "-F",
        file("header", dump_of({{.address = "00:02.0"}}, 64) +
                           "00:03.0 x\n00: 86 80 0e 10\n")},
       dir + "/header: no configuration bytes for 0000:00:03.0" + save_hex},
      {"malformed dump",
       {"-f", area, "-F", file("bad", "00:03.0 x\n00: zz\n")},
       dir + "/bad: Malformed line" + save_hex},
      {"unterminated dump",
       {"-f", area, "-F", file("cut", "00:03.0 x\n00: 86 80")},
       dir + "/cut: line too long or unterminated" + save_hex},
      {"empty dump",
       {"-f", area, "-F", file("empty", "")},
       dir + "/empty: no PCI functions in it" + save_hex},
      {"dump of no functions",
       {"-f", area, "-F", file("words", "lspci: not a dump\n")},
       dir + "/words: no PCI functions in it" + save_hex},
      // The rest of a bug report, each file named.
      {"no such kernel log",
       {"-f", area, "-F", dump, "--dmesg", absent},
       absent + ": No such file or directory"},
      {"a device as the kernel log",
       {"-f", area, "-F", dump, "--dmesg", zero},
       zero + not_regular},
      {"kernel log a directory",
       {"-f", area, "-F", dump, "--dmesg", dir},
       dir + ": Is a directory"},
      {"a kernel log past 64 MiB",
       {"-f", area, "-F", dump, "--dmesg", past_log},
       past_log + ": larger than 64 MiB, the most --dmesg reads"},
      {"a device as interrupts",
       {"-f", area, "-F", dump, "--interrupts", zero},
       zero + not_regular},
      {"interrupts a directory",
       {"-f", area, "-F", dump, "--interrupts", dir},
       dir + ": Is a directory"},
      {"interrupts past 64 MiB",
       {"-f", area, "-F", dump, "--interrupts", past_log},
       past_log + ": larger than 64 MiB, the most --interrupts reads"},
      {"no such command line",
       {"-f", area, "-F", dump, "--cmdline", absent},
       absent + ": No such file or directory"},
      {"a device as the command line",
       {"-f", area, "-F", dump, "--cmdline", zero},
       zero + not_regular},
      {"command line a directory",
       {"-f", area, "-F", dump, "--cmdline", dir},
       dir + ": Is a directory"},
      {"a command line past 64 KiB",
       {"-f", area, "-F", dump, "--cmdline", past_cmdline},
       past_cmdline + ": larger than 64 KiB, the most --cmdline reads"},
      {"/proc/kmsg as the area", {"-f", kmsg}, kmsg + kernel_messages},
      {"/proc/kmsg as the dump",
       {"-f", area, "-F", kmsg},
       kmsg + kernel_messages},
      {"/proc/kmsg as the kernel log",
       {"-f", area, "-F", dump, "--dmesg", kmsg},
       kmsg + kernel_messages},
      {"a link to /proc/kmsg as the kernel log",
       {"-f", area, "-F", dump, "--dmesg", kmsg_link},
       kmsg_link + kernel_messages},
      {"/proc/kmsg as interrupts",
       {"-f", area, "-F", dump, "--interrupts", kmsg},
       kmsg + kernel_messages},
      {"/proc/kmsg as the command line",
       {"-f", area, "-F", dump, "--cmdline", kmsg},
       kmsg + kernel_messages},
      // A file --acpi-tables cannot open is named in the system's words
      // alone; a refused one with the remedy.
      {"/proc/kmsg as the tables",
       {"-f", area, "--acpi", "--acpi-tables", kmsg},
       kmsg + kernel_messages + (geteuid() == 0 ? acpi_remedy : ""),
       trouble,
       false,
       "/dev/null",
       acpica},
      // ACPI's tables: a directory is read for them, whatever else it
      // holds, and anything but a directory must be a regular file.
      {"a FIFO as the tables",
       {"-f", area, "--acpi", "--acpi-tables", fifo},
       fifo + not_regular + acpi_remedy,
       trouble,
       false,
       "/dev/null",
       acpica},
      {"a device as the tables",
       {"-f", area, "--acpi", "--acpi-tables", zero},
       zero + not_regular + acpi_remedy,
       trouble,
       false,
       "/dev/null",
       acpica},
      {"a directory without tables",
       {"-f", area, "--acpi", "--acpi-tables", tables},
       tables + ": no DSDT among the files" + acpi_remedy,
       trouble,
       false,
       "/dev/null",
       acpica},
      {"tables past acpidump's text",
       {"-f", area, "--acpi", "--acpi-tables", past_text},
       past_text + ": larger than acpidump's text of any machine" + acpi_remedy,
       trouble,
       false,
       "/dev/null",
       acpica},
      // Names that would act on a terminal are shown escaped, as -f's
      // are.
      {"no such dump of a name that acts on a terminal",
       {"-f", area, "-F", absent + "\033[2J"},
       absent + "\\033[2J: No such file or directory"},
      {"empty dump of a name that acts on a terminal",
       {"-f", area, "-F", file("empty\033]0;title\a", "")},
       dir + "/empty\\033]0;title\\007: no PCI functions in it" + save_hex},
      // A view of the functions without any.
      {"the functions view of the table alone",
       {"-f", area, "-d"},
       "the functions view needs the PCI functions: " + give_functions},
      {"the functions view with --no-devices",
       {"-d", "--no-devices", "-f", area},
       "the functions view needs the PCI functions: leave out --no-devices, "
       "or " +
           give_functions},
      // The command line: getopt's words, after the program's name.
      {"unknown option", {"-x"}, "invalid option -- 'x'", trouble, then_help},
      {"unknown long option",
       {"--bogus"},
       "unrecognized option '--bogus'",
       trouble,
       then_help},
      {"no argument",
       {"-f"},
       "option requires an argument -- 'f'",
       trouble,
       then_help},
      {"no argument to a long option",
       {"--dump"},
       "option '--dump' requires an argument",
       trouble,
       then_help},
      {"an argument to a flag",
       {"--json=yes"},
       "option '--json' doesn't allow an argument",
       trouble,
       then_help},
      {"an operand",
       {"-f", area, "operand"},
       "unexpected argument 'operand'",
       trouble,
       then_help},
      // What the command line holds is shown with its control characters
      // escaped, as file names are.
      {"an operand that acts on a terminal",
       {"-f", area, "\033[31mred"},
       "unexpected argument '\\033[31mred'",
       trouble,
       then_help},
      {"a column that acts on a terminal",
       {"-f", area, "-o", "LINK,\033]0;title\a"},
       "no view has a column \\033]0;title\\007",
       trouble,
       then_help},
      {"--dump with --no-devices",
       {"-f", area, "-F", dump, "--no-devices"},
       "--dump and --no-devices are mutually exclusive",
       trouble,
       then_help},
      {"two views",
       {"-f", area, "-d", "-c"},
       "--devices, --tree, --check, --all and --acpi are mutually exclusive",
       trouble,
       then_help},
      {"two views, one long",
       {"-f", area, "--acpi", "-a"},
       "--devices, --tree, --check, --all and --acpi are mutually exclusive",
       trouble,
       then_help},
      {"a column no view has",
       {"-f", area, "--acpi-tables", area, "--acpi", "-o", "BUS"},
       "no view has a column BUS",
       trouble,
       then_help},
      {"--json with --raw",
       {"-f", area, "-J", "-r"},
       "--json and --raw are mutually exclusive",
       trouble,
       then_help},
      {"an unknown column after a known one",
       {"-f", area, "-o", "LINK,BOGUS"},
       "no view has a column BOGUS",
       trouble,
       then_help},
      {"a column named twice, in another case",
       {"-f", area, "-J", "-o", "LINK,pins,Link"},
       "the column Link is named twice",
       trouble,
       then_help},
      {"a column named twice after +",
       {"-f", area, "-o", "+PINS,pins"},
       "the column pins is named twice",
       trouble,
       then_help},
      {"no column after +",
       {"-f", area, "-o", "+"},
       "an empty column name: the list has a comma too many",
       trouble,
       then_help},
      {"a comma too many",
       {"-f", area, "-o", "LINK,"},
       "an empty column name: the list has a comma too many",
       trouble,
       then_help},
      // Columns of another view name the views that have them.
      {"a column of the findings view in the functions view",
       {"-f", area, "-d", "-o", "SEVERITY"},
       "the functions view has no column SEVERITY; the findings view (-c) "
       "has it",
       trouble,
       then_help},
      {"a column of the functions view in the lines view",
       {"-f", area, "-o", "VERDICT"},
       "the lines view has no column VERDICT; the functions view (-d) and the "
       "tree view (-T) have it",
       trouble,
       then_help},
      {"columns with --all",
       {"-f", area, "-a", "-o", "LINK"},
       "--output chooses the columns of one view, not of --all",
       trouble,
       then_help},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_acpica && !acpica_installed()) continue;
    // sizes_taken ends its line itself.
    const std::string line = c.line.ends_with('\n') ? c.line : c.line + "\n";
    const std::string err =
        "quelbar-links: " + line + (c.try_help ? try_help : "");
    expect_run(links(c.args, c.stdin_path), c.status, "", err);
  }
}

// Each file the program reads once, through a pipe, as `<(dmesg)` gives
// it: fed what the capture's file holds, standard input's FIFO gives the
// report the file gives; a FIFO nobody writes to reads as empty at once,
// never waited on.
TEST_F(Links, BugReportFilesThroughPipes) {
  const std::string boot =
      std::string(QUELBAR_TEST_DATA) + "/links/pc-mptable/";
  const std::string fifo = this->fifo();
  // Each option, and whether its file read empty is named as a file that
  // says nothing (an empty command line is one).
  const struct {
    const char* option;
    bool empty_named;
  } inputs[] = {
      {"-f", false},
      {"--dmesg", true},
      {"--interrupts", true},
      {"--cmdline", false},
  };
  for (const auto [option, empty_named] : inputs) {
    SCOPED_TRACE(option);
    std::vector<std::string> args = {"-f",
                                     boot + "bios.bin",
                                     "-F",
                                     boot + "lspci-xxx.txt",
                                     "-c",
                                     "--dmesg",
                                     boot + "dmesg.txt",
                                     "--interrupts",
                                     boot + "interrupts.txt",
                                     "--cmdline",
                                     boot + "cmdline.txt"};
    const run_result from_files = links(args);
    auto named = std::find(args.begin(), args.end(), option) + 1;
    const std::string file = *named;
    *named = "/dev/stdin";
    {
      // cppcheck-suppress unreadVariable ; it feeds the FIFO while it lives
      const fifo_feeder feeder(fifo, file);
      expect_run(links(args, fifo), from_files.status, from_files.out,
                 from_files.err);
    }
    if (std::string_view(option) == "-f") continue;
    *named = fifo;
    // cppcheck-suppress unreadVariable ; it ends each wait while it lives
    const fifo_unblocker unblocker(fifo);
    const run_result unfed = links(args);
    EXPECT_NE(unfed.out, "");
    EXPECT_EQ(unfed.err.starts_with("quelbar-links: " + fifo + ": no "),
              empty_named)
        << unfed.err;
  }
}

// A bug report's file that holds nothing the tool reads from it is named
// on standard error: the report still comes, its routes unknown.  With
// the capture's own files, standard error stays empty.
TEST_F(Links, BugReportFilesThatSayNothingAreNamed) {
  const std::string boot =
      std::string(QUELBAR_TEST_DATA) + "/links/pc-mptable/";
  const std::string no_log =
      ": no line of the kernel's log that tells its routing (save it with "
      "dmesg or journalctl -k)\n";
  const std::string no_interrupts = ": no line of /proc/interrupts in it\n";
  const struct {
    const char* what;
    std::string log;
    std::string interrupts;
    std::string err;
  } cases[] = {
      {"the files swapped", boot + "lspci-xxx.txt", boot + "cmdline.txt",
       "quelbar-links: " + boot + "lspci-xxx.txt" + no_log +
           "quelbar-links: " + boot + "cmdline.txt" + no_interrupts},
      // /dev/null, a device, reads as the empty file its user means by it.
      {"/dev/null", "/dev/null", "/dev/null",
       "quelbar-links: /dev/null" + no_log + "quelbar-links: /dev/null" +
           no_interrupts},
      {"the capture's own", boot + "dmesg.txt", boot + "interrupts.txt", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const run_result result =
        links({"-f", boot + "bios.bin", "-F", boot + "lspci-xxx.txt", "-d",
               "--dmesg", c.log, "--interrupts", c.interrupts});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

// getopt's messages begin with the program's name, not with the path it
// was run by.
TEST_F(Links, OptionMessagesNameTheProgram) {
  const run_result result = run(links_binary, {links_binary, "-x"});
  EXPECT_EQ(result.status, trouble);
  EXPECT_EQ(result.err, "quelbar-links: invalid option -- 'x'\n" + try_help);
}

// Names in any case, and +LIST with the default columns.
TEST_F(Links, OutputColumns) {
  const std::string area = saved_area(small_table());
  const std::string dump = file(
      "dump",
      dump_of(
          {{.address = "00:03.0", .interrupt_line = 11, .interrupt_pin = 1}},
          256));
  const run_result named =
      links({"-f", area, "-F", dump, "-d", "-r", "-n", "-o", "verdict,Device"});
  expect_run(named, 0, "in-bitmap 0000:00:03.0\n", "");
  const run_result added =
      links({"-f", area, "-F", dump, "-d", "-r", "-n", "-o", "+VERDICT"});
  const run_result plain = links({"-f", area, "-F", dump, "-d", "-r", "-n"});
  // Every column is shown by default: +LIST shows none of them twice.
  EXPECT_EQ(added.out, plain.out);
}

// The names in `names` that `text` lacks, each after a blank and before
// `after`.
std::vector<std::string> missing(const std::string& text,
                                 const std::vector<std::string>& names,
                                 const std::string& after) {
  std::vector<std::string> lacked;
  for (const std::string& name : names) {
    std::string wanted = " ";
    wanted += name;
    wanted += after;
    if (text.find(wanted) == std::string::npos) lacked.push_back(name);
  }
  return lacked;
}

TEST_F(Links, Help) {
  const run_result help = links({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage:\n quelbar-links [options]\n", 0), 0U);
  EXPECT_EQ(missing(help.out,
                    {"--file", "--dump", "--no-devices", "--devices", "--tree",
                     "--check", "--all", "--json", "--raw", "--noheadings",
                     "--output", "--help", "--version"},
                    " "),
            std::vector<std::string>{});
  // Every column of every view, with its description after it.
  EXPECT_EQ(
      missing(help.out, {"LINK",     "ALLOWED", "PINS",  "DEVICES", "IRQ",
                         "ROUTED",   "DEVICE",  "ID",    "NAME",    "PIN",
                         "ENTRY",    "SLOT",    "VIA",   "MSI",     "VERDICT",
                         "SEVERITY", "CODE",    "WHERE", "MESSAGE", "LINE"},
              "  "),
      std::vector<std::string>{});
  expect_run(links({"-h"}), 0, help.out, "");
}

// Every line of --help fits 80 columns, and in the options' lines the help
// begins in one column, after the longest names and two blanks.
TEST_F(Links, HelpLinesWholeAndAligned) {
  const run_result help = links({"--help"});
  std::istringstream lines(help.out);
  std::set<std::size_t> help_columns;
  std::size_t option_lines = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80U) << line;
    if (!line.starts_with(" -") && !line.starts_with("     --")) continue;
    ++option_lines;
    const std::size_t names_end = line.find("  ", line.find_first_not_of(' '));
    ASSERT_NE(names_end, std::string::npos) << line;
    help_columns.insert(line.find_first_not_of(' ', names_end));
  }
  EXPECT_EQ(option_lines, 18U);
  EXPECT_EQ(help_columns.size(), 1U) << help.out;
}

TEST_F(Links, Version) {
  const std::string version =
      std::string("quelbar-links from quelbar ") + QUELBAR_VERSION + "\n";
  expect_run(links({"--version"}), 0, version, "");
  expect_run(links({"-V"}), 0, version, "");
}

// The live window: through devmem_sandbox.sh, which puts a file, nothing
// or a device that cannot be mapped at /dev/mem (root only).
class LiveWindow : public Links {
 protected:
  void SetUp() override {
    Links::SetUp();
    // The build tree may be closed to the user nobody.
    binary_ = dir_ / "quelbar-links";
    fs::copy_file(links_binary, binary_);
    if (!sandbox_available(QUELBAR_SANDBOX))
      GTEST_SKIP() << sandbox_skip_reason;
  }

  // Runs quelbar-links with `args` and `mem` as /dev/mem, optionally as
  // the user nobody.
  run_result run_live(const std::string& mem,
                      const std::vector<std::string>& args,
                      bool as_nobody = false) {
    return run_in_sandbox(QUELBAR_SANDBOX, {mem, binary_, args, as_nobody});
  }

  fs::path binary_;
};

// The table's links, read from the live window as from the saved area.
TEST_F(LiveWindow, ReadsTheTableFromDevMem) {
  test_window window;
  window.put(0x100, small_table());
  const std::vector<std::string> links_only = {"--no-devices", "-r", "-n", "-o",
                                               "LINK"};
  expect_run(run_live(mem_file(window), links_only), 0, "0x60\n0x61\n", "");
  std::vector<std::string> saved = {"-f", saved_area(small_table())};
  saved.insert(saved.end(), links_only.begin(), links_only.end());
  expect_run(links(saved), 0, "0x60\n0x61\n", "");
}

TEST_F(LiveWindow, DeviceFailures) {
  const std::string mem = mem_file(test_window());
  expect_run(run_live("absent", {}), trouble, "",
             "quelbar-links: /dev/mem: No such file or directory\n");
  expect_run(run_live("chardev", {}), trouble, "",
             "quelbar-links: mmap /dev/mem: No such device\n");
  expect_run(run_live(mem, {}, true), trouble, "",
             "quelbar-links: reading /dev/mem needs root; -f FILE reads a "
             "saved BIOS area\n");
}

// With the live machine's functions, the functions view is headed by how
// the kernel routes, which the findings give as the note "routing".
TEST_F(LiveWindow, FunctionsViewHeadedByTheKernelsRouting) {
  test_window window;
  window.put(0x100, small_table());
  const std::string mem = mem_file(window);
  const run_result functions = run_live(mem, {"-d"});
  ASSERT_EQ(functions.status, 0) << functions.err;
  const std::string note = functions.out.substr(0, functions.out.find('\n'));
  const run_result findings = run_live(mem, {"-c", "-n", "-o", "MESSAGE"});
  EXPECT_NE(note.find("routes PCI interrupts"), std::string::npos) << note;
  EXPECT_NE(("\n" + findings.out).find("\n" + note + "\n"), std::string::npos)
      << findings.out;
  // Not in the forms scripts read by column (which hold no rows at all on a
  // machine whose functions have no pins).
  EXPECT_EQ(run_live(mem, {"-d", "-r"}).out.find(note), std::string::npos);
}

// libpci's list of names (pci.ids), replaced by one of the test's in a
// private mount namespace (root only).  libpci reads the whole list on the
// first name looked up, which costs most of a run, so only the views that
// show NAME read it.
class NamesList : public Links {
 protected:
  void SetUp() override {
    Links::SetUp();
    if (!fs::exists(QUELBAR_PCI_IDS) ||
        run("unshare",
            {"unshare", "--mount", "--propagation", "private", "true"})
                .status != 0)
      GTEST_SKIP() << "no private mount namespace can be made here (needs "
                      "root), or no " QUELBAR_PCI_IDS " to replace";
    area_ = saved_area(small_table());
    dump_ = file(
        "dump",
        dump_of(
            {{.address = "00:03.0", .interrupt_line = 11, .interrupt_pin = 1}},
            256));
  }

  // Runs quelbar-links over the area and the dump with `args`, the list
  // `ids` (its text) in the place of libpci's.
  run_result run_with_list(const std::string& ids,
                           const std::vector<std::string>& args) {
    std::vector<std::string> argv = {
        "unshare",
        "--mount",
        "--propagation",
        "private",
        "sh",
        "-c",
        "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
        "sh",
        file("pci.ids", ids),
        QUELBAR_PCI_IDS,
        links_binary,
        "-f",
        area_,
        "-F",
        dump_};
    argv.insert(argv.end(), args.begin(), args.end());
    return run("unshare", argv);
  }

  // The same run with libpci's own list.
  run_result run_plain(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"-f", area_, "-F", dump_};
    argv.insert(argv.end(), args.begin(), args.end());
    return links(argv);
  }

  std::string area_;
  std::string dump_;
};

// A list libpci cannot parse fails the views that show names, in libpci's
// words, and no other: they never read it.
TEST_F(NamesList, ReadOnlyWhereNamesAreShown) {
  const std::string broken = "not a line of pci.ids\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {}, {"-J"}, {"-d", "-o", "DEVICE,ID,VERDICT"}, {"-c", "-J"}}) {
    SCOPED_TRACE(args.empty() ? "lines view" : args.front());
    const run_result plain = run_plain(args);
    expect_run(run_with_list(broken, args), plain.status, plain.out, "");
  }
  const std::string parse_error =
      "quelbar-links: Parse error at " QUELBAR_PCI_IDS ", line 1\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-d"},
                                             {"-d", "-o", "DEVICE,NAME"},
                                             {"-d", "-o", "+VERDICT"},
                                             {"-a", "-J"}}) {
    SCOPED_TRACE(args.back());
    expect_run(run_with_list(broken, args), trouble, "", parse_error);
  }
}

// The functions view shows each function's name from the list.
TEST_F(NamesList, FunctionsViewShowsTheNames) {
  const std::string ids = "8086  Test Vendor\n\t100e  test NIC\n";
  expect_run(run_with_list(ids, {"-d", "-n", "-o", "DEVICE,NAME"}), 0,
             "00:03.0 Test Vendor test NIC\n", "");
  const run_result all = run_with_list(ids, {"-a", "-J"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.out.find("\"name\": \"Test Vendor test NIC\""),
            std::string::npos)
      << all.out;
}

// Runs quelbar-links with `args` and its standard output on /dev/full.
run_result links_to_full_disk(const std::vector<std::string>& args) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) return {};
  run_result result = links(args, "/dev/null", full);
  close(full);
  return result;
}

// Output that cannot be written is one line and a failure, whatever it was.
TEST_F(Links, FullDisk) {
  const std::string area = saved_area(small_table());
  const std::string written =
      "quelbar-links: write error: No space left on device\n";
  expect_run(links_to_full_disk({"-f", area}), trouble, "", written);
  // --all of the table alone says first what it leaves out.
  expect_run(links_to_full_disk({"-f", area, "-a", "-J"}), trouble, "",
             "quelbar-links: no PCI functions, so only the table was checked "
             "and the functions view is left out; give them with -F DUMP, a "
             "capture of lspci -xxx\n" +
                 written);
  expect_run(links_to_full_disk({"--help"}), trouble, "", written);
}

}  // namespace
