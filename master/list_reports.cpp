/*
 * Turns a table of list-report rows into report layouts and runnable procedures. ListReportLayout
 * builds each row's layout once. FlowColumns spreads the row's fields across the page width,
 * feeding both the header headings and the detail band, plus a position band when the row asks for
 * positions. ListRun wires a view over the file in its key order and, for positions, a second view
 * over akalk limited to the current order. ListReport runs this as a window procedure with a
 * progress window and preview, while RunListReport drives the same ListReportProcess without
 * windows and returns the written document.
 */
#include "master/list_reports.h"

#include <cctype>
#include <map>
#include <memory>

#include "app/dictionary/data_files.h"
#include "framework/report/print_preview.h"
#include "framework/report/report_manager.h"
#include "framework/settings/global_ini.h"
#include "platform/view.h"

namespace razazo {
namespace {

// Column geometry in layout units (tenths of a millimetre) for the 8-point list font.
constexpr int kLineHeight = 40;
// Each character of a picture or heading is given this much width.
constexpr int kCharWidth = 15;
constexpr int kColumnGap = 40;
// Position columns start this far right of the detail columns, so positions read as belonging to
// their order.
constexpr int kPositionIndent = 100;
// The rule under the title sits here, and the headings begin 15 units below it.
constexpr int kTitleHeight = 70;

std::vector<std::string> AuftragFields() {
  std::vector<std::string> f = {
      "AUF:AUFID", "AUF:STATID", "AUF:KUND1", "AUF:KUND2", "AUF:STR",   "AUF:PLZ",   "AUF:ORT",
      "AUF:ANNR",  "AUF:ETXT1",  "AUF:ETXT2", "AUF:ADAT",  "AUF:BEZ",   "AUF:STCK",  "AUF:LAEN",
      "AUF:BREI",  "AUF:STPR",   "AUF:GEPR",  "AUF:ZTXT1", "AUF:ZTXT2", "AUF:ZTXT3", "AUF:BILD",
      "AUF:UTXT1", "AUF:UTXT2",  "AUF:UTXT3", "AUF:UTXT4", "AUF:UTXT5"};
  return f;
}

// Takes the labels of every kalk field except the four names excluded here, in layout order.
std::vector<std::string> KalkFields() {
  std::vector<std::string> out;
  for (const Field& f : KalkLayout().fields())
    if (f.name != "KALKBEZ" && f.name != "ETK" && f.name != "EFM1" && f.name != "EFM2")
      out.push_back(f.label);
  return out;
}

std::vector<std::string> AllFields(const RecordLayout& layout) {
  std::vector<std::string> out;
  for (const Field& f : layout.fields()) out.push_back(f.label);
  return out;
}

const std::vector<std::string> kPositionFields = {"AKA:ETBEZ", "AKA:KSTP", "AKA:KGESP"};

// The text before the first colon picks the layout. A label without a colon passes the whole
// label, which then has to name a layout. An unknown field throws while the layouts are being
// built.
const Field& FieldOf(std::string_view label) {
  size_t colon = label.find(':');
  const RecordLayout* layout = FindLayout(label.substr(0, colon));
  const Field* f = layout ? layout->FindField(label) : nullptr;
  if (!f) throw std::logic_error("list report names an unknown field: " + std::string(label));
  return *f;
}

struct Column {
  std::string label;
  std::string picture;
  Rect at;  // x and line (y) within its band, width
  bool number;
};

// Lays the fields out in columns from left to right, on as many lines as they need.
std::vector<Column> FlowColumns(const std::vector<std::string>& labels, int width, int indent,
                                int* lines) {
  std::vector<Column> out;
  int x = indent, line = 0;
  for (const std::string& label : labels) {
    const Field& f = FieldOf(label);
    std::string picture = FieldPicture(f);
    // The column is as wide as the wider of its picture and its heading. Example: picture width 5
    // and heading "plz" give 5 chars, 75 units, which the next line clamps up to 120.
    int chars = std::max<int>(Picture::Parse(picture)->width(),
                              static_cast<int>(ColumnHeading(f.name).size()));
    int w = std::clamp(chars * kCharWidth, 120, width - indent);
    // A column wraps only when it is not the first on its line. A column wider than the page
    // therefore stays on its own line, clamped to the remaining width.
    if (x > indent && x + w > width) {
      x = indent;
      ++line;
    }
    // Number columns get right-aligned headings. Strings and dates keep the default alignment.
    bool number =
        f.type != FieldType::kString && f.type != FieldType::kCString && f.type != FieldType::kDate;
    out.push_back({label, picture, {x, line * kLineHeight, w, kLineHeight}, number});
    x += w + kColumnGap;
  }
  *lines = line + 1;
  return out;
}

ReportLayout BuildListLayout(const ListReportDecl& decl) {
  ReportLayout l;
  char number[8];
  // The layout number is padded to three digits: 10 gives "brims010" and 3 gives "brims003".
  std::snprintf(number, sizeof number, "%03d", decl.layout);
  l.name = std::string("brimsel_qor$brims") + number;
  l.title = "Print the " + decl.file().label() + " File by " + decl.key;
  l.font = ReportFont{"Arial", 8, false};
  // The usable width is the page width minus both margins. Every column and rule is fitted to this
  // width.
  const int width = l.page_width - l.margin_left - l.margin_right;
  ReportFont heading_font{"Arial", 8, true};

  int lines = 0;
  std::vector<Column> columns = FlowColumns(decl.fields, width, 0, &lines);
  int position_lines = 0;
  std::vector<Column> positions;
  if (decl.positions)
    positions = FlowColumns(kPositionFields, width, kPositionIndent, &position_lines);

  l.header.name = "header";
  l.header.items.push_back(
      ReportText(l.title).At({0, 0, width, 60}).Font(ReportFont{"Arial", 12, true}));
  l.header.items.push_back(ReportRule().At({0, kTitleHeight, width, 0}).Pen(4));
  // Each heading is placed at y plus its column's own line offset, so wrapped columns get headings
  // on matching lines.
  int y = kTitleHeight + 15;
  auto add_headings = [&](const std::vector<Column>& cols) {
    for (const Column& c : cols) {
      ReportItemDecl h = ReportText(ColumnHeading(FieldOf(c.label).name))
                             .At({c.at.x, y + c.at.y, c.at.width, kLineHeight})
                             .Font(heading_font);
      if (c.number) h.Align(ReportAlign::kRight);
      l.header.items.push_back(h);
    }
  };
  add_headings(columns);
  y += lines * kLineHeight;
  if (decl.positions) {
    add_headings(positions);
    y += position_lines * kLineHeight;
  }
  l.header.items.push_back(ReportRule().At({0, y + 5, width, 0}));
  // The closing rule sits at y + 5, and the band ends 20 units below it.
  l.header.height = y + 25;

  ReportBandDecl detail;
  detail.name = "detail";
  for (const Column& c : columns) detail.items.push_back(ReportField(c.label, c.picture).At(c.at));
  // Example: three lines give 3 × 40 + 20 = 140, and one line gives 40. The extra gap is only
  // added to separate records that span several lines.
  detail.height = lines * kLineHeight + (lines > 1 ? 20 : 0);
  l.bands.push_back(std::move(detail));
  if (decl.positions) {
    ReportBandDecl band;
    band.name = "position";
    for (const Column& c : positions)
      band.items.push_back(ReportField(c.label, c.picture).At(c.at));
    band.height = position_lines * kLineHeight;
    l.bands.push_back(std::move(band));
  }

  l.footer.name = "footer";
  l.footer.height = 60;
  l.footer.items.push_back(ReportRule().At({0, 5, width, 0}));
  l.footer.items.push_back(
      ReportPageNumber("pPage <<<#p").At({width - 400, 15, 400, 40}).Align(ReportAlign::kRight));
  return l;
}

// Reads the records of a member's view and prints them: each record's detail band and, for
// the orders by identifier, its positions after it.
class ListReportProcess : public ProcessManager {
 public:
  ListReportProcess(const ListReportDecl& decl) : decl_(decl) {}

