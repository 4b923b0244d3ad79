// SPDX-License-Identifier: MIT
#include "bios_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "owned_descriptor.h"
#include "printable_name.h"
#include "saved_area.h"
#include "user_file.h"

namespace {

constexpr const char* memory_device = "/dev/mem";
constexpr off_t window_offset = bios_window_base;
// A saved area's own reading stops one byte past the largest area, and
// says so in its words; the file's size is left to it.
constexpr input_limit area_limit{~std::size_t{0}, "--file", false, true};

// Why /dev/mem could not be opened.  Refused to a user who is not root,
// it says what to do instead; root refused (a locked-down kernel) or any
// other failure is told in the system's words.
std::string open_failure(int error) {
  if ((error == EACCES || error == EPERM) && geteuid() != 0)
    return "reading /dev/mem needs root; -f FILE reads a saved BIOS area";
  return std::string(memory_device) + ": " + std::strerror(error);
}

// The saved area at `path`: standard input for "-", whatever it is; else a
// regular file or a pipe, judged before it is read.
loaded_area load_named_area(const std::string& path) {
  if (path == "-") return load_saved_area(path);
  const owned_descriptor file(open_to_read(path));
  const file_judgement judgement = judge_file(file.get(), area_limit);
  if (judgement.fault != file_fault::none)
    return {{}, refusal(path, judgement, area_limit)};
  return load_saved_area(file.get(), printable_name(path));
}

}  // namespace

bios_reading read_live_window() {
  int fd = open(memory_device, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {{}, open_failure(errno)};
  void* map =
      mmap(nullptr, bios_window_size, PROT_READ, MAP_SHARED, fd, window_offset);
  if (map == MAP_FAILED) {
    int error = errno;
    close(fd);
    return {{},
            std::string("mmap ") + memory_device + ": " + std::strerror(error)};
  }
  bios_window window(static_cast<const std::uint8_t*>(map), bios_window_size);
  bios_reading reading;
  reading.bytes.assign(window.begin(), window.end());
  munmap(map, bios_window_size);
  close(fd);
  return reading;
}

// The window is cut straight out of the area, where it lies at its address
// less the area's: laying the area out in a 1 MiB memory image first would
// cost more than the rest of reading it.
bios_reading read_saved_window(const std::string& path) {
  loaded_area area = load_named_area(path);
  if (!area.error.empty()) return {{}, area.error};
  const std::size_t base = saved_area_base(area.bytes.size()).value();
  const auto window =
      std::span(area.bytes).subspan(bios_window_base - base, bios_window_size);
  return {{window.begin(), window.end()}, {}};
}
