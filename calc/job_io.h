#pragma once
// Pricing jobs given as data rather than typed into a form: one job as a JSON object, or a
// price list of jobs as CSV rows. Fields are named as in the calculation record, without prefix
// ("EST", "DOMH"); fields left out are 0 or blank. Used by `razazo calc`.
#include <iosfwd>
#include <string>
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

// Reads one JSON object from `in` (fields by name, optionally "variant": "kalk" or "akalk"),
// prices it and writes {"record": {...all fields...}, "messages": [{"title","text"}...],
// "stopped_at": "DOMH" | "ETK" | null} to `out`. Numbers are written exactly (the shortest text
// that reads back as the same double; 4-byte fields as the same float); infinity and not-a-
// number as the strings "inf", "-inf", "nan"; texts in UTF-8 without trailing blanks.
// Returns true; on bad input returns false with a one-line German message in *error and
// writes nothing.
bool PriceJsonJob(std::istream& in, std::ostream& out, std::string* error);

// Reads a CSV price list (a header of field names, optionally "variant"; ',' or ';' between
// cells, quotes as usual; with ';' numbers may carry a decimal comma) and writes one row per
// job: variant, every field of the priced record, stopped_at and the hints shown. Output uses
// the input's separator and, with ';', decimal commas. Nothing is written when any row is bad.
bool PriceCsvJobs(std::istream& in, std::ostream& out, std::string* error);

}  // namespace razazo
