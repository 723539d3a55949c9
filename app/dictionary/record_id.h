#pragma once
// New record identifiers: a two-letter tag ("FR" outside service, "LI" wage rate, "FI" fixed
// costs, "TI" standard text, "AI" order, "AK" order position) followed by today's day number
// and the time of day in hundredths of a second, both as decimal digits, cut to 15 characters
// ("FR" 82345 4512345 -> "FR823454512345").
//
// Two stations may make an id in the same hundredth of a second, and a clock set back may hit
// an id made earlier: the id is checked against its file, and one already taken (or handed out
// before by this process) is followed by the next free one, the time part counted up by one
// hundredth at a time.
#include <string>
#include <string_view>

#include "platform/record.h"

namespace razazo {

// The length of every id field.
inline constexpr size_t kRecordIdLength = 15;

// The id of day `today` and time `clock` as it stands, without any check (tag + digits, cut).
std::string PlainRecordId(std::string_view tag, int32_t today, int64_t clock);

// A new id for a record of `layout` whose id field is `field` ("FRID" or "FRE:FRID"): the
// plain id of Today() and Clock(), or the next free one after it. The data file is opened
// through its FileManager when it is not open yet (it stays open until its users close it).
// When the file cannot be read the plain id is answered: the insert then reports the file.
// REQUIRES: the data files are set up (app/dictionary/data_files.h); `field` is a STRING field
// of `layout` and `tag` has two characters.
std::string NewRecordId(std::string_view tag, const RecordLayout& layout, std::string_view field);

// Whether a record of `layout` already has `id` in its id field `field`: a form checks the id it
// made when it opened again just before it adds the record, since another station may have
// made the same id meanwhile. False when the file cannot be read. Same REQUIRES as NewRecordId.
bool RecordIdTaken(const RecordLayout& layout, std::string_view field, const std::string& id);

}  // namespace razazo
