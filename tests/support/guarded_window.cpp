// SPDX-License-Identifier: MIT
#include "guarded_window.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

[[noreturn]] void fail(const char* call) {
  throw std::system_error(errno, std::generic_category(), call);
}

std::size_t page_size() {
  long size = sysconf(_SC_PAGESIZE);
  if (size <= 0) fail("sysconf");
  // The window must end on a page boundary for the guard after it to touch.
  if (bios_window_size % static_cast<std::size_t>(size) != 0) {
    errno = EINVAL;
    fail("page size");
  }
  return static_cast<std::size_t>(size);
}

// A guard page, the window and a guard page, all inaccessible for now.
std::span<std::uint8_t> map_guarded_region() {
  std::size_t size = page_size() + bios_window_size + page_size();
  constexpr int anonymous = MAP_PRIVATE | MAP_ANONYMOUS;
  // cppcheck-suppress invalidFunctionArg ; MAP_ANONYMOUS wants the fd -1
  void* region = mmap(nullptr, size, PROT_NONE, anonymous, -1, 0);
  if (region == MAP_FAILED) fail("mmap");
  return {static_cast<std::uint8_t*>(region), size};
}

}  // namespace

guarded_window::guarded_window()
    : region_(map_guarded_region()),
      window_(region_.subspan(page_size()).first<bios_window_size>()) {
  protect(PROT_READ);
}

guarded_window::~guarded_window() { munmap(region_.data(), region_.size()); }

void guarded_window::put(std::size_t offset,
                         std::span<const std::uint8_t> bytes) {
  protect(PROT_READ | PROT_WRITE);
  std::span<std::uint8_t> room =
      window_.subspan(std::min(offset, bios_window_size));
  std::size_t count = std::min(bytes.size(), room.size());
  if (count > 0) std::memcpy(room.data(), bytes.data(), count);
  protect(PROT_READ);
}

void guarded_window::load(std::size_t offset,
                          std::span<const std::uint8_t> bytes) {
  protect(PROT_READ | PROT_WRITE);
  std::memset(window_.data(), 0, bios_window_size);
  put(offset, bytes);
}

void guarded_window::protect(int protection) const {
  if (mprotect(window_.data(), bios_window_size, protection) != 0)
    fail("mprotect");
}
