#pragma once
// The thirteen list reports: each prints a whole data file as a plain list, one detail line per
// record, in the order of one key, through the report manager and the print preview. They are
// one family built from a table (file, key, progress field, printed fields); each member's
// report layout is built from its row and named after its layout number ("brims010").
// `PrintAUF:Keyaufid` prints each order followed by its own positions from `akalk`.
#include <string>
#include <string_view>
#include <vector>

#include "framework/window/procedure.h"
#include "platform/record.h"
#include "platform/report.h"

namespace razazo {

struct ListReportDecl {
  std::string procedure;            // "PrintLOH:Keyloid"
  int layout;                       // 10 -> "brimsel_qor$brims010"
  const RecordLayout& (*file)();    // LohnLayout
  std::string key;                  // "LOH:Keyloid"
  std::string progress;             // "LOH:LOID": the field the progress is measured on
  std::vector<std::string> fields;  // printed, in column order
  bool positions = false;           // each order followed by its positions (AKA:ETBEZ ...)
};

// The family, in menu order.
const std::vector<ListReportDecl>& ListReportDecls();
const ListReportDecl* FindListReport(std::string_view procedure);
// The member's report layout (built once). The header holds the title ("Print the lohn File by
// LOH:Keyloid"), a rule and the column headings; the detail the fields in their pictures; the
// footer "Page <<<#".
const ReportLayout& ListReportLayout(const ListReportDecl& decl);
// The column heading of a field: its name in lower case with a blank around each run of digits
// ("KUND1" -> "kund 1", "LEA1T" -> "lea 1 t").
std::string ColumnHeading(std::string_view field_name);
// The picture a field prints in, from its type ("s50", "N9.`2", "n-14.`4", "d17").
std::string FieldPicture(const Field& field);

// One procedure-table row per member.
std::vector<ProcedureEntry> ListReportProcedures();

// Runs a member without windows, straight into pages (for `razazo print`). REQUIRES: the data
// files are set up; runs on a runtime thread or the main context.
enum class ListReportResult { kPrinted, kEmpty, kFailed };
ListReportResult RunListReport(const ListReportDecl& decl, ReportDocument& out);

}  // namespace razazo
