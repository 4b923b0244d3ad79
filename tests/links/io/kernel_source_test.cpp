// SPDX-License-Identifier: MIT
#include "kernel_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string text_of(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The live reader over this machine: whatever it runs, the chips are
// those of the whole of /proc/interrupts, and ACPI routes only where its
// tables are.
TEST(KernelSource, ReadsThisMachine) {
  kernel_routing routing = read_live_kernel();
  EXPECT_TRUE(routing.live);
  EXPECT_EQ(routing.irq_chips,
            parse_interrupt_chips(text_of("/proc/interrupts")));
  EXPECT_EQ(routing.cmdline, text_of("/proc/cmdline"));
  EXPECT_TRUE(routing.acpi_tables || !routing.acpi_routes);
}

// The files of a bug report: the same parsers over them; a file that
// cannot be read is an error that names it.
TEST(KernelSource, ReadsTheFilesNamed) {
  const std::string data = QUELBAR_LINKS_DATA;
  kernel_reading reading =
      read_kernel_files({.dmesg = data + "/pc-mptable/dmesg.txt",
                         .interrupts = data + "/pc-mptable/interrupts.txt",
                         .cmdline = data + "/pc-mptable/cmdline.txt"});
  EXPECT_EQ(reading.error, "");
  EXPECT_FALSE(reading.routing.live);
  EXPECT_FALSE(reading.routing.acpi_routes);
  EXPECT_EQ(routing_model(reading.routing), interrupt_model::mp_apic);
  ASSERT_TRUE(reading.routing.log);
  EXPECT_EQ(reading.routing.log->nobody_cared, std::set<unsigned>{11});
  reading = read_kernel_files({.dmesg = data + "/no-such-file"});
  EXPECT_NE(reading.error.find("no-such-file: No such file"), std::string::npos)
      << reading.error;
}

}  // namespace