  ReportWriter* writer = nullptr;  // referred to; set while the report prints
  ViewManager* positions = nullptr;

  Severity ProcessRecord() override {
    // Without a writer no record is printed. The writer is only set while a report is running.
    if (!writer) return SeverityNone;
    writer->PrintDetail();
    if (positions) {
      // The range follows the order being printed, not whatever order the buffer held when
      // the report started.
      positions->RefreshRangeIfChanged();
      positions->RestartAtTop();
      // The "position" band exists only for rows with positions, which are the only rows where
      // positions is set.
      const ReportBandDecl* band = ListReportLayout(decl_).Band("position");
      Severity s;
      while ((s = positions->Next()) == SeverityNone) writer->Print(*band);
      if (s == SeverityFatal) return SeverityFatal;
    }
    return SeverityNone;
  }

 private:
  const ListReportDecl& decl_;
};

// The parts of a run over a member's file, set up the same way with and without windows.
struct ListRun {
  // Members are initialised in declaration order. layout must stay declared before relation and
  // view, because both are derived from it.
  explicit ListRun(const ListReportDecl& s)
      : decl(s),
        layout(s.file()),
        relation(RelationOf(layout)),
        view(DataFileOf(layout)),
        process(s) {}

  void Initialize(Window* window, int32_t text_control, uint8_t* percentile) {
    process.Initialize(view, relation, window, text_control, percentile);
    // The key named in the row sets the print order.
    process.AddOrder(layout.KeyIndex(decl.key));
    if (decl.positions) {
      position_view = std::make_unique<View>(DataFileOf(AkalkLayout()));
      position_manager = std::make_unique<ViewManager>();
      position_manager->Initialize(*position_view, AkalkRelation());
      position_manager->AddOrder(AkalkLayout().KeyIndex("AKA:Keyauf"));
      // The parent range limits the positions to those of the order record currently being
      // printed.
      position_manager->AddParentRange(AkalkRelation(), AuftragRelation());
      process.positions = position_manager.get();
    }
    relation.SetFastScan(true, 1);
  }
  void Shutdown() {
    if (position_manager) position_manager->Shutdown();
    process.Shutdown();
  }

