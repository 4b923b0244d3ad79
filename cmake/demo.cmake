# SPDX-License-Identifier: MIT
# `cmake --build --preset default --target demo` runs the built binary,
# unmodified, over a sample BIOS area: a routing table kept in tests/data,
# laid into an otherwise empty 1 MiB memory image, which quelbar-replay
# makes the binary's /dev/mem in a user namespace (so any user can run it).
# It prints exactly what the binary prints.

set(QUELBAR_DEMO_TABLE "seabios-pc" CACHE STRING
    "Routing table in tests/data (NAME.pir and NAME.offset) that the demo shows")

set(quelbar_demo_table ${PROJECT_SOURCE_DIR}/tests/data/${QUELBAR_DEMO_TABLE})
if(NOT EXISTS ${quelbar_demo_table}.pir OR
   NOT EXISTS ${quelbar_demo_table}.offset)
  message(FATAL_ERROR "QUELBAR_DEMO_TABLE: no ${QUELBAR_DEMO_TABLE}.pir and "
                      ".offset in tests/data")
endif()

# Made with the default build, so that running the demo (perhaps as root)
# writes nothing into the build tree.
set(quelbar_demo_mem ${PROJECT_BINARY_DIR}/demo/mem)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/demo)
add_custom_command(OUTPUT ${quelbar_demo_mem}
  COMMAND sh -c "\"$1\" \"$2\" \"$(cat \"$3\")\" \"$4\"" devmem_image
          ${PROJECT_SOURCE_DIR}/tests/devmem_image.sh
          ${quelbar_demo_table}.pir ${quelbar_demo_table}.offset
          ${quelbar_demo_mem}
  DEPENDS ${PROJECT_SOURCE_DIR}/tests/devmem_image.sh
          ${quelbar_demo_table}.pir ${quelbar_demo_table}.offset
  VERBATIM)
add_custom_target(quelbar_demo_mem ALL DEPENDS ${quelbar_demo_mem})

add_custom_target(demo
  COMMAND $<TARGET_FILE:quelbar-replay> ${quelbar_demo_mem}
  COMMENT "quelbar over the sample table ${QUELBAR_DEMO_TABLE} (tests/data)"
  USES_TERMINAL VERBATIM)
add_dependencies(demo quelbar quelbar-replay quelbar_demo_mem)
