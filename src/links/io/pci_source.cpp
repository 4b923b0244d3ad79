// SPDX-License-Identifier: MIT
// libpci calls its error handler where it gives up (a malformed dump, a
// file it cannot open, a broken pci.ids) and expects it not to return.
// Ours keeps the message and jumps back to where the reading began, which
// then answers with that message as its error: the driver, not this
// module, decides what is printed and how the program ends.  So that the
// jump skips no destructor, every frame it may cross holds only trivially
// destructible values: libpci's devices are copied into plain `raw_device`
// records first, and turned into pci_function records after.
#include "pci_source.h"

extern "C" {
#include <pci/pci.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "owned_descriptor.h"
#include "printable_name.h"
#include "user_file.h"

namespace {

// Configuration space: the offsets read here.
namespace config_layout {
inline constexpr std::size_t header_type = 0x0E;
inline constexpr std::size_t interrupt_line = interrupt_line_offset;
inline constexpr std::size_t interrupt_pin = 0x3D;
inline constexpr std::size_t secondary_bus = 0x19;  // CardBus: card bus
inline constexpr std::size_t subordinate_bus = 0x1A;
inline constexpr std::size_t standard_size = 64;
inline constexpr std::size_t full_size = 256;
}  // namespace config_layout

constexpr unsigned header_type_mask = 0x7F;
constexpr unsigned header_type_bridge = 1;
constexpr unsigned header_type_cardbus = 2;
// Both MSI and MSI-X keep their message control word 2 bytes into the
// capability; its enable bit differs.
constexpr std::size_t message_control = 2;
constexpr unsigned msi_enable = 0x0001;
constexpr unsigned msix_enable = 0x8000;
constexpr std::size_t name_size = 256;
// libpci's messages name the dump: room for the longest path and the
// reason after it.
constexpr std::size_t message_size = std::size_t{2} * PATH_MAX;
// What a dump that cannot be read needs: lspci's hex of each function.
constexpr const char* dump_remedy = "save the functions with lspci -xxx";
// lspci -xxx of every function a segment may hold is some 55 MiB.
constexpr input_limit dump_limit{std::size_t{256} << 20, "--dump"};

// What libpci gave for one function, in trivially destructible form.
struct raw_device {
  pci_address address;
  std::uint16_t vendor_id = 0;
  std::uint16_t device_id = 0;
  std::uint16_t class_id = 0;
  int irq = 0;
  bool irq_known = false;
  std::array<std::uint8_t, config_layout::full_size> config{};
  std::size_t config_size = 0;
  unsigned msi_cap = 0;   // offset of the MSI capability, 0 if none
  unsigned msix_cap = 0;  // offset of the MSI-X capability, 0 if none
  std::array<char, name_size> name{};
};

enum class access_kind { live, dump };

// Where libpci's error handler leaves its message and jumps back to.  The
// access is kept here so that what libpci allocated stays reachable after
// a jump, which leaves it as it was.
struct libpci_failure {
  sigjmp_buf jump{};
  std::array<char, message_size> message{};
  pci_access* access = nullptr;
};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
libpci_failure failure;

// The message as one line that is safe to show: the line end some of
// libpci's messages carry is dropped, and the rest is escaped as a file
// name is, since libpci writes the dump's name, any bytes, into it.
std::string one_line(const char* text) {
  std::string_view line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
    line.remove_suffix(1);
  return printable_name(line);
}

// libpci's handlers are C variadic functions, and va_list an array.
// NOLINTBEGIN(cert-dcl50-cpp,cppcoreguidelines-pro-bounds-array-to-pointer-decay)
[[gnu::noreturn, gnu::format(printf, 1, 2)]] void on_libpci_error(char* format,
                                                                  ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(failure.message.data(), failure.message.size(), format, args);
  va_end(args);
  // The jump target holds only trivially destructible values; see above.
  siglongjmp(failure.jump, 1);  // NOLINT(cert-err52-cpp)
}

// Warnings (a config file it could not open, a short read) say no more
// than what is missing from the records, which say it themselves.
[[gnu::format(printf, 1, 2)]] void on_libpci_warning(char* /*format*/, ...) {}
// NOLINTEND(cert-dcl50-cpp,cppcoreguidelines-pro-bounds-array-to-pointer-decay)

// The function's name as lspci shows it: "vendor device" from pci.ids,
// with libpci's "Device 000e" for a device that pci.ids does not know
// under a vendor it does, and the numbers where it knows neither.  Only
// pci.ids is asked, not udev's hwdb, which libpci would ask for what
// pci.ids lacks: a name then depends on one file, whose version a report
// can name, and libudev's lookup (which leaks where there is no hwdb) is
// never made.
void look_up_name(pci_access* access, raw_device& raw) {
  const char* name = pci_lookup_name(
      access, raw.name.data(), static_cast<int>(raw.name.size()),
      PCI_LOOKUP_VENDOR | PCI_LOOKUP_DEVICE | PCI_LOOKUP_NO_HWDB, raw.vendor_id,
      raw.device_id);
  if (name == nullptr) raw.name[0] = '\0';
}

// Its configuration space: the first 64 bytes, and the rest of the first
// 256 where they can be read (root, or a dump of more than -x).
void read_config(pci_dev* dev, raw_device& raw) {
  constexpr int standard = config_layout::standard_size;
  constexpr int rest = config_layout::full_size - standard;
  if (pci_read_block(dev, 0, raw.config.data(), standard) == 0) return;
  raw.config_size = config_layout::standard_size;
  if (pci_read_block(dev, standard,
                     std::span(raw.config).subspan(standard).data(), rest) != 0)
    raw.config_size = config_layout::full_size;
}

// The capabilities' offsets, read only where the config space they lie in
// was: past 64 bytes, unreadable bytes would make up a list of their own.
void find_message_caps(pci_dev* dev, raw_device& raw) {
  if (raw.config_size < config_layout::full_size) return;
  if (pci_cap* cap = pci_find_cap(dev, PCI_CAP_ID_MSI, PCI_CAP_NORMAL))
    raw.msi_cap = cap->addr;
  if (pci_cap* cap = pci_find_cap(dev, PCI_CAP_ID_MSIX, PCI_CAP_NORMAL))
    raw.msix_cap = cap->addr;
}

raw_device read_device(pci_access* access, pci_dev* dev, name_lookup names) {
  raw_device raw;
  const int known =
      pci_fill_info(dev, PCI_FILL_IDENT | PCI_FILL_CLASS | PCI_FILL_IRQ);
  raw.address = {dev->domain_16, dev->bus, dev->dev, dev->func};
  raw.vendor_id = dev->vendor_id;
  raw.device_id = dev->device_id;
  raw.class_id = dev->device_class;
  raw.irq = dev->irq;
  raw.irq_known = (known & PCI_FILL_IRQ) != 0;
  read_config(dev, raw);
  find_message_caps(dev, raw);
  if (names == name_lookup::look_up) look_up_name(access, raw);
  return raw;
}

// What to read: the live machine, or the dump named `dump_path`.
struct scan_request {
  pci_access* access = nullptr;
  char* dump_path = nullptr;  // none: live
  name_lookup names = name_lookup::skip;
};

// Every step that may end in libpci's error handler.
void scan(scan_request request, std::vector<raw_device>* devices) {
  pci_access* access = request.access;
  if (request.dump_path != nullptr) {
    access->method = PCI_ACCESS_DUMP;
    std::array<char, sizeof "dump.name"> param = {"dump.name"};
    pci_set_param(access, param.data(), request.dump_path);
  }
  pci_init(access);
  pci_scan_bus(access);
  for (pci_dev* dev = access->devices; dev != nullptr; dev = dev->next)
    devices->push_back(read_device(access, dev, request.names));
  pci_cleanup(access);
}

// Runs scan() with libpci's errors turned into a jump back here; false,
// with the message in `failure`, if libpci gave up.  Nothing here changes
// between the jump's setting and its taking.
bool guarded_scan(scan_request request, std::vector<raw_device>* devices) {
  // See the top of the file; the jump buffer is an array.
  // NOLINTNEXTLINE(cert-err52-cpp,*-pro-bounds-array-to-pointer-decay)
  if (sigsetjmp(failure.jump, 0) != 0) return false;
  scan(request, devices);
  return true;
}

// The little-endian word at `offset` of the config bytes read, or 0 where
// they do not hold it.
unsigned config_word(std::span<const std::uint8_t> config, std::size_t offset) {
  if (offset + 2 > config.size()) return 0;
  return static_cast<unsigned>(config[offset] | config[offset + 1] << 8U);
}

bool enabled(std::span<const std::uint8_t> config, unsigned cap,
             unsigned enable_bit) {
  return cap != 0 &&
         (config_word(config, cap + message_control) & enable_bit) != 0;
}

// Whether the kernel lists message vectors for the function: a non-empty
// msi_irqs directory in sysfs (it can exist and be empty).
bool kernel_lists_vectors(const pci_address& address) {
  const std::filesystem::path dir =
      "/sys/bus/pci/devices/" + format_address(address) + "/msi_irqs";
  std::error_code error;
  return !std::filesystem::is_empty(dir, error) && !error;
}

// Live: sysfs `enable`, "0" or a count of those that enabled it; none
// where it cannot be read.
std::optional<bool> kernel_enabled(const pci_address& address) {
  std::ifstream file("/sys/bus/pci/devices/" + format_address(address) +
                     "/enable");
  unsigned count = 0;
  if (!(file >> count)) return std::nullopt;
  return count != 0;
}

msi_use message_use(const raw_device& raw, std::span<const std::uint8_t> config,
                    access_kind kind) {
  if (config.size() >= config_layout::full_size)
    return (enabled(config, raw.msi_cap, msi_enable) ||
            enabled(config, raw.msix_cap, msix_enable))
               ? msi_use::yes
               : msi_use::no;
  if (kind == access_kind::live && kernel_lists_vectors(raw.address))
    return msi_use::yes;
  return msi_use::unknown;
}

std::optional<bus_range> bridge_buses(std::span<const std::uint8_t> config) {
  const unsigned type = config[config_layout::header_type] & header_type_mask;
  if (type != header_type_bridge && type != header_type_cardbus)
    return std::nullopt;
  return bus_range{config[config_layout::secondary_bus],
                   config[config_layout::subordinate_bus]};
}

// The IRQ: live, the kernel's; from a dump, the interrupt line register.
std::optional<unsigned> function_irq(const raw_device& raw,
                                     std::span<const std::uint8_t> config,
                                     access_kind kind) {
  if (kind == access_kind::dump) return config[config_layout::interrupt_line];
  if (!raw.irq_known || raw.irq < 0) return std::nullopt;
  return static_cast<unsigned>(raw.irq);
}

pci_function to_function(const raw_device& raw, access_kind kind) {
  const auto config = std::span(raw.config).first(raw.config_size);
  pci_function function;
  function.address = raw.address;
  function.vendor_id = raw.vendor_id;
  function.device_id = raw.device_id;
  function.class_id = raw.class_id;
  function.name = raw.name.data();
  function.interrupt_pin = config[config_layout::interrupt_pin];
  function.irq = function_irq(raw, config, kind);
  function.msi = message_use(raw, config, kind);
  if (kind == access_kind::live) function.enabled = kernel_enabled(raw.address);
  function.bridge = bridge_buses(config);
  function.config.assign(config.begin(), config.end());
  return function;
}

bool lacks_header(const raw_device& raw) {
  return raw.config_size < config_layout::standard_size;
}

// Why `devices` cannot be used where `unread` lacks its first 64 bytes:
// of the machine, they cannot be read; in a dump, none of them has its
// bytes (lspci's listing without -x: -v, -vv, -nn), or that one lacks them.
std::string unread_words(const std::vector<raw_device>& devices,
                         const raw_device& unread, access_kind kind) {
  const std::string address = format_address(unread.address);
  if (kind == access_kind::live)
    return address + ": its configuration space cannot be read";
  if (std::ranges::all_of(devices, lacks_header))
    return "an lspci listing without the configuration bytes; save it with "
           "lspci -xxx";
  return "no configuration bytes for " + address + "; " + dump_remedy;
}

// The records of the devices read, in address order; an error if one of
// them has not even its first 64 bytes.
pci_reading to_reading(const std::vector<raw_device>& devices,
                       access_kind kind) {
  pci_reading reading;
  for (const raw_device& raw : devices) {
    if (lacks_header(raw)) return {{}, unread_words(devices, raw, kind)};
    reading.functions.push_back(to_function(raw, kind));
  }
  std::sort(reading.functions.begin(), reading.functions.end(),
            [](const pci_function& left, const pci_function& right) {
              return left.address < right.address;
            });
  return reading;
}

// libpci's words on the dump at `path` it gave up on ("dump: Malformed
// line") with the file named in place of "dump", and what to do; its
// other words (on pci.ids) as they are.
std::string dump_problem(const std::string& libpci_message, const char* path) {
  constexpr std::string_view prefix = "dump: ";
  if (!libpci_message.starts_with(prefix)) return libpci_message;
  return printable_name(path) + ": " + libpci_message.substr(prefix.size()) +
         "; " + dump_remedy;
}

// Reads the functions with a new access whose errors and warnings come to
// our handlers.
pci_reading read_functions(char* dump_path, name_lookup names) {
  pci_access* access = pci_alloc();
  access->error = on_libpci_error;
  access->warning = on_libpci_warning;
  access->debug = on_libpci_warning;
  failure.access = access;
  std::vector<raw_device> devices;
  if (!guarded_scan({access, dump_path, names}, &devices)) {
    const std::string message = one_line(failure.message.data());
    return {{},
            dump_path != nullptr ? dump_problem(message, dump_path) : message};
  }
  failure.access = nullptr;
  if (dump_path == nullptr) return to_reading(devices, access_kind::live);
  pci_reading reading = to_reading(devices, access_kind::dump);
  if (!reading.error.empty())
    reading.error = printable_name(dump_path) + ": " + reading.error;
  return reading;
}

// Whether `file` holds a NUL byte, which no line of lspci's text does,
// read no further than the most --dump reads; none, errno set, where
// reading fails.
std::optional<bool> holds_nul(int file) {
  constexpr std::size_t chunk_size = 65536;
  std::size_t seen = 0;
  while (seen <= dump_limit.most) {
    const std::optional<std::string> chunk = read_up_to(file, chunk_size);
    if (!chunk) return std::nullopt;
    if (chunk->empty()) break;
    if (chunk->find('\0') != std::string::npos) return true;
    seen += chunk->size();
  }
  return false;
}

// Why the file at `path` is no dump before libpci opens it by its name:
// it cannot be opened or read, is a directory (which libpci would read as
// an empty dump), is not a regular file (a FIFO libpci would wait on, a
// device it would read without end), is past the most read, or holds a
// NUL byte (a saved BIOS area given to -F); none if it may be one.
std::optional<std::string> refused_dump(const std::string& path) {
  const owned_descriptor file(open_to_read(path));
  const file_judgement judgement = judge_file(file.get(), dump_limit);
  if (judgement.fault != file_fault::none)
    return refusal(path, judgement, dump_limit);
  const std::optional<bool> binary = holds_nul(file.get());
  if (!binary) return printable_name(path) + ": " + std::strerror(errno);
  if (*binary)
    return printable_name(path) +
           ": a binary file, not lspci's text (a saved BIOS area goes to "
           "-f); " +
           dump_remedy;
  return std::nullopt;
}

}  // namespace

pci_reading read_live_functions(name_lookup names) {
  return read_functions(nullptr, names);
}

pci_reading read_dump_functions(const std::string& path, name_lookup names) {
  const std::string name = printable_name(path);
  if (std::optional<std::string> refused = refused_dump(path))
    return {{}, *refused};
  std::string dump_path = path;
  pci_reading reading = read_functions(dump_path.data(), names);
  if (!reading.error.empty()) return reading;  // worded with the name
  if (reading.functions.empty())
    return {{}, name + ": no PCI functions in it; " + dump_remedy};
  return reading;
}