  const ListReportDecl& decl;
  const RecordLayout& layout;
  RelationManager& relation;
  View view;
  ListReportProcess process;
  std::unique_ptr<View> position_view;
  std::unique_ptr<ViewManager> position_manager;
};

// A member as a window procedure: the progress window, the report manager and the preview.
class ListReport : public ReportManager {
 public:
  explicit ListReport(const ListReportDecl& decl) : run_(decl) {}

  // Both files are opened before the progress window, so a failure returns before any window
  // exists.
  Severity Setup() override {
    Severity s = ReportManager::Setup();
    if (s != SeverityNone) return s;
    if ((s = OpenFile(run_.relation)) != SeverityNone) return s;
    if (run_.decl.positions && (s = OpenFile(AkalkRelation())) != SeverityNone) return s;
    Window& w = OpenWindow(ProgressWindowLayout());
    w.Bind(kProgressBar,
           UseVar{[this] { return Value::Long(percent_); }, [](const Value&) { return true; }});
    run_.Initialize(&w, kProgressText, &percent_);
    AddCloseButton(kProgressCancel, RequestCancelled);
    Initialize(run_.process, ListReportLayout(run_.decl), &preview_);
    w.SetText(kProgressUserText, "");
    preview_.ALLOWUSERZOOM = 1;
    preview_.INIMGR = &GlobalIni();  // the preview's place is kept in the settings file
    return SeverityNone;
  }

