#pragma once
// The print preview's state and rules ("Druck Vorschau"): which page is current, the block of
// pages shown in the whole-page view, the zoom (a table entry or a typed percentage), the
// status line, which commands are enabled, and the pages chosen for printing ("1-3,5"). The
// window that shows it is a PreviewView: the program installs the Qt one; without one the
// preview ends at once without printing (headless runs), and tests install fakes that act as
// the user.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report.h"

namespace razazo {

class IniManager;

struct ZoomEntry {
  int16_t PERCENTILE;  // -2 whole pages, -1 page width, else percent
  std::string MENUTEXT;
  std::string STATUSTEXT;
};
// The built-in zoom table, in menu order: "Seite (ges.)", "Seite (breit)", 50 % ... 300 %.
const std::vector<ZoomEntry>& ZoomTable();

class PrintPreview;

class PreviewView {
 public:
  virtual ~PreviewView() = default;
  // Shows `doc` in the preview until the user prints (returns 1) or leaves (0). Runs on the
  // report's runtime thread and may wait there (the other windows go on).
  virtual uint8_t Run(PrintPreview& preview, const ReportDocument& doc) = 0;
};
// The view previews use; nullptr: none (a preview then prints nothing). Not owned.
void SetPreviewView(PreviewView* view);
PreviewView* InstalledPreviewView();

class PrintPreview {
 public:
  // ShowPreview: the whole preview of `doc` with the given zoom (0: whole pages), first page and
  // block. Returns PRINTOK; when 1, the pages not chosen have been removed from `doc`. No pages:
  // 0 at once.
  uint8_t ShowPreview(ReportDocument& doc, int16_t zoom, int32_t first_page = 1, int16_t across = 1,
                      int16_t down = 1);

  // ---- what the window's controls do ---------------------------------------------------
  void ChooseZoom(int index);            // a zoom menu item (1-based entry)
  void TypeZoom(std::string_view text);  // the zoom list's entry
  void SetPage(int32_t page);            // the page spin
  void NextPage() { SetPage(CURRENTPAGE + 1); }
  void PreviousPage() { SetPage(CURRENTPAGE - 1); }
  // The layout spins: true when the block fits and the display changes; otherwise the changed
  // count is reduced (one at a time while it would not fit and neither count is 1) and the
  // display stays.
  bool SetLayout(int16_t& across, int16_t& down, bool across_changed);
  // The display dialog's OK: refused (false) while across x down exceeds the page count.
  bool AcceptLayout(int16_t across, int16_t down);
  void ResetPagesToPrint();
  bool IsPageSelected(int32_t n) const;
  std::vector<int> SelectedPages() const;  // 1-based, ascending
  void DropUnselectedPages(ReportDocument& doc) const;

  // ---- what the window shows -------------------------------------------------------------
  int32_t PageCount() const { return page_count_; }
  int Percent() const;  // -2, -1 or the percentage
  bool WholePage() const { return Percent() == -2; }
  // The pages in the cells of the whole-page view (row by row from FIRSTPAGE, only as far as
  // pages exist); the current page alone in the other views.
  std::vector<int32_t> ShownPages() const;
  // The cell of block position `index` (0-based) in a client area of that size, with a gap of
  // 3 around and between the cells.
  Rect Cell(int index, int client_width, int client_height) const;
  std::string PagesStatus() const;   // status zone 2 ("Seite 1-4 of 9")
  std::string ZoomStatus() const;    // status zone 3 ("Zoom: 75%")
  std::string ZoomListText() const;  // the zoom list's text
  bool PreviousEnabled() const { return CURRENTPAGE > 1; }
  bool NextEnabled() const { return CURRENTPAGE < page_count_; }
  bool JumpEnabled() const { return page_count_ > 1; }
  bool PageSpinEnabled() const { return page_count_ > 1; }
  bool LayoutSpinsEnabled() const { return page_count_ > 1 && WholePage(); }
  bool ChangeDisplayEnabled() const { return page_count_ >= 2 && WholePage(); }
  std::string PageSpinTip() const;

  // ---- members ---------------------------------------------------------------------------
  uint8_t ALLOWUSERZOOM = 0;
  uint8_t CONFIRMPAGES = 0;
  int32_t CURRENTPAGE = 1;
  int32_t FIRSTPAGE = 1;
  IniManager* INIMGR = nullptr;
  int16_t INITZOOM = 0;
  uint8_t MAXIMIZE = 0;
  int16_t PAGESACROSS = 1;
  int16_t PAGESDOWN = 1;
  std::string PAGESTOPRINT;
  uint8_t PRINTOK = 0;
  int16_t USERPERCENTILE = 0;
  uint8_t ZOOMINDEX = 0;

 private:
  int32_t Block() const { return WholePage() ? int32_t(PAGESACROSS) * PAGESDOWN : 1; }
  int32_t page_count_ = 0;
};

// The pages a choice such as "1-3,5" selects among `page_count` pages, ascending.
std::vector<int> PagesOfChoice(std::string_view choice, int page_count);

}  // namespace razazo
