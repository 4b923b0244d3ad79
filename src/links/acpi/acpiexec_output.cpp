// SPDX-License-Identifier: MIT
#include "acpiexec_output.h"

#include <charconv>
#include <cstddef>
#include <utility>

namespace {

constexpr std::string_view evaluating = "Evaluating ";
constexpr std::string_view evaluation_of = "Evaluation of ";
constexpr std::string_view failed_with = " failed with status ";
constexpr std::string_view no_object = "No object was returned from evaluation";
constexpr std::string_view debug_prefix = "ACPI Debug:";
constexpr std::string_view integer_prefix = "[Integer] = ";
constexpr std::string_view buffer_prefix = "[Buffer] Length ";
constexpr std::string_view package_prefix = "Package";
constexpr std::string_view reference_node = " Node ";
constexpr std::string_view comment = "//";
constexpr int hex_base = 16;

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  for (;;) {
    text = trim(text);
    if (text.empty()) return found;
    const std::size_t end = text.find_first_of(" \t");
    found.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return found;
    text.remove_prefix(end);
  }
}

std::optional<std::uint64_t> hex_number(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value, hex_base);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// "\_SB.PCI0._PRT Method 0x55c3... 001 Args 0": a path, a type, an address.
std::optional<namespace_node> node_line(std::string_view line) {
  const std::vector<std::string_view> parts = words(line);
  if (parts.size() < 3 || !parts[0].starts_with('\\') ||
      !parts[2].starts_with("0x") || !hex_number(parts[2]))
    return std::nullopt;
  const std::size_t after = line.find(parts[2]) + parts[2].size();
  return namespace_node{std::string(parts[0]), std::string(parts[1]),
                        std::string(parts[2]),
                        std::string(trim(line.substr(after)))};
}

// The hex bytes of a dump line "0000: 89 0E 00 ... // ascii", offset and
// text column left out; none if the line is not one.
std::optional<std::vector<std::uint8_t>> dump_line(std::string_view line) {
  line = line.substr(0, line.find(comment));
  const std::vector<std::string_view> parts = words(line);
  if (parts.empty() || !parts[0].ends_with(':') ||
      !hex_number(parts[0].substr(0, parts[0].size() - 1)))
    return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t index = 1; index < parts.size(); ++index) {
    std::optional<std::uint64_t> byte = hex_number(parts[index]);
    if (parts[index].size() != 2 || !byte) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*byte));
  }
  return bytes;
}

class session_reader {
 public:
  void read(std::string_view line) {
    const std::string_view text = trim(line);
    if (text.starts_with(evaluating)) {
      start(text.substr(evaluating.size()));
    } else if (current_ == nullptr) {
      if (std::optional<namespace_node> node = node_line(text))
        output_.nodes.push_back(std::move(*node));
    } else if (text.starts_with(debug_prefix)) {
      current_->debug.emplace_back(text.substr(debug_prefix.size()));
    } else if (buffer_left_ > 0) {
      read_buffer(text);
    } else {
      read_result(text);
    }
  }

  session_output finish() {
    finish_buffer();
    return std::move(output_);
  }

 private:
  void start(std::string_view path) {
    finish_buffer();
    output_.evaluations.push_back({});
    current_ = &output_.evaluations.back();
    current_->path = trim(path);
  }

  void read_result(std::string_view text) {
    if (text.starts_with(evaluation_of)) {
      const std::size_t failed = text.find(failed_with);
      if (failed != std::string_view::npos) {
        current_->status = evaluation_status::failed;
        current_->error = trim(text.substr(failed + failed_with.size()));
      } else {
        current_->status = evaluation_status::returned;
      }
    } else if (text.starts_with(no_object)) {
      current_->status = evaluation_status::no_object;
    } else if (text.starts_with(integer_prefix)) {
      current_->integer = hex_number(text.substr(integer_prefix.size()));
    } else if (text.starts_with(buffer_prefix)) {
      start_buffer(text.substr(buffer_prefix.size()));
    }
  }

  // "13 = " and perhaps the first dump line after it; the length is hex.
  void start_buffer(std::string_view rest) {
    const std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos) return;
    std::optional<std::uint64_t> length =
        hex_number(trim(rest.substr(0, equals)));
    if (!length) return;
    current_->buffer.emplace();
    buffer_left_ = *length;
    if (buffer_left_ == 0) return;
    const std::string_view inline_dump = trim(rest.substr(equals + 1));
    if (!inline_dump.empty()) read_buffer(inline_dump);
  }

  void read_buffer(std::string_view text) {
    std::optional<std::vector<std::uint8_t>> bytes = dump_line(text);
    if (!bytes || bytes->size() > buffer_left_) {
      current_->buffer.reset();  // a dump that is not whole is no value
      buffer_left_ = 0;
      return;
    }
    current_->buffer->insert(current_->buffer->end(), bytes->begin(),
                             bytes->end());
    buffer_left_ -= bytes->size();
  }

  void finish_buffer() {
    if (buffer_left_ > 0 && current_ != nullptr) current_->buffer.reset();
    buffer_left_ = 0;
  }

  session_output output_;
  evaluation* current_ = nullptr;
  std::uint64_t buffer_left_ = 0;
};

// "0x0000FFFF", or "Reference [Named Object] Node 0x55c3... [LNKE] Device".
debug_element element_value(std::string_view text) {
  debug_element element;
  element.text = text;
  element.integer = hex_number(text);
  const std::size_t node = text.find(reference_node);
  if (text.starts_with("Reference") && node != std::string_view::npos) {
    const std::vector<std::string_view> parts =
        words(text.substr(node + reference_node.size()));
    if (!parts.empty() && hex_number(parts[0]))
      element.node_address = std::string(parts[0]);
  }
  return element;
}

// "(02) value": the element's index and its value's text.
std::optional<std::pair<std::size_t, std::string_view>> element_line(
    std::string_view text) {
  if (!text.starts_with('(')) return std::nullopt;
  const std::size_t close = text.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::optional<std::uint64_t> index = hex_number(text.substr(1, close - 1));
  if (!index) return std::nullopt;
  return std::pair{static_cast<std::size_t>(*index),
                   trim(text.substr(close + 1))};
}

}  // namespace

session_output parse_session(std::string_view text) {
  session_reader reader;
  for (std::string_view line : split_lines(text)) reader.read(line);
  return reader.finish();
}

std::vector<std::vector<debug_element>> debug_packages(
    const std::vector<std::string>& debug) {
  std::vector<std::vector<debug_element>> packages;
  bool in_package = false;
  for (const std::string& line : debug) {
    const std::string_view text = trim(line);
    if (text.starts_with(package_prefix)) {
      packages.emplace_back();
      in_package = true;
      continue;
    }
    std::optional<std::pair<std::size_t, std::string_view>> element =
        element_line(text);
    if (!in_package || !element) {
      in_package = false;
      continue;
    }
    std::vector<debug_element>& package = packages.back();
    if (element->first != package.size()) {
      // Out of order: make the count wrong on purpose, for the caller.
      package.push_back(debug_element{{}, {}, std::string(text)});
    }
    package.push_back(element_value(element->second));
  }
  return packages;
}
