// SPDX-License-Identifier: MIT
// What the helper table's method prints through Debug, read back: one
// record a line, each a string that begins with the run's secret, so that
// nothing the firmware prints can pass for one.  For each query it asks
// (numbered from 0 in the plan's order):
//
//   SECRET K i              the query starts; the firmware's code runs
//                           after it, and may print anything
//   SECRET K p COUNT        a _PRT package of COUNT entries; acpiexec's
//                           print of the package follows, in lines of a
//                           fixed shape: "Package (Contains 0x80
//                           Elements):", then for each entry "(NN)
//                           Package (Contains 0x04 Elements):" and "(00)
//                           0x..." to "(03) 0x...", the source either an
//                           integer or "Reference [Named Object] Node
//                           0x... [NAME] Device"; a string or anything
//                           else there breaks the shape.  Each entry is
//                           read as a record 'e' of its own
//   SECRET K n VALUE        an integer (_STA, _ADR, _BBN, _SEG)
//   SECRET K b 0x89,0x0E,...          a buffer (_PRS)
//   SECRET K t TYPE         a value of another type (ObjectType's number)
//   SECRET K d COUNT        the query's end: COUNT tagged records since
//                           its start
//   SECRET z COUNT          the method's end: COUNT tagged records in all
//
// Between a query's first record after `i` and its `d`, and between `d`
// and the next `i`, only the helper's code runs: any other line there, or
// an entry's lines of another shape, makes that answer unreadable.
#ifndef QUELBAR_LINKS_HELPER_RECORDS_H_
#define QUELBAR_LINKS_HELPER_RECORDS_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct helper_record {
  char kind = 0;  // 'p', 'e', 'n', 'b', 't'
  // The words after the kind; for 'e' the four elements' values, the
  // source "ref" where it is a reference to a device.
  std::vector<std::string> values;
  std::string node;  // for an 'e' with "ref": the device's node address
  bool operator==(const helper_record&) const = default;
};

struct helper_run {
  // The records of each query answered whole, by its number.
  std::map<std::size_t, std::vector<helper_record>> answered;
  // The query the method stopped in, and why; none where it did not.
  std::optional<std::size_t> stopped;
  std::string why;
  bool finished = false;  // the end marker came, with the right count
  std::string trouble;    // the run as a whole cannot be believed
};

// The records in `text`, the output of a session that ran the helper's
// method from query `first` on, with `secret`.
helper_run read_helper_run(std::string_view text, std::string_view secret,
                           std::size_t first);

#endif  // QUELBAR_LINKS_HELPER_RECORDS_H_
