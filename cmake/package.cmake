# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in the build directory makes
# quelbar_<version>_<arch>.deb from the install rules.

set(QUELBAR_PACKAGE_CONTACT
    "quelbar maintainers <maintainers@users.noreply.c-seed-da26902e.example>"
    CACHE STRING "Maintainer of the Debian package, as Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelbar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUELBAR_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "show the PCI interrupt routing table of a PC BIOS")
# Lines as they will stand in the package's control file.
set(CPACK_PACKAGE_DESCRIPTION [[
quelbar shows how the PCI interrupt lines of an x86 PC are wired, as the
machine's system BIOS describes them. It maps the BIOS area (the 64 KiB
from physical address 0xF0000) read-only from /dev/mem, finds the PCI IRQ
Routing Table (the $PIR table), tests its checksum and prints every header
field and every connected interrupt pin with the IRQs it can be routed to.

It needs the right to read physical memory, and a firmware that provides
the table: most machines that boot through UEFI only have none.]])
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The build machine's architecture, as dpkg names it (cpack would find the
# same), known here so that the tests can name the package file.
find_program(DPKG dpkg)
if(DPKG)
  execute_process(COMMAND ${DPKG} --print-architecture
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

include(CPack)
