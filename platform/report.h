#pragma once
// Reports: layouts declared once as data (page size and margins, a page header, a page footer
// and any number of bands of items), and the printing of bands into pages. A page is kept as a
// description of what to draw where (texts, rules, boxes in layout units), never as an image:
// the preview draws the pages it shows at the zoom it shows them, and the printer and the PDF
// writer draw the same descriptions (platform/qt/report_painter.h), so all three match.
//
// Layout units are tenths of a millimetre, the origin the page's top left corner; item positions
// are relative to their band's top left corner inside the margins. Texts are UTF-8; field values
// (Windows-1252 in the record buffers) are converted when printed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/picture.h"
#include "platform/value.h"
#include "platform/window.h"
#include "platform/window_layout.h"

namespace razazo {

inline constexpr int kReportUnitsPerMm = 10;
inline constexpr int kA4Width = 2100;   // layout units
inline constexpr int kA4Height = 2970;  // layout units

enum class ReportAlign : uint8_t { kLeft, kRight, kCenter };

struct ReportFont {
  std::string family = "Arial";  // drawn as Liberation Sans, which has Arial's metrics
  double points = 8;
  bool bold = false;
  bool operator==(const ReportFont&) const = default;
};

enum class ReportItemKind : uint8_t {
  kText,        // `text` as it stands
  kField,       // the value of `use`, shown in `picture`
  kRule,        // a line from the item's top left to its bottom right (height 0: horizontal)
  kBox,         // a rectangle's outline
  kPageNumber,  // the page's number in `picture` ("pPage <<<#p")
};

// One item of a band. Chained setters, so a band reads like its table:
//   ReportField("LOH:LOHN", "N8.`2").At({1200, 0, 200, 40})
struct ReportItemDecl {
  ReportItemKind kind = ReportItemKind::kText;
  Rect at;              // in the band, layout units
  std::string text;     // kText: UTF-8
  std::string use;      // kField: the use name ("LOH:LOHN"), resolved when printing starts
  std::string picture;  // kField, kPageNumber: picture code
  std::optional<ReportAlign> align;  // unset: numbers right, everything else left
  std::optional<ReportFont> font;    // unset: the layout's font
  int pen = 2;                       // rules and boxes: line width in layout units

  ReportItemDecl& At(Rect v) {
    at = v;
    return *this;
  }
  ReportItemDecl& Align(ReportAlign v) {
    align = v;
    return *this;
  }
  ReportItemDecl& Font(ReportFont v) {
    font = std::move(v);
    return *this;
  }
  ReportItemDecl& Pen(int v) {
    pen = v;
    return *this;
  }
};
ReportItemDecl ReportText(std::string utf8);
ReportItemDecl ReportField(std::string use, std::string picture);
ReportItemDecl ReportRule();
ReportItemDecl ReportBox();
ReportItemDecl ReportPageNumber(std::string picture = "pPage <<<#p");

struct ReportBandDecl {
  std::string name;  // "detail", "totals": how a procedure names the band it prints
  int height = 0;    // layout units
  std::vector<ReportItemDecl> items;
};

struct ReportLayout {
  std::string name;   // "brimsel_qor$brims010"
  std::string title;  // the document's title (the PDF's title)
  int page_width = kA4Width;
  int page_height = kA4Height;
  int margin_left = 150, margin_top = 120, margin_right = 150, margin_bottom = 120;
  ReportFont font;
  ReportBandDecl header;              // at the top of every page
  ReportBandDecl footer;              // at the bottom of every page
  std::vector<ReportBandDecl> bands;  // printed by the procedure; the first is the detail

  // The band of that name; nullptr when there is none.
  const ReportBandDecl* Band(std::string_view band_name) const;
};

// ---- page descriptions -------------------------------------------------------------------

struct ReportDraw {
  enum Kind : uint8_t { kText, kLine, kBox };
  Kind kind = kText;
  ReportAlign align = ReportAlign::kLeft;
  uint8_t font = 0;  // index into ReportDocument::fonts
  int16_t pen = 0;
  Rect at;           // on the page, layout units
  std::string text;  // UTF-8
};

struct ReportPage {
  std::vector<ReportDraw> draws;
};

// The printed pages of one report: what the preview shows and the printer and PDF draw.
struct ReportDocument {
  std::string title;
  int page_width = kA4Width;
  int page_height = kA4Height;
  std::vector<ReportFont> fonts;
  std::vector<ReportPage> pages;
};

// Prints bands of a layout into pages (the runtime's OPEN, PRINT, ENDPAGE and CLOSE of a
// report). A band that does not fit above the footer starts a new page; every page gets the
// header at its top and the footer at its bottom.
class ReportWriter {
 public:
  // Resolves every field item's use name (ResolveUse). REQUIRES: `layout` outlives the writer;
  // each band is lower than the space between header and footer.
  explicit ReportWriter(const ReportLayout& layout);
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // Binds (or rebinds) the value of a use name for the items that name it, for values that are
  // no field of a global buffer (a running total, a text composed by the procedure).
  void Bind(std::string_view use, UseVar var);

  // PRINT: the band with the values its fields have now. REQUIRES: the band is one of the
  // layout's (header or footer excepted).
  void Print(const ReportBandDecl& band);
  // PRINT of the layout's first band (the detail of a list).
  void PrintDetail();
  // Whether `band` still fits on the current page (a document keeps its totals together).
  bool Fits(const ReportBandDecl& band) const;
  // ENDPAGE: puts the footer on the current page and closes it; nothing when no page is open.
  void EndPage();

  const ReportDocument& document() const { return doc_; }
  // Ends the last page and hands the pages over; the writer is empty afterwards.
  ReportDocument TakeDocument();
  int PageCount() const { return static_cast<int>(doc_.pages.size()); }

 private:
  // What each item needs at every print, found once: its value, picture and font.
  struct Resolved {
    UseVar use;
    std::optional<Picture> picture;
    uint8_t font = 0;
  };
  void StartPage();
  void Place(const ReportBandDecl& band, int top);
  uint8_t FontIndex(const ReportItemDecl& item);

  const ReportLayout& layout_;
  ReportDocument doc_;
  std::unordered_map<const ReportItemDecl*, Resolved> resolved_;
  bool page_open_ = false;
  int y_ = 0;  // where the next band goes on the open page
};

// The text of a page number in a picture such as "pPage <<<#p": the blanks of the '<' slots
// are dropped, so the number follows the word as on a printed page ("Page 12").
std::string PageNumberText(int page, std::string_view picture);

}  // namespace razazo
