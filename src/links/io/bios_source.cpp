// SPDX-License-Identifier: MIT
#include "bios_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "saved_area.h"

namespace {

constexpr const char* memory_device = "/dev/mem";
constexpr off_t window_offset = bios_window_base;

// Why /dev/mem could not be opened.  Refused to a user who is not root,
// it says what to do instead; root refused (a locked-down kernel) or any
// other failure is told in the system's words.
std::string open_failure(int error) {
  if ((error == EACCES || error == EPERM) && geteuid() != 0)
    return "reading /dev/mem needs root; -f FILE reads a saved BIOS area";
  return std::string(memory_device) + ": " + std::strerror(error);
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
  loaded_area area = load_saved_area(path);
  if (!area.error.empty()) return {{}, area.error};
  const std::size_t base = saved_area_base(area.bytes.size()).value();
  const auto window =
      std::span(area.bytes).subspan(bios_window_base - base, bios_window_size);
  return {{window.begin(), window.end()}, {}};
}
