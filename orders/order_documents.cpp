/*
 * Builds the three printed order documents (quote, delivery note, invoice) as report layouts in
 * code and prints them over the positions of the order now in the order buffer. OrderDocumentDecls
 * lists the documents. OrderDocumentLayout builds each layout once and looks it up by the
 * document's enum value. OrderDocumentProcedures turns each declaration into a procedure-table
 * entry that runs OrderDocumentReport with a progress window and a preview, while RunOrderDocument
 * prints the same layout into a ReportDocument without windows. Both paths use DocumentRun, which
 * reads positions along AKA:Keyauf in the order's range and prints the "detail" band for each one;
 * both save the position buffer first and restore it afterwards.
 */
#include "orders/order_documents.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "app/dictionary/data_files.h"
#include "framework/report/print_preview.h"
#include "framework/report/report_manager.h"
#include "framework/settings/global_ini.h"
#include "platform/encoding.h"
#include "platform/view.h"

namespace razazo {
namespace {

// Geometry in layout units (tenths of a millimetre). The top 30 mm stay free for a letterhead;
// the address sits where a window envelope shows it.
constexpr int kMarginLeft = 200;
constexpr int kMarginRight = 150;
// The printable width: every full-width text, rule and column set below is sized to end at it.
constexpr int kWidth = kA4Width - kMarginLeft - kMarginRight;  // 1750
constexpr int kAddressTop = 300;
constexpr int kLine = 45;           // 10-point lines
constexpr int kDetailLine = 42;     // 9-point position lines
constexpr int kRightColumn = 1200;  // date, number and tax number beside the address
constexpr int kRightLabel = 250;
constexpr int kNumberTop = 560;
constexpr int kIntroTop = 640;
constexpr int kHeadingsTop = 800;
// The header's lowest item is the rule under the column headings at 800 + 85 = 885, so the header
// ends 20 units below it.
constexpr int kHeaderHeight = 905;
// The width of " EUR" in the 10-point font: amounts with "EUR" beside them end there, so their
// digits stand under those of an amount whose picture ends in " EUR".
constexpr int kEurWidth = 84;

const ReportFont kText{"Arial", 10, false};
const ReportFont kBold{"Arial", 10, true};
const ReportFont kNumberFont{"Arial", 11, true};
const ReportFont kHeading{"Arial", 9, true};
const ReportFont kSmall{"Arial", 8, false};

// The positions' columns: with prices (quote, invoice) and without (delivery note).
struct Columns {
  Rect etbez, domh, etl, etb, etk, est, kstp, kgesp;
};
// The eight columns run from 0 to 1540 + 210 = 1750 = kWidth, so the total column ends at the
// right margin.
constexpr Columns kPriced = {{0, 0, 360, kDetailLine},    {370, 0, 150, kDetailLine},
                             {530, 0, 190, kDetailLine},  {730, 0, 190, kDetailLine},
                             {930, 0, 190, kDetailLine},  {1130, 0, 190, kDetailLine},
                             {1330, 0, 200, kDetailLine}, {1540, 0, 210, kDetailLine}};
// The last used column ends at 1450 + 300 = 1750. The two empty rects are never placed, because
// Detail adds KSTP and KGESP only when `priced` is true.
constexpr Columns kUnpriced = {{0, 0, 400, kDetailLine},
                               {420, 0, 150, kDetailLine},
                               {650, 0, 220, kDetailLine},
                               {890, 0, 220, kDetailLine},
                               {1130, 0, 220, kDetailLine},
                               {1450, 0, 300, kDetailLine},
                               {},
                               {}};

// Most items are one 10-point line high, so the height defaults to kLine.
Rect At(int x, int y, int w, int h = kLine) { return {x, y, w, h}; }

void Add(ReportBandDecl& band, ReportItemDecl item) { band.items.push_back(std::move(item)); }

// KUND1 with the date beside it, KUND2, STR, PLZ and ORT; `between` (the invoice's tax number)
// goes beside KUND2.
void AddressBlock(ReportBandDecl& h, const char* date_use,
                  const std::vector<ReportItemDecl>& between = {}) {
  // The lines fall at 300 (KUND1), 345 (KUND2) and 390 (STR), then 390 + 45 + 15 = 450 for
  // postcode and town. The `between` items carry their own positions.
  int y = kAddressTop;
  Add(h, ReportField("AUF:KUND1", "s50").At(At(0, y, 1100)));
  Add(h, ReportText("Datum:").At(At(kRightColumn, y, kRightLabel)));
  Add(h, ReportField(date_use, "d17").At(At(kRightColumn + kRightLabel, y, 300)));
  for (const ReportItemDecl& item : between) Add(h, item);
  Add(h, ReportField("AUF:KUND2", "s50").At(At(0, y += kLine, 1100)));
  Add(h, ReportField("AUF:STR", "s50").At(At(0, y += kLine, 1100)));
  // Leaves 15 extra units between the street and the postcode line.
  y += kLine + 15;
  Add(h, ReportField("AUF:PLZ", "s7").At(At(0, y, 140)));
  Add(h, ReportField("AUF:ORT", "s50").At(At(140, y, 960)));
}

void NumberLine(ReportBandDecl& h, const char* label, const char* use) {
  // The 11-point number line is 50 units high: a 420-wide label with the number to its right.
  Add(h, ReportText(label).At(At(0, kNumberTop, 420, 50)).Font(kNumberFont));
  Add(h, ReportField(use, "s20").At(At(420, kNumberTop, 700, 50)).Font(kNumberFont));
}

ReportItemDecl Heading(std::string text, Rect at, ReportAlign align = ReportAlign::kRight) {
  return ReportText(std::move(text)).At(at).Font(kHeading).Align(align);
}

// The dimensions' heading spans the three columns of length, width and diameter.
Rect Span(const Columns& c, int y) { return At(c.etl.x, y, c.etk.x + c.etk.width - c.etl.x, 40); }

void PricedHeadings(ReportBandDecl& h) {
  const Columns& c = kPriced;
  const int y1 = kHeadingsTop, y2 = kHeadingsTop + 40;
  // A heading keeps its column's x and width on a 40-unit row, so headings line up with the detail
  // fields below.
  auto col = [](const Rect& r, int y) { return At(r.x, y, r.width, 40); };
  Add(h, Heading("Bezeichnung", col(c.etbez, y1), ReportAlign::kLeft));
  Add(h, Heading("Domhöhe", col(c.domh, y1)));
  Add(h, Heading("in mm", col(c.domh, y2)));
  // For the priced columns the span runs from 530 to 930 + 190 = 1120, a width of 590.
  Add(h, Heading("Länge / Breite / Durchmesser", Span(c, y1), ReportAlign::kCenter));
  Add(h, Heading(" in cm", Span(c, y2), ReportAlign::kCenter));
  Add(h, Heading("Anzahl", col(c.est, y1)));
  Add(h, Heading("Stück", col(c.kstp, y1)));
  Add(h, Heading("in EUR", col(c.kstp, y2)));
  Add(h, Heading("Gesamt ", col(c.kgesp, y1)));
  Add(h, Heading("in EUR", col(c.kgesp, y2)));
  // The rule lies at 885, just under the second heading row (840 to 880).
  Add(h, ReportRule().At({0, kHeadingsTop + 85, kWidth, 0}));
}

void UnpricedHeadings(ReportBandDecl& h) {
  const Columns& c = kUnpriced;
  const int y1 = kHeadingsTop, y2 = kHeadingsTop + 40;
  auto col = [](const Rect& r, int y) { return At(r.x, y, r.width, 40); };
  // Here the span runs from 650 to 1130 + 220 = 1350, a width of 700, over three wider columns.
  Add(h, Heading(" in cm", Span(c, y2), ReportAlign::kCenter));
  Add(h, Heading("Bezeichnung", col(c.etbez, y1), ReportAlign::kLeft));
  Add(h, Heading("Domhöhe", col(c.domh, y1)));
  Add(h, Heading("in mm", col(c.domh, y2)));
  Add(h, Heading("Länge  x   Breite   oder   Durchmesser", Span(c, y1), ReportAlign::kCenter));
  Add(h, Heading("Anzahl", col(c.est, y1)));
  Add(h, ReportRule().At({0, kHeadingsTop + 85, kWidth, 0}));
}

// DocumentRun finds this band by its name "detail", so the name and the lookup must change
// together.
ReportBandDecl Detail(const Columns& c, bool priced) {
  ReportBandDecl d;
  d.name = "detail";
  d.height = kDetailLine;
  Add(d, ReportField("AKA:ETBEZ", "s20").At(c.etbez));
  Add(d, ReportField("AKA:DOMH", "n4.`1").At(c.domh));
  Add(d, ReportField("AKA:ETL", "n10.`2").At(c.etl));
  Add(d, ReportField("AKA:ETB", "n10.`2").At(c.etb));
  Add(d, ReportField("AKA:ETK", "n10.`2").At(c.etk));
  Add(d, ReportField("AKA:EST", "n10.").At(c.est));
  if (priced) {
    Add(d, ReportField("AKA:KSTP", "n10.`3").At(c.kstp));
    Add(d, ReportField("AKA:KGESP", "n12.`2").At(c.kgesp));
  }
  return d;
}

// Three text lines of 80 characters from `first` down.
int TextLines(ReportBandDecl& band, const char* prefix, int from, int y) {
  // Each line is 40 units high. The return value is the y after the third line (e.g. 150 becomes
  // 270), so callers can stack blocks.
  for (int i = 0; i < 3; ++i, y += 40)
    Add(band, ReportField(std::string(prefix) + std::to_string(from + i), "s80")
                  .At(At(0, y, kWidth, 40)));
  return y;
}

void PageNumber(ReportBandDecl& footer) {
  // Placed 40 units above the footer's bottom, so callers must set footer.height before they call
  // this.
  Add(footer, ReportPageNumber("pSeite <<<#p")
                  .At(At(kWidth - 300, footer.height - 40, 300, 35))
                  .Align(ReportAlign::kRight)
                  .Font(kSmall));
}

ReportLayout Skeleton(const OrderDocumentDecl& decl) {
  ReportLayout l;
  char number[8];
  // The layout number gets three digits, so 35 gives "035" and the name "brimsel_qor$brims035".
  std::snprintf(number, sizeof number, "%03d", decl.layout);
  l.name = std::string("brimsel_qor$brims") + number;
  l.title = decl.title;
  l.margin_left = kMarginLeft;
  l.margin_right = kMarginRight;
  l.font = kText;
  l.header.name = "header";
  l.header.height = kHeaderHeight;
  l.footer.name = "footer";
  return l;
}

ReportLayout BuildQuote(const OrderDocumentDecl& decl) {
  ReportLayout l = Skeleton(decl);
  ReportBandDecl& h = l.header;
  AddressBlock(h, "AUF:ADAT");
  NumberLine(h, "Angebot-Nr.:", "AUF:ANNR");
  TextLines(h, "AUF:ETXT", 1, kIntroTop);
  PricedHeadings(h);
  l.bands.push_back(Detail(kPriced, true));

  ReportBandDecl& f = l.footer;
  // The footer stacks downward. ZTXT starts at 150 and ends at 270, UTXT starts at 290 and ends at
  // 410, UTXT4 sits at 440 and UTXT6 at 485. That gives a height of 410 + 30 + 90 + 45 = 575.
  Add(f, ReportRule().At({0, 0, kWidth, 0}).Pen(4));
  Add(f, ReportText("Gesamtpreis des Angebotes:").At(At(900, 15, 500)).Font(kBold));
  Add(f, ReportField("AUF:GEPR", "N11.`2~ EUR~B").At(At(1350, 15, 400)).Font(kBold));
  Add(f, ReportRule().At({900, 65, kWidth - 900, 0}));
  Add(f, ReportText("die Preise verstehen sich zzgl. der gesetzlich geltenden MwSt.")
             .At(At(0, 85, kWidth)));
  int y = TextLines(f, "AUF:ZTXT", 1, 150);
  y = TextLines(f, "AUF:UTXT", 1, y + 20);
  Add(f, ReportField("AUF:UTXT4", "s40").At(At(0, y + 30, 900)));
  Add(f, ReportField("AUF:UTXT6", "s40").At(At(0, y + 30 + kLine, 900)));
  f.height = y + 30 + 2 * kLine + 45;
  PageNumber(f);
  return l;
}

ReportLayout BuildDeliveryNote(const OrderDocumentDecl& decl) {
  ReportLayout l = Skeleton(decl);
  ReportBandDecl& h = l.header;
  AddressBlock(h, "AUF:LDAT");
  NumberLine(h, "Lieferschein-Nr.:", "AUF:LIENR");
  Add(h, ReportText("Folgende Positionen wurden übergeben:").At(At(0, kIntroTop, kWidth)));
  UnpricedHeadings(h);
  l.bands.push_back(Detail(kUnpriced, false));

  ReportBandDecl& f = l.footer;
  Add(f, ReportRule().At({0, 0, kWidth, 0}).Pen(4));
  // The sign area follows the UTXT lines. Lines from 20 end at 140, so the labels sit at 200, the
  // signature rules at 330, and the footer is 430 high.
  int y = TextLines(f, "AUF:UTXT", 1, 20);
  const int sign = y + 60, line = sign + 130;
  Add(f, ReportText("Lieferung übernommen:").At(At(0, sign, 700)));
  Add(f, ReportText("Lieferung übergeben:").At(At(1050, sign, 700)));
  Add(f, ReportRule().At({0, line, 700, 0}));
  Add(f, ReportRule().At({1050, line, 700, 0}));
  Add(f, ReportText("Unterschrift / Datum").At(At(0, line + 10, 700, 35)).Font(kSmall));
  Add(f, ReportText("Unterschrift / Datum").At(At(1050, line + 10, 700, 35)).Font(kSmall));
  f.height = line + 100;
  PageNumber(f);
  return l;
}

ReportLayout BuildInvoice(const OrderDocumentDecl& decl) {
  ReportLayout l = Skeleton(decl);
  ReportBandDecl& h = l.header;
  // 345, the KUND2 line, so the tax number stands beside the second address line.
  const int tax = kAddressTop + kLine;
  AddressBlock(h, "AUF:RDAT",
               {ReportText("Steuer-Nr.:").At(At(kRightColumn, tax, kRightLabel)),
                ReportField("AUF:STEUNR", "s20").At(At(kRightColumn + kRightLabel, tax, 300))});
  NumberLine(h, "Rechnungsnr.:", "AUF:RECNR");
  Add(h,
      ReportText("gem. Auftragserteilung und erfolgter Lieferung vom:").At(At(0, kIntroTop, 900)));
  Add(h, ReportField("AUF:LDAT", "d17").At(At(900, kIntroTop, 300)));
  Add(h, ReportText("kommen folgende Positionen zur Berechnung:")
             .At(At(0, kIntroTop + kLine, kWidth)));
  PricedHeadings(h);
  l.bands.push_back(Detail(kPriced, true));

  ReportBandDecl& f = l.footer;
  // amount_w is 1750 − 1300 − 84 = 366. The VAT and gross amounts stop one " EUR" width short of
  // the edge, and the separate "EUR" text, right-aligned over the full 450, fills that gap.
  const int label = 900, amount = 1300, amount_w = kWidth - amount - kEurWidth;
  Add(f, ReportRule().At({0, 0, kWidth, 0}).Pen(4));
  Add(f, ReportText("Rechnungsbetrag:").At(At(label, 15, 400)));
  Add(f, ReportField("AUF:GEPR", "N14.`2~ EUR~B").At(At(amount, 15, kWidth - amount)));
  // The rate stands in the blanks of its label.
  Add(f, ReportText("zzgl:         % MwSt.:").At(At(label, 60, 400)));
  // Set at x 975 so the two-digit rate falls into the blank run of the label above.
  Add(f, ReportField("AUF:MWST", "n2").At(At(label + 75, 60, 60)));
  Add(f, ReportField("AUF:GEMWST", "n10.`2").At(At(amount, 60, amount_w)));
  Add(f, ReportText("EUR").At(At(amount, 60, kWidth - amount)).Align(ReportAlign::kRight));
  Add(f, ReportRule().At({label, 110, kWidth - label, 0}));
  Add(f, ReportText("Rechnungsendbetrag:").At(At(label, 120, 400)).Font(kBold));
  Add(f, ReportField("AUF:GEBRUTTO", "n10.`2").At(At(amount, 120, amount_w)).Font(kBold));
  Add(f, ReportText("EUR")
             .At(At(amount, 120, kWidth - amount))
             .Align(ReportAlign::kRight)
             .Font(kBold));
  // Two rules 6 units apart underline the final amount twice.
  Add(f, ReportRule().At({label, 170, kWidth - label, 0}));
  Add(f, ReportRule().At({label, 176, kWidth - label, 0}));
  // ZTXT starts at 200 and ends at 320, UTXT starts at 340 and ends at 460, so the footer is 520
  // high.
  int y = TextLines(f, "AUF:ZTXT", 1, 200);
  y = TextLines(f, "AUF:UTXT", 1, y + 20);
  f.height = y + 60;
  PageNumber(f);
  return l;
}

// The delivery-note and invoice numbers default to the order number: one that was never set
// (an order that did not pass through that status on the form) prints the order number.
UseVar NumberOr(const char* field) {
  // The getter reads the live order buffer on every use. A blank or empty field has no non-blank
  // character and falls back to ANNR. The setter takes no value and returns false.
  return UseVar{[field] {
                  RecordBuffer& o = AuftragRecord();
                  Value v = o.Get(field);
                  if (v.AsText().find_first_not_of(' ') == std::string::npos) return o.Get("ANNR");
                  return v;
                },
                [](const Value&) { return false; }};
}

void BindNumbers(ReportWriter& writer, OrderDocument document) {
  // Only these two numbers get the fallback; the quote prints ANNR as it is.
  if (document == OrderDocument::kDeliveryNote) writer.Bind("AUF:LIENR", NumberOr("LIENR"));
  if (document == OrderDocument::kInvoice) writer.Bind("AUF:RECNR", NumberOr("RECNR"));
}

// Reads the positions of the order in the buffer and prints each one's detail line.
class DocumentProcess : public ProcessManager {
 public:
  ReportWriter* writer = nullptr;  // referred to; set while the document prints
  const ReportBandDecl* detail = nullptr;

