// SPDX-License-Identifier: MIT
// A saved BIOS area: the bytes someone read from a machine's physical
// memory and kept in a file, and the 1 MiB memory image that puts them back
// at the address they were read from.
#ifndef QUELBAR_SAVED_AREA_H_
#define QUELBAR_SAVED_AREA_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The memory image spans the first megabyte of physical memory, so that
// the BIOS window (0xF0000 to 0xFFFFF) lies at its own address in it.
inline constexpr std::size_t memory_image_size = 0x100000;

// The physical address a saved area of `size` bytes starts at: 0xF0000
// for 65,536 bytes (the BIOS window), 0xE0000 for 131,072 (the window and
// the 64 KiB below it), 0 for 1,048,576 (the whole first megabyte).  Any
// other size is no saved area: nullopt.
std::optional<std::size_t> saved_area_base(std::size_t size);

// What reading a saved area gave.  `bytes` holds what was read, at most
// memory_image_size bytes; `too_long` is set if more followed them, and
// `error` is the errno of a read that failed (0 if none did).
struct saved_area {
  std::vector<std::uint8_t> bytes;
  bool too_long = false;
  int error = 0;
};

// Whether `area` was read whole and is of a size saved_area_base() takes.
bool is_complete(const saved_area& area);

// Reads the file descriptor `input` (a file, a pipe, a terminal) to its
// end, but never more than one byte past the largest saved area.
saved_area read_saved_area(int input);

// A saved area read whole from a file, or why there is none.
struct loaded_area {
  std::vector<std::uint8_t> bytes;  // of a size saved_area_base() takes
  // Empty on success; else one line without a program's prefix, naming
  // the file ("standard input" for "-"): "FILE: No such file or
  // directory", "FILE: 100 bytes, not 65536, 131072 or 1048576", or for
  // a routing table saved alone "FILE: a routing table alone, not a BIOS
  // area; save the area ..." with the command that saves one.
  std::string error;
};

// Reads the saved area from `input`, open already, and words its refusals
// with `name`, the file's name as a message shows it.
loaded_area load_saved_area(int input, const std::string& name);

// Reads the saved area at `path` ("-": standard input), opened only for
// reading.  quelbar-replay and quelbar-links word their refusals with it;
// the name in them is shown with its control characters escaped.
loaded_area load_saved_area(const std::string& path);

// The 1 MiB image of zeros with `area` at its physical address.  `area`
// must be of a size saved_area_base() accepts.
std::vector<std::uint8_t> memory_image(std::span<const std::uint8_t> area);

#endif  // QUELBAR_SAVED_AREA_H_
