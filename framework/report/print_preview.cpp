/*
 * Holds the preview's state rules. ShowPreview sets the page count, zoom, first page and block
 * from its arguments and matches the zoom against the zoom table; a value with no entry becomes
 * the typed percentage, with ZOOMINDEX 0. It then hands control to the installed PreviewView and,
 * when that returns 1, trims the document to the chosen pages. The control handlers change
 * ZOOMINDEX or USERPERCENTILE, CURRENTPAGE, FIRSTPAGE and the block counts, and the display
 * queries read them back. PAGESTOPRINT is parsed again by PagesOfChoice on each query, and one
 * file-level view pointer serves every preview.
 */
#include "framework/report/print_preview.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace razazo {
namespace {

// Set by SetPreviewView and not owned; nullptr makes ShowPreview return 0 without showing
// anything.
PreviewView* g_view = nullptr;

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A whole positive number; 0 when the text is none.
long PositiveNumber(std::string_view s) {
  s = TrimView(s);
  // At most 9 digits, so the value always fits in a long of at least 32 bits; a sign, an inner
  // space or any other non-digit gives 0.
  if (s.empty() || s.size() > 9) return 0;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  return std::strtol(std::string(s).c_str(), nullptr, 10);
}

}  // namespace

const std::vector<ZoomEntry>& ZoomTable() {
  static const std::vector<ZoomEntry> table = {
      {-2, "Seite (ges.)", "Zoom: Seite (ges.)"},
      {-1, "Seite (breit)", "Zoom: Seite (breit)"},
      {50, "50% Zoom", "Zoom: 50%"},
      {75, "75% Zoom", "Zoom: 75%"},
      {100, "100% Zoom", "Zoom: 100%"},
      {200, "200% Zoom", "Zoom: 200%"},
      {300, "300% Zoom", "Zoom: 300%"},
  };
  return table;
}

void SetPreviewView(PreviewView* view) { g_view = view; }
PreviewView* InstalledPreviewView() { return g_view; }

uint8_t PrintPreview::ShowPreview(ReportDocument& doc, int16_t zoom, int32_t first_page,
                                  int16_t across, int16_t down) {
  PRINTOK = 0;
  page_count_ = static_cast<int32_t>(doc.pages.size());
  if (page_count_ == 0) return 0;
  // A zoom of 0 means whole pages (-2).
  INITZOOM = zoom == 0 ? -2 : zoom;
  // A first page outside the document is pulled into it: first_page 9 with 5 pages starts at page
  // 5.
  FIRSTPAGE = CURRENTPAGE = std::clamp(first_page, 1, page_count_);
  PAGESACROSS = across;
  PAGESDOWN = down;
  ResetPagesToPrint();
  ZOOMINDEX = 0;
  const auto& table = ZoomTable();
  // The index is 1-based, so 0 still means no table entry after the loop.
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].PERCENTILE == INITZOOM) ZOOMINDEX = static_cast<uint8_t>(i + 1);
  // For example, zoom 150 matches no entry, so Percent() returns 150 from USERPERCENTILE.
  if (ZOOMINDEX == 0) USERPERCENTILE = INITZOOM;
  if (g_view) PRINTOK = g_view->Run(*this, doc);
  // Pages are removed only when the view reports printing, so a cancelled preview leaves `doc`
  // whole.
  if (PRINTOK) DropUnselectedPages(doc);
  return PRINTOK;
}

void PrintPreview::ChooseZoom(int index) {
  // An index outside the table is ignored and the current zoom stays.
  if (index < 1 || index > static_cast<int>(ZoomTable().size())) return;
  ZOOMINDEX = static_cast<uint8_t>(index);
}

void PrintPreview::TypeZoom(std::string_view text) {
  std::string_view t = TrimView(text);
  const auto& table = ZoomTable();
  for (size_t i = 0; i < table.size(); ++i) {
    // The trimmed text must equal a menu text exactly; for example, "75% Zoom" picks entry 4.
    if (table[i].MENUTEXT == t) {
      ChooseZoom(static_cast<int>(i + 1));
      return;
    }
  }
  // "-150", "150", "150% Zoom": the number's absolute value.
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
  size_t digits = 0;
  while (digits < t.size() && digits < 5 && std::isdigit(static_cast<unsigned char>(t[digits])))
    ++digits;
  long n = digits ? std::strtol(std::string(t.substr(0, digits)).c_str(), nullptr, 10) : 0;
  if (n <= 0) return;
  USERPERCENTILE = static_cast<int16_t>(std::min(n, 32767L));
  ZOOMINDEX = 0;
}

int PrintPreview::Percent() const {
  if (ZOOMINDEX >= 1 && ZOOMINDEX <= ZoomTable().size())
    return ZoomTable()[ZOOMINDEX - 1u].PERCENTILE;
  return USERPERCENTILE;
}

void PrintPreview::SetPage(int32_t page) {
  if (page_count_ == 0) return;
  CURRENTPAGE = std::clamp(page, 1, page_count_);
  // A page already inside the shown block only moves the current page; the block does not scroll.
  if (CURRENTPAGE >= FIRSTPAGE && CURRENTPAGE < FIRSTPAGE + Block() && CURRENTPAGE <= page_count_)
    return;
  FIRSTPAGE = CURRENTPAGE;
  while (FIRSTPAGE + Block() - 1 > page_count_ && FIRSTPAGE > 1) --FIRSTPAGE;
}

