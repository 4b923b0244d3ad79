# SPDX-License-Identifier: MIT
# The checks of what is shipped: the manual pages, and they and README
# against the binaries (quelbar-links' sessions included), and the bash
# completions (label doc).  They need mandoc and groff
# (scripts/install-deps.sh --test); the default workflow leaves them out and
# scripts/check.sh runs them after it.  The Debian package has its own
# check, scripts/package-check.sh, over what dpkg-buildpackage makes.

add_test(NAME Doc.ManualPageLint
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/manpage_lint.sh ${PROJECT_VERSION}
          ${PROJECT_SOURCE_DIR}/doc/quelbar.8
          ${PROJECT_SOURCE_DIR}/doc/quelbar-replay.1
          ${PROJECT_SOURCE_DIR}/doc/quelbar-links.1)
add_test(NAME Doc.AgreesWithBinary
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/docs_agree.sh $<TARGET_FILE:quelbar>
          $<TARGET_FILE:quelbar-replay>
          $<TARGET_FILE:quelbar-replay-for-install>
          $<TARGET_FILE:quelbar_refuse_user_namespaces>
          ${CMAKE_CURRENT_SOURCE_DIR}/devmem_sandbox.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/devmem_image.sh
          ${quelbar_demo_table} ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_SOURCE_DIR}/doc/quelbar.8
          ${PROJECT_SOURCE_DIR}/doc/quelbar-replay.1)
set_tests_properties(Doc.ManualPageLint Doc.AgreesWithBinary
                     PROPERTIES LABELS doc)
# The sessions of quelbar-links that README and quelbar-links(1) show, run
# over the emulated PCs of tests/data/links and compared with what they show.
if(QUELBAR_LINKS)
  add_test(NAME Doc.LinksSessions
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/links/docs_sessions.sh
            $<TARGET_FILE:quelbar-links> ${PROJECT_SOURCE_DIR}
            ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/doc/quelbar-links.1)
  # The bash completions, sourced and asked as bash asks them; the columns
  # they offer come from quelbar-links' --help.
  add_test(NAME Doc.BashCompletion
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/completion_test.sh
            ${PROJECT_SOURCE_DIR}/bash-completion $<TARGET_FILE:quelbar-links>)
  set_tests_properties(Doc.LinksSessions Doc.BashCompletion
                       PROPERTIES LABELS doc)
endif()
set_tests_properties(Doc.AgreesWithBinary PROPERTIES SKIP_RETURN_CODE 77)
