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

}  // namespace

guarded_window::guarded_window() : page_size_(page_size()) {
  void* region = mmap(nullptr, bios_window_size + 2 * page_size_, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) fail("mmap");
  region_ = static_cast<std::uint8_t*>(region);
  window_ = region_ + page_size_;
  protect(PROT_READ);
}

guarded_window::~guarded_window() {
  munmap(region_, bios_window_size + 2 * page_size_);
}

void guarded_window::load(bios_window bytes) {
  protect(PROT_READ | PROT_WRITE);
  std::memcpy(window_, bytes.data(), bios_window_size);
  protect(PROT_READ);
}

void guarded_window::load(std::size_t offset,
                          std::span<const std::uint8_t> bytes) {
  protect(PROT_READ | PROT_WRITE);
  std::memset(window_, 0, bios_window_size);
  offset = std::min(offset, bios_window_size);
  std::size_t count = std::min(bytes.size(), bios_window_size - offset);
  if (count > 0) std::memcpy(window_ + offset, bytes.data(), count);
  protect(PROT_READ);
}

void guarded_window::protect(int protection) const {
  if (mprotect(window_, bios_window_size, protection) != 0) fail("mprotect");
}
