// SPDX-License-Identifier: MIT
// quelbar: shows the PCI interrupt routing that the system BIOS describes in
// its "$PIR" table.  This file is the driver: it checks the command line,
// maps the BIOS window from /dev/mem, and decides the exit status.
#include <fcntl.h>
#include <libgen.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "pir_table.h"
#include "report.h"

namespace {

constexpr const char* option_string = "h";
constexpr const char* memory_device = "/dev/mem";
constexpr off_t window_offset = bios_window_base;
constexpr std::size_t report_buffer_size = std::size_t{64} * 1024;

// The name the usage text shows: the invoked base name, set once in main.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
const char* progname = "quelbar";

// Standard error is unbuffered: each call below is one write.
[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: %s [-h]\r\n-h\tdisplay this message\r\n",
               progname);
  std::exit(EXIT_FAILURE);
}

void banner() {
  std::fputs("QUELBAR\r\n---------------------------------------------\r\n\r\n",
             stderr);
}

// On a terminal standard output would be line-buffered, one write a line.
// Fully buffered, the report leaves in one write for an ordinary table, at
// the end, so a person still sees banner, warnings, then report.  A buffer
// of our own spares the C library the terminal test and the allocation.
void buffer_stdout() {
  static std::array<char, report_buffer_size> buffer;
  std::setvbuf(stdout, buffer.data(), _IOFBF, buffer.size());
}

// Any option, -h included, and any operand end the run in the usage text.
void check_command_line(int argc, char** argv) {
  if (getopt(argc, argv, option_string) != -1) usage();
  if (argc - optind > 0) usage();
}

// Reports the table in the window, or its absence; true if one was found.
bool report_table(bios_window window) {
  auto table = find_pir_table(window);
  if (!table) {
    std::fputs("PIR table signature not found.\r\n", stderr);
    return false;
  }
  warn_if_damaged(*table, stderr);
  dump_pir_table(*table, window, stdout);
  return true;
}

// A report lost on its way out (a full disk, a closed pipe) is a failure,
// reported once.  The last writes may sit in the buffer until the flush.
bool stdout_written() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  std::perror("write");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // argv is the C runtime's array of argc pointers.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  if (argc > 0) progname = basename(argv[0]);
  check_command_line(argc, argv);
  buffer_stdout();
  banner();

  int fd = open(memory_device, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror("open");
    std::exit(EXIT_FAILURE);
  }
  void* map =
      mmap(nullptr, bios_window_size, PROT_READ, MAP_SHARED, fd, window_offset);
  if (map == MAP_FAILED) {
    std::perror("mmap");
    close(fd);
    std::exit(EXIT_FAILURE);
  }

  bios_window window(static_cast<const std::uint8_t*>(map), bios_window_size);
  bool found = report_table(window);
  bool written = stdout_written();

  munmap(map, bios_window_size);
  close(fd);
  std::exit(found && written ? EXIT_SUCCESS : EXIT_FAILURE);
}
