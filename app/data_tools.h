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

// Exit code of a check that found nothing wrong but could not look at a file another station
// was writing at the time.
inline constexpr int kCheckInUse = 4;

// Checks each of the nine files: ours, intact (database integrity, our layout, every key index
// present). One line per file on `out`, in German, also telling when an interrupted change was
// taken back; damaged or foreign files are named on `err`. A damaged .razazo.db (which holds no
// data) is named as such instead of every file. With `repair`, a file whose keys are damaged
// gets them rebuilt, a file with damaged pages is made anew from its records (if they read),
// and a damaged .razazo.db is made anew unless an interrupted change is pending; nothing else
// is written. When every file is sound, positions whose AKA:AUFID names no stored order are
// named on `err` (they are left as they are, also with `repair`). Returns 0 when every file
// present is sound (after repair) and no position is orphaned, 1 when one is not, kCheckInUse
// when none is bad but one was being written by another station.
int CheckDataFiles(bool repair, std::ostream& out, std::ostream& err);

// Writes the records of the file `label` ("lohn") as CSV, in record order or in the order of
// the key `key_label` ("LOH:Keylbez" or "Keylbez"). Returns 0, or 1 with a message on `err`.
int ExportDataFile(std::string_view label, std::string_view key_label, std::ostream& out,
                   std::ostream& err);

// Adds the records of `csv` to the file `label` in one transaction: every row or, on the first
// bad row (named by its line number and the reason on `err`), none. A missing data file is
// created. Texts must fit their fields and Windows-1252, decimals their digits: nothing is cut
// or replaced silently. The count of records added goes to `out`. Returns 0, or 1.
int ImportDataFile(std::string_view label, std::istream& csv, std::ostream& out, std::ostream& err);

}  // namespace razazo