  Severity StartReport() override {
    Severity s = ReportManager::StartReport();
    // The writer is set only after the base class has started the report, because report() is read
    // from it.
    run_.process.writer = report();
    return s;
  }

  Severity Teardown() override {
    // The writer is cleared before shutdown, so a late ProcessRecord prints nothing.
    run_.process.writer = nullptr;
    if (run_.position_manager) run_.position_manager->Shutdown();
    return ReportManager::Teardown();
  }

 private:
  ListRun run_;
  PrintPreview preview_;
  uint8_t percent_ = 0;
};

}  // namespace

std::string ColumnHeading(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (i > 0) {
      bool digit = std::isdigit(c) != 0;
      bool before = std::isdigit(static_cast<unsigned char>(name[i - 1])) != 0;
      // A blank is added at every change between digit and non-digit, for example "HIZ2" gives
      // "hiz 2".
      if (digit != before) out += ' ';
    }
    out += static_cast<char>(std::tolower(c));
  }
  return out;
}

std::string FieldPicture(const Field& f) {
  switch (f.type) {
    case FieldType::kString:
    case FieldType::kCString:
      return "s" + std::to_string(f.size);
    case FieldType::kDecimal:
      // Two characters are added to the field size. Example: size 10 with 4 decimals gives
      // "N12.`4".
      return "N" + std::to_string(f.size + 2) + ".`" + std::to_string(f.decimals);
    case FieldType::kReal:
      return "n-14.`4";
    case FieldType::kSReal:
      return "n-10.`2";
    case FieldType::kDate:
      return "d17";
    default:
      return "n-11";
  }
}

const std::vector<ListReportDecl>& ListReportDecls() {
  // Built on the first call. KalkFields and AllFields are read from the layouts only at that
  // point.
  static const std::vector<ListReportDecl> decls = [] {
    std::vector<ListReportDecl> s;
    std::vector<std::string> kalk = KalkFields();
    std::vector<std::string> lohn = {"LOH:LOID", "LOH:LBEZ", "LOH:LOHN"};
    std::vector<std::string> fix = {"FIX:FIID", "FIX:MIE",  "FIX:GAS",   "FIX:STRO",  "FIX:WAS",
                                    "FIX:LEA1", "FIX:LEA2", "FIX:LEA3",  "FIX:MIET",  "FIX:STROT",
                                    "FIX:GAST", "FIX:WAST", "FIX:LEA1T", "FIX:LEA2T", "FIX:LEA3T",
                                    "FIX:HIZ2", "FIX:HIZ1", "FIX:ZUSATZ"};
    std::vector<std::string> auf = AuftragFields();
    s.push_back({"PrintKAL:Keyfrid", 3, KalkLayout, "KAL:Keyfrid", "KAL:FRID", kalk});
    s.push_back({"PrintKAL:Keyloid", 4, KalkLayout, "KAL:Keyloid", "KAL:LOID", kalk});
    s.push_back({"PrintKAL:Keyfiid", 5, KalkLayout, "KAL:Keyfiid", "KAL:FIID", kalk});
    s.push_back({"PrintKAL:Keyauf", 6, KalkLayout, "KAL:Keyauf", "KAL:AUFID", kalk});
    s.push_back(
        {"PrintFRE:Keyfrid", 8, FremdLayout, "FRE:Keyfrid", "FRE:FRID", AllFields(FremdLayout())});
    s.push_back({"PrintLOH:Keyloid", 10, LohnLayout, "LOH:Keyloid", "LOH:LOID", lohn});
    s.push_back({"PrintLOH:Keylbez", 11, LohnLayout, "LOH:Keylbez", "LOH:LBEZ", lohn});
    s.push_back({"PrintFIX:Keyfiid", 13, FixbeLayout, "FIX:Keyfiid", "FIX:FIID", fix});
    s.push_back({"PrintAUF:Keystatid", 15, AuftragLayout, "AUF:Keystatid", "AUF:STATID", auf});
    // Only the order report by AUFID is given positions, through the trailing true.
    s.push_back({"PrintAUF:Keyaufid", 16, AuftragLayout, "AUF:Keyaufid", "AUF:AUFID", auf, true});
    s.push_back({"PrintAUF:KeyKund", 17, AuftragLayout, "AUF:KeyKund", "AUF:KUND1", auf});
    s.push_back({"PrintAUF:Keystr", 18, AuftragLayout, "AUF:Keystr", "AUF:STR", auf});
    s.push_back({"PrintAUF:Keyort", 19, AuftragLayout, "AUF:Keyort", "AUF:ORT", auf});
    return s;
  }();
  return decls;
}

