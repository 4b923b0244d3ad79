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

// The live machine's functions.
pci_reading read_live_functions();

// The functions of the dump at `path`.
pci_reading read_dump_functions(const std::string& path);

#endif  // QUELBAR_LINKS_PCI_SOURCE_H_
