// SPDX-License-Identifier: MIT
// The saved area: which sizes are one, where each lies in the memory image,
// and reading one from files and pipes of every length around the limits.
#include "saved_area.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

namespace {

TEST(SavedArea, SizesAndTheirAddresses) {
  const struct {
    std::size_t size = 0;
    std::optional<std::size_t> base;
  } cases[] = {
      {65536, 0xF0000},   // the BIOS window
      {131072, 0xE0000},  // the window and the 64 KiB below it
      {1048576, 0},       // the whole first megabyte
      {0, std::nullopt},  // nothing saved
      {1, std::nullopt},
      {65535, std::nullopt},  // one byte short of each size
      {65537, std::nullopt},  // and one byte over
      {131071, std::nullopt},
      {131073, std::nullopt},
      {196608, std::nullopt},  // a whole number of 64 KiB, but not a size
      {1048575, std::nullopt},
      {1048577, std::nullopt},
      {2097152, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(saved_area_base(c.size), c.base) << c.size;
}

// An area whose every byte tells its position (and is never 0), so that
// any byte in the image shows where it came from.
std::vector<std::uint8_t> numbered_area(std::size_t size) {
  std::vector<std::uint8_t> area(size);
  for (std::size_t i = 0; i < size; ++i)
    area[i] = static_cast<std::uint8_t>(i % 251 + 1);
  return area;
}

TEST(SavedArea, ImageHoldsTheAreaAtItsAddressAndZerosElsewhere) {
  for (std::size_t size : {65536U, 131072U, 1048576U}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> area = numbered_area(size);
    std::vector<std::uint8_t> image = memory_image(area);
    ASSERT_EQ(image.size(), 1048576U);
    std::size_t base = 1048576 - size;
    for (std::size_t address = 0; address < image.size(); ++address) {
      std::uint8_t want = address < base ? 0 : area[address - base];
      ASSERT_EQ(image[address], want) << "at " << address;
    }
  }
}

// Writes `size` bytes of numbered_area() into a pipe from another thread,
// so that reading from it sees a stream in pieces, as standard input is.
saved_area read_from_pipe(std::size_t size) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::vector<std::uint8_t> bytes = numbered_area(size);
  std::thread writer([&] {
    std::span<const std::uint8_t> rest(bytes);
    while (!rest.empty()) {
      ssize_t got =
          write(fds[1], rest.data(), std::min<std::size_t>(4096, rest.size()));
      if (got <= 0) break;  // the reader stopped at its limit
      rest = rest.subspan(static_cast<std::size_t>(got));
    }
    close(fds[1]);
  });
  saved_area area = read_saved_area(fds[0]);
  close(fds[0]);
  writer.join();
  return area;
}

TEST(SavedArea, ReadsStreamsUpToTheLargestSize) {
  const struct {
    std::size_t size = 0;
    std::size_t kept = 0;
    bool too_long = false;
  } cases[] = {
      {0, 0, false},
      {100, 100, false},  // short: kept whole, refused by size
      {65536, 65536, false},
      {131072, 131072, false},
      {1048576, 1048576, false},
      {1048577, 1048576, true},  // one byte too many
      {3145728, 1048576, true},  // far too many: reading stops
  };
  // A writer whose reader has stopped gets SIGPIPE; the test wants EPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    saved_area area = read_from_pipe(c.size);
    EXPECT_EQ(area.error, 0);
    EXPECT_EQ(area.too_long, c.too_long);
    ASSERT_EQ(area.bytes.size(), c.kept);
    std::vector<std::uint8_t> want = numbered_area(c.size);
    want.resize(c.kept);
    EXPECT_EQ(area.bytes, want);
  }
}

TEST(SavedArea, CompleteOnlyWhenReadWholeAtASizeTaken) {
  const struct {
    const char* name;
    std::size_t size;
    bool too_long;
    int error;
    bool complete;
  } cases[] = {
      {"bios window", 65536, false, 0, true},
      {"whole megabyte", 1048576, false, 0, true},
      {"odd size", 65535, false, 0, false},
      {"more followed", 1048576, true, 0, false},
      {"read failed", 65536, false, EIO, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    saved_area area;
    area.bytes.resize(c.size);
    area.too_long = c.too_long;
    area.error = c.error;
    EXPECT_EQ(is_complete(area), c.complete);
  }
}

TEST(SavedArea, ReadErrorIsReported) {
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // cppcheck-suppress resourceLeak ; the ASSERT returns only if open failed
  ASSERT_GE(fd, 0);
  saved_area area = read_saved_area(fd);
  close(fd);
  EXPECT_EQ(area.error, EISDIR);
  EXPECT_TRUE(area.bytes.empty());
}

}  // namespace