const ListReportDecl* FindListReport(std::string_view procedure) {
  for (const ListReportDecl& s : ListReportDecls())
    if (s.procedure == procedure) return &s;
  return nullptr;
}

const ReportLayout& ListReportLayout(const ListReportDecl& decl) {
  // The map is filled once and never changed afterwards, so the returned references stay valid.
  // at() throws for a row whose procedure is not in the table.
  static std::map<std::string, ReportLayout> layouts = [] {
    std::map<std::string, ReportLayout> m;
    for (const ListReportDecl& s : ListReportDecls()) m.emplace(s.procedure, BuildListLayout(s));
    return m;
  }();
  return layouts.at(decl.procedure);
}

std::vector<ProcedureEntry> ListReportProcedures() {
  std::vector<ProcedureEntry> out;
  for (const ListReportDecl& decl : ListReportDecls()) {
    // The pointer refers into the static table, so each procedure's lambda can keep it for as long
    // as the program runs.
    const ListReportDecl* s = &decl;
    out.push_back({decl.procedure,
                   [s] {
                     ListReport report(*s);
                     report.RunAsProcedure(s->procedure);
                   },
                   kProcedureStack});
  }
  return out;
}

ListReportResult RunListReport(const ListReportDecl& decl, ReportDocument& out) {
  ListRun run(decl);
  // A failure to open the main file ends the run before anything is initialised.
  if (run.relation.Open() != SeverityNone) return ListReportResult::kFailed;
  bool positions_open = decl.positions && AkalkRelation().Open() == SeverityNone;
  run.Initialize(nullptr, 0, nullptr);
  ReportWriter writer(ListReportLayout(decl));
  run.process.writer = &writer;
  run.process.RestartAtTop();
  // SeverityNotice on the first read means no records, which gives kEmpty and leaves out
  // untouched.
  Severity first = run.process.Next(true);
  ListReportResult result = ListReportResult::kPrinted;
  if (first == SeverityNotice) {
    result = ListReportResult::kEmpty;
  } else if (first != SeverityNone) {
    result = ListReportResult::kFailed;
  } else {
    BatchPump pump;
    BatchPump::Outcome o;
    bool failed = false;
    auto read_next = [&] {
      Severity s = run.process.Next(true);
      if (s == SeverityFatal) failed = true;
      return s;
    };
    // The pump alternates printing and reading until it stops returning kGoOn. A stopped pump or a
    // fatal read marks the run as failed.
    while ((o = pump.RunEvent([&] { return run.process.ProcessRecord(); }, read_next)) ==
           BatchPump::Outcome::kGoOn) {
    }
    if (o == BatchPump::Outcome::kStopped || failed) result = ListReportResult::kFailed;
  }
  run.process.writer = nullptr;
  // The document is handed out only for a complete print.
  if (result == ListReportResult::kPrinted) out = writer.TakeDocument();
  run.Shutdown();
  // Files are closed in reverse order of opening, and akalk only if it was opened.
  if (positions_open) (void)AkalkRelation().Close();
  (void)run.relation.Close();
  return result;
}

}  // namespace razazo
