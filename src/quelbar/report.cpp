// SPDX-License-Identifier: MIT
#include "report.h"

#include "router_chipsets.h"

namespace {

constexpr const char* outside_window = "outside the BIOS area";

// An IRQ (0 to 15) in decimal.  Character by character: a report has a few
// hundred of them, and a formatted print each is most of its cost.
void print_irq_number(int irq, std::FILE* out) {
  constexpr int ten = 10;
  if (irq >= ten) std::fputc('1', out);
  std::fputc('0' + irq % ten, out);
}

// Bits 2-0 of a device/function byte: the function number.
constexpr unsigned devfn_function_mask = 7U;

void print_header_block(const pir_header& table, bios_window window,
                        std::FILE* out) {
  unsigned long address = bios_window_base + table.window_offset(window);
  std::fprintf(out, "PCI Interrupt Routing Table at 0x%08lX\r\n", address);
  std::fputs("-----------------------------------------\r\n", out);
  auto sig = table.signature();
  std::fprintf(out, "0x%02x: Signature:          %c%c%c%c\r\n",
               pir_header_layout::signature, sig[0], sig[1], sig[2], sig[3]);
  std::fprintf(out, "0x%02x: Version:            %u.%u\r\n",
               pir_header_layout::version_minor, table.version_major(),
               table.version_minor());
  std::fprintf(out, "0x%02x: Size:               %u bytes (%zu entries)\r\n",
               pir_header_layout::table_size, table.table_size(),
               table.entry_count());
  std::fprintf(out, "0x%02x: Device:             %u:%u:%u\r\n",
               pir_header_layout::router_bus, table.router_bus(),
               static_cast<unsigned>(table.router_devfn()) >> 3U,
               table.router_devfn() & devfn_function_mask);
  std::fprintf(
      out, "0x%02x: PCI Exclusive IRQs: ", pir_header_layout::exclusive_irqs);
  pci_print_irqmask(table.exclusive_irqs(), out);
  std::fprintf(out, "\r\n0x%02x: Compatible with:    0x%08X %s\r\n",
               pir_header_layout::compatible_router, table.compatible_router(),
               lookup_southbridge(table.compatible_router()));
}

void print_trailing_fields(const pir_header& table, std::FILE* out) {
  std::fprintf(
      out, "0x%02x: Miniport Data:      ", pir_header_layout::miniport_data);
  if (auto miniport = table.miniport_data())
    std::fprintf(out, "0x%08X\r\n", *miniport);
  else
    std::fprintf(out, "%s\r\n", outside_window);
  std::fprintf(out,
               "0x%02x: Checksum:           ", pir_header_layout::checksum);
  if (auto checksum = table.checksum())
    std::fprintf(out, "0x%02X\r\n\r\n", *checksum);
  else
    std::fprintf(out, "%s\r\n\r\n", outside_window);
}

void print_entry(std::size_t index, const pir_entry& entry, std::FILE* out) {
  print_irq_line(index, entry, 'A', entry.link_a(), entry.irq_bitmap_a(), out);
  print_irq_line(index, entry, 'B', entry.link_b(), entry.irq_bitmap_b(), out);
  print_irq_line(index, entry, 'C', entry.link_c(), entry.irq_bitmap_c(), out);
  print_irq_line(index, entry, 'D', entry.link_d(), entry.irq_bitmap_d(), out);
}

}  // namespace

void warn_if_damaged(const pir_header& table, std::FILE* err) {
  switch (table_damage(table)) {
    case pir_damage::none:
      break;
    case pir_damage::past_window_end:
      std::fputs("WARNING: PIR table runs past the end of the BIOS area.\n",
                 err);
      break;
    case pir_damage::bad_checksum:
      std::fputs("WARNING: PIR table checksum is invalid.\n", err);
      break;
  }
}

void dump_pir_table(const pir_header& table, bios_window window,
                    std::FILE* out) {
  print_header_block(table, window, out);
  print_trailing_fields(table, out);
  std::fputs("Entry  Location  Bus Device Pin  Link  IRQs\n", out);
  for (std::size_t index = 0; index < table.entries_in_window(); ++index)
    print_entry(index, table.entry(index), out);
}

// The parameters' order is the interface's; link and bitmap differ in width.
void print_irq_line(std::size_t index, const pir_entry& entry, char pin,
                    std::uint8_t link,  // NOLINT(*-easily-swappable-parameters)
                    std::uint16_t irq_bitmap, std::FILE* out) {
  if (link == 0) return;
  std::fprintf(out, "%3zu    ", index);
  if (entry.slot() != 0)
    std::fprintf(out, "slot %-3d ", entry.slot());
  else
    std::fputs("embedded ", out);
  std::fprintf(out, " %3d  %3d    %c   0x%02x  ", entry.bus(),
               entry.devfn() >> 3, pin, link);
  pci_print_irqmask(irq_bitmap, out);
  std::fputc('\n', out);
}

void pci_print_irqmask(std::uint16_t irq_bitmap, std::FILE* out) {
  if (irq_bitmap == 0) {
    std::fputs("none", out);
    return;
  }
  bool first = true;
  for (int irq = 0; irq < 16; ++irq) {
    if ((irq_bitmap & (1U << irq)) == 0) continue;
    if (!first) std::fputc(' ', out);
    print_irq_number(irq, out);
    first = false;
  }
}

const char* lookup_southbridge(std::uint32_t compatible_router) {
  const router_chipset* chipset = find_compatible_router(compatible_router);
  bool named = chipset != nullptr && chipset->named_by_report;
  return named ? chipset->name : "unknown chipset";
}
