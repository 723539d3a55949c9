#pragma once
// The data tools of the command line, on the data files of the working directory: check (and
// repair the keys of) the nine files, export one file as CSV, import a CSV into one file.
//
// CSV form, for export and import alike: UTF-8, comma separated, RFC 4180 quoting, one header
// line with the field names (without prefix, in declaration order on export; any order and
// either spelling on import), numbers with "." and every digit needed to read them back
// exactly, dates as ISO dates (YYYY-MM-DD, empty for no date), times as HH:MM:SS.cc.
#include <iosfwd>
#include <string>
#include <string_view>

namespace razazo {

// Checks each of the nine files: ours, intact (database integrity, our layout, every key index
// present). One line per file on `out`; damaged or foreign files are named on `err`. With
// `repair`, a file whose only damage is its keys gets them rebuilt; nothing else is written.
// Returns 0 when every file present is sound (after repair), 1 otherwise.
int CheckDataFiles(bool repair, std::ostream& out, std::ostream& err);

// Writes the records of the file `label` ("lohn") as CSV, in record order or in the order of
// the key `key_label` ("LOH:Keylbez" or "Keylbez"). Returns 0, or 1 with a message on `err`.
int ExportDataFile(std::string_view label, std::string_view key_label, std::ostream& out,
                   std::ostream& err);

// Adds the records of `csv` to the file `label` in one transaction: every row or, on the first
// bad row (named by its line number and the reason on `err`), none. A missing data file is
// created. Texts must fit their fields and Windows-1252, decimals their digits: nothing is cut
// or replaced silently. The count of records added goes to `out`. Returns 0, or 1.
int ImportDataFile(std::string_view label, std::istream& csv, std::ostream& out,
                   std::ostream& err);

}  // namespace razazo
