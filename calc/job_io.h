#pragma once
// Pricing jobs given as data rather than typed into a form: one job as a JSON object, or a
// price list of jobs as CSV rows. Fields are named as in the calculation record, without prefix
// ("EST", "DOMH"); fields left out are 0 or blank. Used by `razazo calc`.
//
// Outside input is refused, never guessed at: a value is stored only when the field holds it
// unchanged (a text in Windows-1252 within the field's size, a number within the field's range,
// a decimal field's number with no more decimals than the field has).
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/engine.h"
#include "platform/message_box.h"
#include "platform/record.h"

namespace razazo {

struct PricedJob {
  explicit PricedJob(RecordBuffer r) : record(std::move(r)) {}
  CalcVariant variant = CalcVariant::kStandalone;
  RecordBuffer record;
  CalcResult result;
  std::vector<MessageRequest> messages;  // in the order shown
};

// Prices one record with the engine, recording the hints instead of showing them.
PricedJob PriceJob(RecordBuffer record, CalcVariant variant);

// What pricing one job or a price list came to.
struct PricingOutcome {
  // False on bad or unreadable input: `error` is one German line and nothing was written.
  bool ok = false;
  std::string error;
  // Jobs whose priced record holds a number that is infinite or not a number (a zero resin
  // reference value divides by zero; the engine gives no hint for it). They are written all the
  // same; the count, and for the first kNotFiniteListed of them the line (0 for a JSON job) and
  // the fields ("FSTP, KSTP").
  struct NotFinite {
    int line = 0;
    std::string fields;
  };
  long not_finite_jobs = 0;
  std::vector<NotFinite> not_finite;
};
inline constexpr std::size_t kNotFiniteListed = 10;

// A JSON job is a small object; longer input is refused before it is parsed.
inline constexpr std::size_t kMaxJsonJobBytes = 1 << 20;
// A row of a price list longer than this is refused (a file without line ends is no list).
inline constexpr std::size_t kMaxCsvRowBytes = 1 << 20;

// Reads one JSON object from `in` (fields by name, optionally "variant": "kalk" or "akalk"),
// prices it and writes {"record": {...all fields...}, "messages": [{"title","text"}...],
// "stopped_at": "DOMH" | "ETK" | null} to `out`. Numbers are written exactly (the shortest text
// that reads back as the same double; 4-byte fields as the same float); infinity and not-a-
// number as the strings "inf", "-inf", "nan"; texts in UTF-8 without trailing blanks.
// Refused: anything but one object of fields with numbers, texts or null; a key given twice
// (also in another case); a number beyond the range of a double; input over kMaxJsonJobBytes.
PricingOutcome PriceJsonJob(std::istream& in, std::ostream& out);

// Reads a CSV price list and writes one row per job: variant, every field of the priced record,
// stopped_at and the hints shown. Input: a header of field names (optionally "variant"), then
// one job per line; quotes as usual; every row has exactly as many cells as the header.
// The separator is ';' when the first line holds one, else ','. Number cells, one rule each:
//   ','  a decimal point and no thousands separators: 1234.5, -0.25, 1.5e3
//   ';'  a decimal comma, '.' only between groups of three digits: 1.234,5, 1234,5, -0,25
// An empty number cell leaves the field at 0. Output uses the input's separator and, with ';',
// decimal commas. The input is read twice (a stream that cannot seek back is first copied to a
// temporary file), so memory stays flat in the number of rows and nothing is written when any
// row is bad. Writing stops early when `out` fails.
PricingOutcome PriceCsvJobs(std::istream& in, std::ostream& out);

// --- helpers for messages about outside input, shared with the other command-line readers ---

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsUtf8(std::string_view text);

// A piece of outside input for a one-line message: in quotes ("…" or '…'), cut after
// `max_chars` characters with "…", control characters as \n, \t or \xNN, bytes that are no
// UTF-8 as \xNN.
std::string ShortQuote(std::string_view text, std::size_t max_chars = 60, char quote = '"');

}  // namespace razazo