bool PrintPreview::SetLayout(int16_t& across, int16_t& down, bool across_changed) {
  if (FIRSTPAGE + int32_t(across) * down - 1 <= page_count_) {
    PAGESACROSS = across;
    PAGESDOWN = down;
    return true;
  }
  int16_t& changed = across_changed ? across : down;
  while (FIRSTPAGE + int32_t(across) * down - 1 > page_count_ && across > 1 && down > 1) --changed;
  return false;
}

bool PrintPreview::AcceptLayout(int16_t across, int16_t down) {
  if (int32_t(across) * down > page_count_) return false;
  PAGESACROSS = across;
  PAGESDOWN = down;
  // An accepted layout restarts the block and the current page at page 1.
  CURRENTPAGE = FIRSTPAGE = 1;
  return true;
}

void PrintPreview::ResetPagesToPrint() { PAGESTOPRINT = "1-" + std::to_string(page_count_); }

std::vector<int> PagesOfChoice(std::string_view choice, int page_count) {
  std::vector<int> out;
  if (TrimView(choice).empty()) return out;
  // Indexed by page number, so slot 0 stays unused, and a page named twice is listed once.
  std::vector<bool> chosen(static_cast<size_t>(page_count) + 1, false);
  size_t start = 0;
  // The `<=` lets a trailing comma produce one last, empty item, which PositiveNumber turns into 0
  // and which is then ignored.
  while (start <= choice.size()) {
    size_t comma = choice.find(',', start);
    std::string_view item = choice.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    size_t dash = item.find('-');
    if (dash != std::string_view::npos) {
      long lo = PositiveNumber(item.substr(0, dash));
      long hi = PositiveNumber(item.substr(dash + 1));
      // A range is clipped to the page count: "3-20" with 5 pages gives 3, 4 and 5. A reversed
      // range ("5-3") or an open one ("3-") selects nothing.
      if (lo > 0 && hi >= lo)
        for (long n = lo; n <= std::min<long>(hi, page_count); ++n)
          chosen[static_cast<size_t>(n)] = true;
    } else {
      long n = PositiveNumber(item);
      if (n > 0 && n <= page_count) chosen[static_cast<size_t>(n)] = true;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  for (int n = 1; n <= page_count; ++n)
    if (chosen[static_cast<size_t>(n)]) out.push_back(n);
  return out;
}

bool PrintPreview::IsPageSelected(int32_t n) const {
  // Sizing to at least n lets a page beyond page_count_ be tested against the written ranges.
  std::vector<int> pages = PagesOfChoice(PAGESTOPRINT, std::max(page_count_, n));
  // binary_search relies on PagesOfChoice returning its pages in ascending order.
  return std::binary_search(pages.begin(), pages.end(), n);
}

std::vector<int> PrintPreview::SelectedPages() const {
  return PagesOfChoice(PAGESTOPRINT, page_count_);
}

void PrintPreview::DropUnselectedPages(ReportDocument& doc) const {
  std::vector<int> keep = PagesOfChoice(PAGESTOPRINT, static_cast<int>(doc.pages.size()));
  std::vector<ReportPage> pages;
  pages.reserve(keep.size());
  // Each kept number lies between 1 and the page count, so n - 1 is a valid index; pages keep
  // their ascending order.
  for (int n : keep) pages.push_back(std::move(doc.pages[static_cast<size_t>(n - 1)]));
  doc.pages = std::move(pages);
}

std::vector<int32_t> PrintPreview::ShownPages() const {
  std::vector<int32_t> out;
  if (!WholePage()) {
    if (page_count_ > 0) out.push_back(CURRENTPAGE);
    return out;
  }
  for (int32_t p = FIRSTPAGE; p < FIRSTPAGE + Block() && p <= page_count_; ++p) out.push_back(p);
  return out;
}

Rect PrintPreview::Cell(int index, int client_width, int client_height) const {
  int across = std::max<int>(PAGESACROSS, 1), down = std::max<int>(PAGESDOWN, 1);
  // Each cell's size is what remains after across + 1 gaps of 3. For example, width 400 with 2
  // across gives (400 - 9) / 2 = 195, with cells at x 3 and 201; a negative size becomes 0.
  int w = (client_width - (3 * across + 3)) / across;
  int h = (client_height - (3 * down + 3)) / down;
  int col = index % across, row = index / across;
  return {3 + col * (w + 3), 3 + row * (h + 3), std::max(w, 0), std::max(h, 0)};
}

std::string PrintPreview::PagesStatus() const {
  std::string of = " of " + std::to_string(page_count_);
  if (WholePage()) {
    std::vector<int32_t> shown = ShownPages();
    // A range such as "Seite 5-8" appears only when more than one page is shown.
    if (shown.size() > 1)
      return "Seite " + std::to_string(shown.front()) + "-" + std::to_string(shown.back()) + of;
  }
  return "Seite " + std::to_string(CURRENTPAGE) + of;
}

std::string PrintPreview::ZoomStatus() const {
  if (ZOOMINDEX >= 1 && ZOOMINDEX <= ZoomTable().size())
    return ZoomTable()[ZOOMINDEX - 1u].STATUSTEXT;
  // A typed zoom has no table text, so the status is built from the number.
  return "Zoom: " + std::to_string(USERPERCENTILE) + "%";
}

std::string PrintPreview::ZoomListText() const {
  if (ZOOMINDEX >= 1 && ZOOMINDEX <= ZoomTable().size())
    return ZoomTable()[ZOOMINDEX - 1u].MENUTEXT;
  return std::to_string(USERPERCENTILE) + "% Zoom";
}

std::string PrintPreview::PageSpinTip() const {
  return "ausgewählte Seite(n)-Nr. von 1 bis " + std::to_string(page_count_);
}

}  // namespace razazo
