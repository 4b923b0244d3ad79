// SPDX-License-Identifier: MIT
// What quelbar-links --help prints: the options, those that choose views
// and the columns of each view taken from the table of view choices.
#ifndef QUELBAR_LINKS_HELP_TEXT_H_
#define QUELBAR_LINKS_HELP_TEXT_H_

#include <string>

std::string help_text();

#endif  // QUELBAR_LINKS_HELP_TEXT_H_
