// SPDX-License-Identifier: MIT
// A BIOS window with a page on either side that may not be touched, so that
// a read outside the window faults at once instead of going unnoticed.  The
// window is read-only while the code under test sees it.
#ifndef QUELBAR_TESTS_GUARDED_WINDOW_H_
#define QUELBAR_TESTS_GUARDED_WINDOW_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "pir_table.h"

class guarded_window {
 public:
  // A window of zeros.  Throws std::system_error if the pages cannot be had.
  guarded_window();
  ~guarded_window();
  guarded_window(const guarded_window&) = delete;
  guarded_window& operator=(const guarded_window&) = delete;
  guarded_window(guarded_window&&) = delete;
  guarded_window& operator=(guarded_window&&) = delete;

  // Copies `bytes` to `offset`, cut at the window's end.
  void put(std::size_t offset, std::span<const std::uint8_t> bytes);
  // Replaces the window's bytes with zeros and `bytes` laid in at `offset`.
  void load(std::size_t offset, std::span<const std::uint8_t> bytes);

  bios_window view() const { return window_; }

 private:
  void protect(int protection) const;

  std::span<std::uint8_t> region_;  // guard page, window, guard page
  std::span<std::uint8_t, bios_window_size> window_;
};

#endif  // QUELBAR_TESTS_GUARDED_WINDOW_H_
