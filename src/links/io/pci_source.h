// SPDX-License-Identifier: MIT
// The machine's PCI functions through libpci: live, with its default
// access method, or from a dump as lspci -x, -xxx or -xxxx prints it.  The
// only file that includes pci/pci.h; it turns libpci's devices into plain
// records.
#ifndef QUELBAR_LINKS_PCI_SOURCE_H_
#define QUELBAR_LINKS_PCI_SOURCE_H_

#include <string>
#include <vector>

#include "pci_function.h"

// What reading the functions gave: the functions in address order, or a
// one-line reason they could not be read (libpci's own words where it
// gave them).
struct pci_reading {
  std::vector<pci_function> functions;
  std::string error;  // empty on success
};

// Whether each function's name is looked up in pci.ids.  libpci reads the
// whole file on the first lookup, which costs most of a run, so a run that
// shows no name asks for none.
enum class name_lookup { skip, look_up };

// The live machine's functions.
pci_reading read_live_functions(name_lookup names);

// The functions of the dump at `path`.
pci_reading read_dump_functions(const std::string& path, name_lookup names);

#endif  // QUELBAR_LINKS_PCI_SOURCE_H_
