// SPDX-License-Identifier: MIT
// What a finding is about, typed as the views type the same things, so
// that a script joins a finding to a view's rows by value: a function by
// its address (the functions view's DEVICE), an entry of the table by its
// bus:device (ENTRY), a slot by its number (SLOT), a line by its link
// value (LINK), a device's pin in ACPI's routing by its bus:device and
// letter (the ACPI view's DEVICE and PIN), an ACPI object by its path, or
// the table as a whole, or the running kernel.  The text a person reads
// ("link 0x60") is made from the same record.
#ifndef QUELBAR_LINKS_FINDING_SUBJECT_H_
#define QUELBAR_LINKS_FINDING_SUBJECT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "pci_function.h"
#include "routing_table.h"

enum class subject_kind {
  table,
  kernel,
  function,
  entry,
  slot,
  link,
  pin,
  acpi_object,
};

// "table", "kernel", "function", "entry", "slot", "link", "pin",
// "acpi-object": the ABOUT column's words.
const char* subject_kind_name(subject_kind kind);

struct finding_subject {
  subject_kind kind = subject_kind::table;
  // A function: its address, "0000:00:03.0"; a pin: its device as ACPI's
  // view names it, "00:03".  Empty otherwise.
  std::string device;
  std::string entry;             // an entry: its bus:device, "00:03"
  std::optional<unsigned> slot;  // a slot: its number
  std::optional<unsigned> link;  // a line: its link value
  std::optional<char> pin;       // a pin: 'A' to 'D'
  std::string object;            // an ACPI object: "\_SB.LNKA._PRS"
};

finding_subject about_table();
finding_subject about_kernel();
finding_subject about_function(const pci_address& address);
finding_subject about_entry(const table_entry& entry);
finding_subject about_slot(unsigned slot);
finding_subject about_link(std::uint8_t link);
finding_subject about_pin(const std::string& device, char pin);
finding_subject about_acpi_object(const std::string& path);

// The subject for a person, as the text views' WHERE shows it: "table",
// "kernel", "0000:00:03.0", "entry 00:03", "slot 3", "link 0x60",
// "00:03 A", or the object's path.
std::string subject_words(const finding_subject& subject);

#endif  // QUELBAR_LINKS_FINDING_SUBJECT_H_