  Severity ProcessRecord() override {
    // The writer is set only between StartReport and Teardown, or during RunOrderDocument's loop.
    // A record read outside that time prints nothing.
    if (writer && detail) writer->Print(*detail);
    return SeverityNone;
  }

  // The progress is the share of the order's positions, not of the whole file (where an order
  // of a thousand positions among a million would show "0% Fertig" to its end). Counted through
  // a handle of its own, so the buffers stay as they are; 0 (progress by bytes) when it cannot.
  int64_t CountRecords() override {
    // With no window and no percentile target, nothing shows progress, so counting is skipped.
    if (!WINDOW && !PERCENTILE) return 0;  // nobody watches (the command line)
    // Its own buffer and file leave AkalkRecord and the main scan position untouched.
    RecordBuffer buffer(AkalkLayout());
    DataFile file(AkalkLayout(), buffer, DataFileOf(AkalkLayout()).Name());
    if (file.Open() != kErrNone) return 0;
    const std::string id = AuftragRecord().GetText("AUFID");
    // The key is positioned from this order's id. Counting stops at the first record of another
    // order, at the end, or on an error.
    buffer.SetText("AUFID", id);
    int64_t n = 0;
    if (file.SetAtKey(AkalkLayout().KeyIndex("AKA:Keyauf")) == kErrNone)
      while (file.Next() == kErrNone && buffer.GetText("AUFID") == id) ++n;
    return n;
  }
};

// The parts of a run, set up the same way with and without windows.
struct DocumentRun {
  explicit DocumentRun(const OrderDocumentDecl& s) : decl(s), view(DataFileOf(AkalkLayout())) {
    // The pointer refers into OrderDocumentLayout's static vector, so it stays valid for the whole
    // run.
    process.detail = OrderDocumentLayout(s.document).Band("detail");
  }

