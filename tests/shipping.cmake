# SPDX-License-Identifier: MIT
# The checks of what is shipped: the manual pages, and they and README
# against the binaries (label doc), and the Debian package (label package).  They
# need mandoc, lintian and dpkg-dev (scripts/install-deps.sh); the default
# workflow leaves them out and scripts/check.sh runs them after it.

add_test(NAME Doc.ManualPageLint
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/manpage_lint.sh
          ${PROJECT_SOURCE_DIR}/doc/quelbar.8)
add_test(NAME Doc.ReplayManualPageLint
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/manpage_lint.sh
          ${PROJECT_SOURCE_DIR}/doc/quelbar-replay.1)
add_test(NAME Doc.AgreesWithBinary
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/docs_agree.sh $<TARGET_FILE:quelbar>
          $<TARGET_FILE:quelbar-replay>
          ${CMAKE_CURRENT_SOURCE_DIR}/devmem_sandbox.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/devmem_image.sh
          ${quelbar_demo_table} ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_SOURCE_DIR}/doc/quelbar.8
          ${PROJECT_SOURCE_DIR}/doc/quelbar-replay.1)
set_tests_properties(Doc.ManualPageLint Doc.ReplayManualPageLint
  Doc.AgreesWithBinary
  PROPERTIES LABELS doc)
set_tests_properties(Doc.AgreesWithBinary PROPERTIES SKIP_RETURN_CODE 77)

set(quelbar_package_dir ${PROJECT_BINARY_DIR}/package)
set(quelbar_deb ${quelbar_package_dir}/${CPACK_PACKAGE_NAME}_${PROJECT_VERSION})
string(APPEND quelbar_deb _${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb)
add_test(NAME Package.Build
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package_build.sh ${CMAKE_CPACK_COMMAND}
          ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${quelbar_package_dir}
          ${quelbar_deb})
add_test(NAME Package.Contents
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package_contents.sh ${quelbar_deb}
          ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}/doc/changelog)
add_test(NAME Package.Install
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package_install.sh ${quelbar_deb}
          $<TARGET_FILE:quelbar> ${CMAKE_CURRENT_SOURCE_DIR}/devmem_sandbox.sh
          ${quelbar_demo_mem})
add_test(NAME Package.Lintian
  COMMAND lintian --fail-on error --display-info --pedantic ${quelbar_deb})
set_tests_properties(Package.Build PROPERTIES FIXTURES_SETUP quelbar_deb)
set_tests_properties(Package.Contents Package.Install Package.Lintian
  PROPERTIES FIXTURES_REQUIRED quelbar_deb)
set_tests_properties(Package.Build Package.Contents Package.Install
  Package.Lintian PROPERTIES LABELS package)
