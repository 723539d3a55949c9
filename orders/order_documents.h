#pragma once
// The documents of an order: the quote `PrintAKA` ("Angebot", layout brims035), the delivery
// note `PrintAKAlief` ("Lieferschein", brims036) and the invoice `PrintAKArech` ("Rechnung",
// brims037). One family: each prints the order in the global `auftrag` buffer as it stands (the
// order form's unsaved edits included) with one detail line per position of that order (`akalk`
// in `AKA:Keyauf` order); its page header (address block, date, number, column headings) and
// page footer (totals and texts) repeat on every page. They differ only in layout:
//  - the quote: `AUF:ADAT` and `AUF:ANNR`, prices, the net total (blank when it is 0);
//  - the delivery note: `AUF:LDAT` and `AUF:LIENR`, no prices, the receipt signatures;
//  - the invoice: `AUF:RDAT` and `AUF:RECNR`, the delivery date, the tax number `AUF:STEUNR`,
//    net, VAT and gross.
// A blank delivery-note or invoice number prints the order number, which the order form takes
// for them by default. Nothing is written to any file.
#include <string>
#include <string_view>
#include <vector>

#include "framework/window/procedure.h"
#include "platform/report.h"

namespace razazo {

enum class OrderDocument { kQuote, kDeliveryNote, kInvoice };

struct OrderDocumentDecl {
  OrderDocument document;
  std::string procedure;  // "PrintAKA"
  int layout;             // 35 -> "brimsel_qor$brims035"
  std::string title;      // "Angebot": the PDF's title
};

// The family: quote, delivery note, invoice.
const std::vector<OrderDocumentDecl>& OrderDocumentDecls();
// The member of that procedure name; nullptr for another name.
const OrderDocumentDecl* FindOrderDocument(std::string_view procedure);
// The member's report layout (built once): header, the band "detail" and footer.
const ReportLayout& OrderDocumentLayout(OrderDocument document);

// One procedure-table row per member: the progress window, then the preview ("Druck Vorschau",
// zoom 75 %) with printing and "Als PDF speichern …".
std::vector<ProcedureEntry> OrderDocumentProcedures();

// Runs a member without windows, straight into pages (for `razazo print --order` and tests),
// over the order in the `auftrag` buffer. The position buffer is left as it was.
// kNoPositions: the order has no positions (nothing printed, as the order form refuses it).
// REQUIRES: the data files are set up; runs on a runtime thread or the main context.
enum class OrderDocumentResult { kPrinted, kNoPositions, kFailed };
OrderDocumentResult RunOrderDocument(const OrderDocumentDecl& decl, ReportDocument& out);

// Reads the stored order `id` (`AUF:AUFID`, as the key compares it) into the `auftrag` buffer.
// kNotFound also for an id that no order can have (blank, too long, not Windows-1252).
// REQUIRES: as RunOrderDocument.
enum class OrderLoad { kLoaded, kNotFound, kFailed };
OrderLoad LoadStoredOrder(std::string_view id_utf8);

}  // namespace razazo