  void Initialize(Window* window, int32_t text_control, uint8_t* percentile) {
    process.Initialize(view, AkalkRelation(), window, text_control, percentile);
    process.AddOrder(AkalkLayout().KeyIndex("AKA:Keyauf"));
    process.AddParentRange(AkalkRelation(), AuftragRelation());
    AkalkRelation().SetFastScan(true, 1);
  }

  // A reference: the declaration must outlive the run, which holds for the entries of
  // OrderDocumentDecls' static vector.
  const OrderDocumentDecl& decl;
  View view;
  DocumentProcess process;
};

// A member as a window procedure: the progress window, the report manager and the preview.
class OrderDocumentReport : public ReportManager {
 public:
  explicit OrderDocumentReport(const OrderDocumentDecl& decl) : run_(decl) {}

  Severity Setup() override {
    Severity s = ReportManager::Setup();
    if (s != SeverityNone) return s;
    // Reading the positions must not leave the last one in the buffer the form's list uses.
    saved_position_ = AkalkRecord();
    if ((s = OpenFile(AkalkRelation())) != SeverityNone) return s;
    Window& w = OpenWindow(ProgressWindowLayout());
    // The bar reads percent_, and run_.Initialize receives its address, so the process's updates
    // show in the bar.
    w.Bind(kProgressBar,
           UseVar{[this] { return Value::Long(percent_); }, [](const Value&) { return true; }});
    w.SetText(kProgressCancel, "...in Arbeit");
    run_.Initialize(&w, kProgressText, &percent_);
    AddCloseButton(kProgressCancel, RequestCancelled);
    Initialize(run_.process, OrderDocumentLayout(run_.decl.document), &preview_);
    w.SetText(kProgressUserText, "");
    ZOOM = 75;
    preview_.ALLOWUSERZOOM = 1;
    preview_.INIMGR = &GlobalIni();  // the preview's place is kept in the settings file
    return SeverityNone;
  }

