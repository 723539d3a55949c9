#pragma once
// New record identifiers: a two-letter tag ("AI" orders, "AK" order positions, ...) followed by
// the decimal digits of today's day number and of the time of day in hundredths of a second,
// cut to the 15 characters of the id fields. Two records made in the same hundredth, a clock
// set back or another station's record would give an id that is already taken: NextFreeId
// checks the file and counts the time part on until the id names no stored record and was not
// handed out before by this program.
#include <string>
#include <string_view>

#include "platform/record.h"

namespace razazo {

// The id fields' length.
inline constexpr size_t kRecordIdLength = 15;

// `tag` + day + clock, cut to 15 characters (Today() and Clock() of platform/datetime.h).
std::string MakeRecordId(std::string_view tag, int32_t day, int32_t clock);

// A fresh id for a new record of the data file of `layout` (the dictionary's file of that
// layout, on disk at the data file's name) whose id field is `field` ("AUFID"). `key` names a
// key whose first component is that field ("Keyaufid"); empty when the file has none, then the
// file is searched through a filtered view. Reads through a file handle of its own, so no
// record buffer of the program changes. Returns "" when the file cannot be read (another
// station writing it, damage): the caller must not store a record then. A missing file holds
// no ids.
// REQUIRES: the data files are set up (app/dictionary/data_files.h).
std::string NextFreeId(std::string_view tag, const RecordLayout& layout, std::string_view field,
                       std::string_view key = {});

}  // namespace razazo
