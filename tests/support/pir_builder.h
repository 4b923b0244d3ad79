// SPDX-License-Identifier: MIT
// Builds routing tables and BIOS windows for the tests, from a description
// that reads like the table it makes.
#ifndef QUELBAR_TESTS_PIR_BUILDER_H_
#define QUELBAR_TESTS_PIR_BUILDER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "guarded_window.h"
#include "pir_table.h"

struct pin_fields {
  std::uint8_t link = 0;
  std::uint16_t irq_bitmap = 0;
};

struct entry_fields {
  std::uint8_t bus = 0;
  std::uint8_t devfn = 0;
  std::array<pin_fields, 4> pins{};  // INTA# to INTD#
  std::uint8_t slot = 0;
};

struct table_fields {
  std::uint8_t version_major = 1;
  std::uint8_t version_minor = 0;
  std::optional<std::uint16_t> table_size;  // default: header plus entries
  std::uint8_t router_bus = 0;
  std::uint8_t router_devfn = 0;
  std::uint16_t exclusive_irqs = 0;
  std::uint32_t compatible_router = 0;
  std::uint32_t miniport_data = 0;
  std::vector<entry_fields> entries;
  // Added to the checksum byte that makes the built bytes add up to 0.
  std::uint8_t checksum_error = 0;
};

// The header and entries of `fields`, with the checksum fixed.
std::vector<std::uint8_t> build_table(const table_fields& fields);

// A 64 KiB BIOS window of zeros that tests lay bytes into, between pages
// that fault when touched, so that a read past the window fails the test.
class test_window {
 public:
  test_window() : memory_(std::make_unique<guarded_window>()) {}

  // Copies `bytes` to `offset`, cut at the window's end.
  void put(std::size_t offset, std::span<const std::uint8_t> bytes) {
    memory_->put(offset, bytes);
  }
  void put(std::size_t offset, std::string_view text);
  void put(std::size_t offset, const table_fields& fields) {
    put(offset, build_table(fields));
  }

  bios_window view() const { return memory_->view(); }

 private:
  std::unique_ptr<guarded_window> memory_;  // held apart, so windows move
};

// The table of the worked example (tests/data/worked-example.pir): two
// entries, one in slot 1 with all four pins and one on the board with pin
// D only.
table_fields worked_example_table();
// Its window offset and the report of it.
inline constexpr std::size_t worked_example_offset = 0xD0;
extern const char worked_example_report[];

// Everything `write` writes to the stream it is given.
template <typename Writer>
std::string capture(Writer write) {
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* stream = open_memstream(&text, &length);
  write(stream);
  std::fclose(stream);
  std::string result(text, length);
  std::free(text);  // NOLINT(*-no-malloc): open_memstream's buffer
  return result;
}

// Reads a whole file; empty if it cannot be read.
std::vector<std::uint8_t> read_file(const std::string& path);

#endif  // QUELBAR_TESTS_PIR_BUILDER_H_