  Severity StartReport() override {
    Severity s = ReportManager::StartReport();
    // The binding is made after the base call, because only then does report() exist. The writer
    // is handed to the process only after the numbers are bound.
    if (report()) BindNumbers(*report(), run_.decl.document);
    run_.process.writer = report();
    return s;
  }

  Severity Teardown() override {
    // Cleared before the base teardown, so the process keeps no pointer to a writer that teardown
    // may end.
    run_.process.writer = nullptr;
    Severity s = ReportManager::Teardown();
    if (saved_position_) AkalkRecord() = *saved_position_;
    saved_position_.reset();
    return s;
  }

 private:
  std::optional<RecordBuffer> saved_position_;
  DocumentRun run_;
  PrintPreview preview_;
  uint8_t percent_ = 0;
};

}  // namespace

const std::vector<OrderDocumentDecl>& OrderDocumentDecls() {
  // The order must match OrderDocument's values and the builders in OrderDocumentLayout (quote,
  // delivery note, invoice). The third number becomes the layout name's suffix.
  static const std::vector<OrderDocumentDecl> decls = {
      {OrderDocument::kQuote, "PrintAKA", 35, "Angebot"},
      {OrderDocument::kDeliveryNote, "PrintAKAlief", 36, "Lieferschein"},
      {OrderDocument::kInvoice, "PrintAKArech", 37, "Rechnung"},
  };
  return decls;
}

const OrderDocumentDecl* FindOrderDocument(std::string_view procedure) {
  for (const OrderDocumentDecl& s : OrderDocumentDecls())
    if (s.procedure == procedure) return &s;
  return nullptr;
}

const ReportLayout& OrderDocumentLayout(OrderDocument document) {
  static const std::vector<ReportLayout> layouts = [] {
    const std::vector<OrderDocumentDecl>& s = OrderDocumentDecls();
    return std::vector<ReportLayout>{BuildQuote(s[0]), BuildDeliveryNote(s[1]), BuildInvoice(s[2])};
  }();
  // Indexes by enum value, so the values must be 0, 1 and 2 in declaration order.
  return layouts[static_cast<size_t>(document)];
}

std::vector<ProcedureEntry> OrderDocumentProcedures() {
  std::vector<ProcedureEntry> out;
  for (const OrderDocumentDecl& decl : OrderDocumentDecls()) {
    const OrderDocumentDecl* s = &decl;
    // The lambda holds a pointer into the static vector and builds a fresh report on each call.
    out.push_back({decl.procedure,
                   [s] {
                     OrderDocumentReport report(*s);
                     report.RunAsProcedure(s->procedure);
                   },
                   kProcedureStack});
  }
  return out;
}

OrderDocumentResult RunOrderDocument(const OrderDocumentDecl& decl, ReportDocument& out) {
  // When the relation cannot be opened, the result is kFailed and neither the buffer nor `out` is
  // touched.
  if (AkalkRelation().Open() != SeverityNone) return OrderDocumentResult::kFailed;
  const RecordBuffer saved = AkalkRecord();
  OrderDocumentResult result = OrderDocumentResult::kPrinted;
  {
    DocumentRun run(decl);
    run.Initialize(nullptr, 0, nullptr);
    ReportWriter writer(OrderDocumentLayout(decl.document));
    BindNumbers(writer, decl.document);
    run.process.writer = &writer;
    run.process.RestartAtTop();
    // A notice on the first read means the order has no positions, so the loop never runs. A fatal
    // read or a fatal record result gives kFailed.
    Severity s = run.process.Next(true);
    if (s == SeverityNotice) result = OrderDocumentResult::kNoPositions;
    for (; s == SeverityNone; s = run.process.Next(true))
      if (run.process.ProcessRecord() == SeverityFatal) s = SeverityFatal;
    if (s == SeverityFatal) result = OrderDocumentResult::kFailed;
    run.process.writer = nullptr;
    // `out` is replaced only on a full print; for no positions or a failure the caller's document
    // stays as it was.
    if (result == OrderDocumentResult::kPrinted) out = writer.TakeDocument();
    run.process.Shutdown();
  }
  // Restored after the run has shut down, so the form's position buffer is as it was before
  // printing.
  AkalkRecord() = saved;
  (void)AkalkRelation().Close();
  return result;
}

OrderLoad LoadStoredOrder(std::string_view id_utf8) {
  bool lossy = false;
  // An id that CP1252 cannot hold, a blank id, a missing AUFID field or an id longer than the
  // field cannot be stored, so it counts as not found without reading the file.
  std::string id = Utf8ToCp1252(id_utf8, &lossy);
  const Field* field = AuftragLayout().FindField("AUFID");
  if (lossy || id.find_first_not_of(' ') == std::string::npos || !field ||
      id.size() > static_cast<size_t>(field->size))
    return OrderLoad::kNotFound;
  if (AuftragRelation().Open() != SeverityNone) return OrderLoad::kFailed;
  RecordBuffer& order = AuftragRecord();
  // Cleared so that no field of an earlier order survives next to the new key.
  order.Clear();
  order.SetText("AUFID", id);
  Severity s = AuftragAccess().GetByKeyQuiet(AuftragLayout().KeyIndex("AUF:Keyaufid"));
  (void)AuftragRelation().Close();
  if (s == SeverityNone) return OrderLoad::kLoaded;
  // On a miss or a failure the buffer is left empty. A notice means not found; any other severity
  // means failed.
  order.Clear();
  return s == SeverityNotice ? OrderLoad::kNotFound : OrderLoad::kFailed;
}

}  // namespace razazo
