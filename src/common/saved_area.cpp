// SPDX-License-Identifier: MIT
#include "saved_area.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "printable_name.h"

namespace {

constexpr std::size_t bios_window_address = 0xF0000;
constexpr std::size_t extended_window_address = 0xE0000;

// Reads into `buffer` from `input` until it is full or the input ends; the
// count read, or -1 with errno set.  Interrupted reads are resumed.
ssize_t read_full(int input, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    std::span<std::uint8_t> rest = buffer.subspan(done);
    ssize_t got = read(input, rest.data(), rest.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// Whether `bytes` are a routing table alone: its signature at their start,
// where a saved area holds the BIOS's code or zeros.
bool is_bare_table(std::span<const std::uint8_t> bytes) {
  constexpr std::array<std::uint8_t, 4> signature = {'$', 'P', 'I', 'R'};
  return bytes.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), bytes.begin());
}

// Why `area`, not complete, is no saved area, after its name.
std::string incomplete_words(const saved_area& area) {
  if (!area.too_long && is_bare_table(area.bytes))
    return "a routing table alone, not a BIOS area; save the area as root "
           "with dd if=/dev/mem of=bios.bin bs=65536 skip=15 count=1";
  const std::string size =
      area.too_long ? "more than 1048576" : std::to_string(area.bytes.size());
  return size + " bytes, not 65536, 131072 or 1048576";
}

}  // namespace

std::optional<std::size_t> saved_area_base(std::size_t size) {
  switch (size) {
    case memory_image_size - bios_window_address:
      return bios_window_address;
    case memory_image_size - extended_window_address:
      return extended_window_address;
    case memory_image_size:
      return 0;
    default:
      return std::nullopt;
  }
}

bool is_complete(const saved_area& area) {
  return area.error == 0 && !area.too_long &&
         saved_area_base(area.bytes.size()).has_value();
}

saved_area read_saved_area(int input) {
  // The buffer grows one saved size at a time, so that a 64 KiB area does
  // not cost a megabyte of zeroed memory; one byte more than the largest
  // area tells a longer input from it.
  constexpr std::array<std::size_t, 4> limits = {
      memory_image_size - bios_window_address,
      memory_image_size - extended_window_address, memory_image_size,
      memory_image_size + 1};
  saved_area area;
  for (std::size_t limit : limits) {
    const std::size_t had = area.bytes.size();
    area.bytes.resize(limit);
    ssize_t got = read_full(input, std::span(area.bytes).subspan(had));
    if (got < 0) {
      area.error = errno;
      area.bytes.clear();
      return area;
    }
    area.bytes.resize(had + static_cast<std::size_t>(got));
    if (area.bytes.size() < limit) break;
  }
  if (area.bytes.size() > memory_image_size) {
    area.too_long = true;
    area.bytes.resize(memory_image_size);
  }
  return area;
}

loaded_area load_saved_area(int input, const std::string& name) {
  saved_area area = read_saved_area(input);
  if (area.error != 0) return {{}, name + ": " + std::strerror(area.error)};
  if (!is_complete(area)) return {{}, name + ": " + incomplete_words(area)};
  return {std::move(area.bytes), {}};
}

loaded_area load_saved_area(const std::string& path) {
  const bool from_stdin = path == "-";
  const std::string name = from_stdin ? "standard input" : printable_name(path);
  int fd = from_stdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {{}, name + ": " + std::strerror(errno)};
  loaded_area area = load_saved_area(fd, name);
  if (!from_stdin) close(fd);
  return area;
}

std::vector<std::uint8_t> memory_image(std::span<const std::uint8_t> area) {
  std::vector<std::uint8_t> image(memory_image_size);
  std::size_t base = saved_area_base(area.size()).value();
  std::copy(area.begin(), area.end(),
            image.begin() + static_cast<std::ptrdiff_t>(base));
  return image;
}
