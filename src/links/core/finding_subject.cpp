// SPDX-License-Identifier: MIT
#include "finding_subject.h"

#include "finding_words.h"
#include "text_format.h"

// Builds the typed subject of a finding and turns it back into words. The about_ functions start
// from of_kind, which sets the kind and leaves the other fields empty, then fill what that kind
// uses. subject_words chooses the field to print by the same kind, so the two sides must agree on
// which field belongs to which kind.
const char* subject_kind_name(subject_kind kind) {
  switch (kind) {
    case subject_kind::table:
      return "table";
    case subject_kind::kernel:
      return "kernel";
    case subject_kind::function:
      return "function";
    case subject_kind::entry:
      return "entry";
    case subject_kind::slot:
      return "slot";
    case subject_kind::link:
      return "link";
    case subject_kind::pin:
      return "pin";
    case subject_kind::acpi_object:
      return "acpi-object";
  }
  // Reached only by a value outside the enum.
  return "?";
}

namespace {

finding_subject of_kind(subject_kind kind) {
  finding_subject subject;
  subject.kind = kind;
  return subject;
}

}  // namespace

finding_subject about_table() { return of_kind(subject_kind::table); }

finding_subject about_kernel() { return of_kind(subject_kind::kernel); }

finding_subject about_function(const pci_address& address) {
  finding_subject subject = of_kind(subject_kind::function);
  subject.device = format_address(address);
  return subject;
}

finding_subject about_entry(const table_entry& entry) {
  finding_subject subject = of_kind(subject_kind::entry);
  subject.entry = entry_location(entry);
  return subject;
}

finding_subject about_slot(unsigned slot) {
  finding_subject subject = of_kind(subject_kind::slot);
  subject.slot = slot;
  return subject;
}

finding_subject about_link(std::uint8_t link) {
  finding_subject subject = of_kind(subject_kind::link);
  subject.link = link;
  return subject;
}

finding_subject about_pin(const std::string& device, char pin) {
  finding_subject subject = of_kind(subject_kind::pin);
  subject.device = device;
  subject.pin = pin;
  return subject;
}

finding_subject about_acpi_object(const std::string& path) {
  finding_subject subject = of_kind(subject_kind::acpi_object);
  subject.object = path;
  return subject;
}

std::string subject_words(const finding_subject& subject) {
  switch (subject.kind) {
    case subject_kind::function:
      return subject.device;
    case subject_kind::entry:
      return "entry " + subject.entry;
    case subject_kind::slot:
      // A subject made without about_slot may hold no number; it then prints "slot 0" instead of
      // reading an empty optional.
      return "slot " + std::to_string(subject.slot.value_or(0));
    case subject_kind::link:
      // about_link takes a byte, so for its subjects the cast back from unsigned loses nothing.
      return link_name(static_cast<std::uint8_t>(subject.link.value_or(0)));
    case subject_kind::pin:
      return subject.device + " " + subject.pin.value_or('?');
    case subject_kind::acpi_object:
      return subject.object;
    case subject_kind::table:
    case subject_kind::kernel:
      break;
  }
  // The table and the kernel have no field of their own, so the name of the kind is the whole
  // text.
  return subject_kind_name(subject.kind);
}
