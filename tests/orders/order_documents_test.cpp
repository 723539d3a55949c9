// The quote, delivery note and invoice of an order of 40 positions, printed to PDF (kept in
// test-artifacts/ in the build tree) and read back page by page with pdftotext; the quote from
// the order form's print button through the preview and the form's question.
#include "orders/order_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "app/main_frame.h"
#include "app/procedures.h"
#include "framework/report/print_preview.h"
#include "framework/report/report_manager.h"
#include "orders/nbrowauf.h"
#include "orders/nupdauf.h"
#include "platform/datetime.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/report_painter.h"
#include "tests/support/program_fixture.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

bool Has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// The line of `text` that holds `what`; "" when none does.
std::string LineWith(const std::string& text, const std::string& what) {
  size_t at = text.find(what);
  if (at == std::string::npos) return "";
  size_t start = text.rfind('\n', at);
  size_t end = text.find('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Day(int y, int m, int d) { return std::to_string(DateFromYmd(y, m, d)); }

// A stored order: Schilderwerk Müller, 40 positions "Etikett 01" .. "Etikett 40" of 100 labels
// at 1,250 EUR each (125,00 EUR a position, 5.000,00 EUR net, 19 % VAT 950,00, gross 5.950,00),
// its own numbers and dates per document. Another order's position must never show.
FieldValues OrderAI1() {
  return {{"AUFID", "AI1"},
          {"STATID", "Rechnung"},
          {"KUND1", "Schilderwerk Müller"},
          {"KUND2", "z. Hd. Frau Weiß"},
          {"STR", "Hauptstraße 12"},
          {"PLZ", "50667"},
          {"ORT", "Köln"},
          {"STEUNR", "12/345/67890"},
          {"ANNR", "A-2026-014"},
          {"LIENR", "L-2026-007"},
          {"RECNR", "R-2026-003"},
          {"ADAT", Day(2026, 3, 2)},
          {"LDAT", Day(2026, 3, 16)},
          {"RDAT", Day(2026, 3, 20)},
          {"ETXT1", "Sehr geehrte Frau Weiß,"},
          {"ETXT2", "wir danken für Ihre Anfrage und bieten Ihnen an:"},
          {"ZTXT1", "Zahlbar innerhalb von 14 Tagen ohne Abzug."},
          {"UTXT1", "Lieferung frei Haus."},
          {"UTXT4", "Mit freundlichen Grüßen"},
          {"UTXT6", "Hans Berger"},
          {"GEPR", "5000"},
          {"MWST", "19"},
          {"GEMWST", "950"},
          {"GEBRUTTO", "5950"},
          {"ANGE", "NEIN"},
          {"LIEF", "NEIN"},
          {"RECHN", "NEIN"}};
}

std::string PositionName(int i) {
  return "Etikett " + std::string(i < 10 ? "0" : "") + std::to_string(i);
}

class OrderDocumentTest : public ProgramTest {
 protected:
  // Qt (for fonts and PDFs) only for the tests that write a PDF, taken down after them.
  void NeedQt() {
    static int argc = 1;
    static char name[] = "order_document_tests";
    static char* argv[] = {name, nullptr};
    if (!qt_) qt_ = std::make_unique<QtApplication>(argc, argv);
  }
  void TearDown() override {
    SetPreviewView(nullptr);
    ProgramTest::TearDown();
    qt_.reset();
  }

  void SeedOrder(const FieldValues& changes = {}) {
    FieldValues order = OrderAI1();
    for (const auto& [field, value] : changes)
      for (auto& [f, v] : order)
        if (f == field) v = value;
    Seed(AuftragLayout(), {order, {{"AUFID", "AI2"}, {"KUND1", "Anderer Kunde"}}});
    std::vector<FieldValues> positions;
    // Another order's position stored among them must not show.
    for (int i = 1; i <= 40; ++i) {
      if (i == 20)
        positions.push_back({{"KALKID", "AK99"},
                             {"AUFID", "AI2"},
                             {"ETBEZ", "Fremde Position"},
                             {"EST", "7"},
                             {"KGESP", "9"}});
      positions.push_back({{"KALKID", "AK" + std::to_string(i)},
                           {"AUFID", "AI1"},
                           {"ETBEZ", PositionName(i)},
                           {"DOMH", "1.4"},
                           {"ETL", std::to_string(i)},
                           {"ETB", "3"},
                           {"EST", "100"},
                           {"KSTP", "1.25"},
                           {"KGESP", "125"}});
    }
    Seed(AkalkLayout(), positions);
  }

  // The document of the stored order `id` to PDF; the text of each page.
  std::vector<std::string> PrintPages(const char* procedure, const char* id = "AI1") {
    NeedQt();
    std::vector<std::string> pages;
    EXPECT_EQ(LoadStoredOrder(id), OrderLoad::kLoaded);
    ReportDocument doc;
    EXPECT_EQ(RunOrderDocument(*FindOrderDocument(procedure), doc), OrderDocumentResult::kPrinted)
        << procedure;
    fs::path pdf = scratch.path() / (std::string(procedure) + ".pdf");
    EXPECT_EQ(WriteReportPdf(doc, pdf.string()), "");
    // Kept beside the screenshots, so that a person can look at the pages.
    fs::create_directories(RAZAZO_ARTIFACTS);
    fs::copy_file(pdf, fs::path(RAZAZO_ARTIFACTS) / pdf.filename(),
                  fs::copy_options::overwrite_existing);
    for (size_t n = 1; n <= doc.pages.size(); ++n)
      pages.push_back(Shell("pdftotext -layout -f " + std::to_string(n) + " -l " +
                            std::to_string(n) + " '" + pdf.string() + "' -"));
    return pages;
  }

  std::unique_ptr<QtApplication> qt_;
};

struct DocumentCase {
  const char* procedure;
  std::string number_line;          // label and the document's own number
  std::string date;                 // the document's own date, beside "Datum:"
  std::vector<std::string> header;  // further texts of the header
  std::vector<std::string> footer;  // texts of the footer, with the totals
  std::vector<std::string> never;   // texts the document must not show
  bool priced;
};

const std::vector<DocumentCase>& Cases() {
  static const std::vector<DocumentCase> cases = {
      {"PrintAKA",
       "Angebot-Nr.: A-2026-014",
       "02.03.2026",
       {"Sehr geehrte Frau Weiß,", "Länge / Breite / Durchmesser", "Gesamt"},
       {"Gesamtpreis des Angebotes:", "5.000,00 EUR",
        "die Preise verstehen sich zzgl. der gesetzlich geltenden MwSt.",
        "Zahlbar innerhalb von 14 Tagen ohne Abzug.", "Lieferung frei Haus.",
        "Mit freundlichen Grüßen", "Hans Berger"},
       {"L-2026-007", "R-2026-003", "Fremde Position"},
       true},
      {"PrintAKAlief",
       "Lieferschein-Nr.: L-2026-007",
       "16.03.2026",
       {"Folgende Positionen wurden übergeben:", "Länge x Breite oder Durchmesser", "Anzahl"},
       {"Lieferung frei Haus.",
        "Lieferung übernommen:", "Lieferung übergeben:", "Unterschrift / Datum"},
       {"A-2026-014", "02.03.2026", "125,00", "1,250", "EUR", "Sehr geehrte", "Zahlbar",
        "Fremde Position"},
       false},
      {"PrintAKArech",
       "Rechnungsnr.: R-2026-003",
       "20.03.2026",
       {"Steuer-Nr.: 12/345/67890",
        "gem. Auftragserteilung und erfolgter Lieferung vom: 16.03.2026",
        "kommen folgende Positionen zur Berechnung:"},
       {"Rechnungsbetrag:", "5.000,00 EUR", "zzgl: 19 % MwSt.:", "950,00 EUR",
        "Rechnungsendbetrag:", "5.950,00 EUR", "Zahlbar innerhalb von 14 Tagen ohne Abzug.",
        "Lieferung frei Haus."},
       {"A-2026-014", "02.03.2026", "Sehr geehrte", "Fremde Position"},
       true},
  };
  return cases;
}

// pdftotext's layout puts runs of blanks between columns; compare with one blank.
std::string Squeezed(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

TEST_F(OrderDocumentTest, FortyPositionsSpreadOverPagesThatEachRepeatHeaderAndFooter) {
  SeedOrder();
  for (const DocumentCase& c : Cases()) {
    SCOPED_TRACE(c.procedure);
    std::vector<std::string> pages = PrintPages(c.procedure);
    ASSERT_GE(pages.size(), 2u);
    std::string all;
    for (size_t n = 0; n < pages.size(); ++n) {
      SCOPED_TRACE("Seite " + std::to_string(n + 1));
      const std::string page = Squeezed(pages[n]);
      for (const char* address :
           {"Schilderwerk Müller", "z. Hd. Frau Weiß", "Hauptstraße 12", "50667 Köln"})
        EXPECT_TRUE(Has(page, address)) << address << "\n" << page;
      EXPECT_TRUE(Has(page, c.number_line)) << page;
      EXPECT_TRUE(Has(page, "Datum: " + c.date)) << page;
      for (const std::string& s : c.header) EXPECT_TRUE(Has(page, s)) << s << "\n" << page;
      for (const std::string& s : c.footer) EXPECT_TRUE(Has(page, s)) << s << "\n" << page;
      for (const std::string& s : c.never) EXPECT_FALSE(Has(page, s)) << s << "\n" << page;
      EXPECT_TRUE(Has(page, "Seite " + std::to_string(n + 1))) << page;
      // The footer closes the page: nothing of a position below it.
      size_t footer = page.find(c.footer.front());
      EXPECT_EQ(page.find("Etikett", footer), std::string::npos) << page;
      all += page;
    }
    // Every position once, in key order, each with its size, count and (priced) prices.
    size_t at = 0;
    for (int i = 1; i <= 40; ++i) {
      std::string line = LineWith(all.substr(at), PositionName(i));
      ASSERT_FALSE(line.empty()) << PositionName(i);
      at = all.find(line, at) + line.size();
      EXPECT_TRUE(Has(line, std::to_string(i) + ",00 3,00")) << line;
      EXPECT_TRUE(Has(line, c.priced ? "100 1,250 125,00" : "100")) << line;
      EXPECT_TRUE(Has(line, "1,4")) << line;
      EXPECT_EQ(all.find(PositionName(i) + " ", at), std::string::npos) << PositionName(i);
    }
  }
}

// The quote's net total of 0 prints nothing, neither "0,00" nor "EUR"; a delivery-note or invoice
// number never set prints the order number, which the order form takes for them by default.
TEST_F(OrderDocumentTest, ZeroNetIsBlankAndAMissingNumberIsTheOrderNumber) {
  SeedOrder({{"GEPR", "0"}, {"GEMWST", "0"}, {"GEBRUTTO", "0"}, {"LIENR", ""}, {"RECNR", ""}});
  std::string quote = Squeezed(PrintPages("PrintAKA").front());
  std::string total = LineWith(quote, "Gesamtpreis des Angebotes:");
  EXPECT_EQ(total.find_first_of("0123456789"), std::string::npos) << total;
  EXPECT_FALSE(Has(total, "EUR")) << total;
  EXPECT_TRUE(Has(Squeezed(PrintPages("PrintAKAlief").front()), "Lieferschein-Nr.: A-2026-014"));
  EXPECT_TRUE(Has(Squeezed(PrintPages("PrintAKArech").front()), "Rechnungsnr.: A-2026-014"));
}

TEST_F(OrderDocumentTest, AnUnknownOrderIsNotLoadedAndAnOrderWithoutPositionsNotPrinted) {
  SeedOrder();
  for (const char* id : {"AI3", "", "AI1AI1AI1AI1AI1AI1", "AI€\xF0\x9F\x98\x80"})
    EXPECT_EQ(LoadStoredOrder(id), OrderLoad::kNotFound) << id;
  ASSERT_EQ(LoadStoredOrder("AI2"), OrderLoad::kLoaded);
  EXPECT_EQ(FieldText(AuftragRecord(), "KUND1"), "Anderer Kunde");
  Seed(AuftragLayout(), {{{"AUFID", "AI3"}, {"KUND1", "Ohne Positionen"}}});
  ASSERT_EQ(LoadStoredOrder("AI3"), OrderLoad::kLoaded);
  ReportDocument doc;
  EXPECT_EQ(RunOrderDocument(*FindOrderDocument("PrintAKA"), doc),
            OrderDocumentResult::kNoPositions);
  EXPECT_TRUE(doc.pages.empty());
}

// The user's way: the order list from the menu, the order opened, its customer changed without
// saving, "Druck" with "Druck 2 x" ticked: two progress windows and previews (zoom 75 %) of the
// quote with the changed customer, then the form's question; "&JA" marks the quote printed.
TEST_F(OrderDocumentTest, ThePrintButtonShowsTheQuoteTwiceInThePreviewThenAsks) {
  SeedOrder({{"STATID", "Angebot"}});
  struct Seen : PreviewView {
    std::vector<std::string> texts;
    std::vector<int> zoom;
    std::vector<std::string> progress;
    std::function<std::string()> progress_text;
    int pages = 0;
    uint8_t Run(PrintPreview& p, const ReportDocument& doc) override {
      zoom.push_back(p.Percent());
      progress.push_back(progress_text());
      pages = static_cast<int>(doc.pages.size());
      for (const ReportPage& page : doc.pages)
        for (const ReportDraw& d : page.draws) texts.push_back(d.text);
      return 0;
    }
  } seen;
  seen.progress_text = [this] {
    Window* w = FindWindow(ProgressWindowLayout());
    return w ? w->ShownText(kProgressText) : std::string("kein Fortschrittsfenster");
  };
  SetPreviewView(&seen);
  SetFixedClockForTesting(DateFromYmd(2026, 3, 5), 4000000);
  ASSERT_EQ(StartProcedure("Main"), "");
  Window* frame = FindWindow(brims001());
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(driver().UseWindow(frame->Title()), "");
  ASSERT_EQ(driver().ChooseMenu("Aufträge (Angeb./Liefers./Rechng. )"), "");
  driver().Settle();
  Window* list = FindWindow(brims026());
  ASSERT_NE(list, nullptr);
  // The list shows the orders by number: AI2 (none) before AI1.
  ASSERT_EQ(list->UserChooseRow(kOrderList, 2), "");
  driver().Settle();
  ASSERT_EQ(list->UserPress(kOrderListChange), "");
  driver().Settle();
  Window* form = FindWindow(brims028());
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->UserType(kOrderCustomer1, "Schilderwerk Müller & Söhne"), "");
  ASSERT_EQ(form->UserLeave(kOrderCustomer1), "");
  driver().Settle();
  ASSERT_EQ(form->UserPress(kOrderPrint), "");
  driver().Settle();
  for (int i = 0; i < 100 && driver().OldestWaiting() < 0; ++i) {
    if (CountWindows(ProgressWindowLayout()) == 0) break;
    ASSERT_EQ(driver().UseWindow("Progress..."), "");
    EXPECT_EQ(FindWindow(ProgressWindowLayout())->ShownText(kProgressCancel), "...in Arbeit");
    ASSERT_EQ(driver().FireTimer(), "");
  }
  ASSERT_EQ(seen.zoom, (std::vector<int>{75, 75}));
  // Measured on the order's own positions, not on every position of the file.
  EXPECT_EQ(seen.progress, (std::vector<std::string>{"100% Fertig", "100% Fertig"}));
  EXPECT_GE(seen.pages, 2);
  auto count = [&](const std::string& t) {
    return std::count(seen.texts.begin(), seen.texts.end(), t);
  };
  EXPECT_EQ(count("Schilderwerk Müller & Söhne"), 2 * seen.pages);
  EXPECT_EQ(count("Etikett 40"), 2);
  // The form's position buffer holds its selected position again, not the last one printed.
  EXPECT_EQ(FieldText(AkalkRecord(), "ETBEZ"), "Etikett 01");
  int asked = driver().OldestWaiting();
  ASSERT_GE(asked, 0);
  EXPECT_EQ(driver().Messages()[static_cast<size_t>(asked)].request.text,
            "Wurde das Angebot korrekt ausgedruckt?|");
  ASSERT_EQ(driver().Answer("&JA"), "");
  driver().Settle();
  EXPECT_EQ(form->ShownText(kOrderQuotePrinted), "JA");
  EXPECT_EQ(form->ShownText(kOrderQuotePrintedOn), "05.03.2026");
  SetFixedClockForTesting(0, 0);
}

}  // namespace
}  // namespace razazo
