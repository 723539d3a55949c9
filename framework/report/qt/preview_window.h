#pragma once
// The print preview on screen ("Druck Vorschau"): a window over a PrintPreview's state that
// draws the pages it shows from their descriptions, at the zoom it shows them, when it shows
// them. "D&ruck" prints the chosen pages through Qt's print dialog, "Als PDF speichern …"
// writes them as a PDF. A Qt-using part of the report framework, apart from it so that the
// framework and its tests build without Qt Widgets.
#include <QMainWindow>
#include <functional>

#include "framework/report/print_preview.h"

class QComboBox;
class QLabel;
class QSpinBox;
class QAction;
class QScrollArea;

namespace razazo {

class PreviewPages;

class PreviewWindow : public QMainWindow {
 public:
  // REQUIRES: `state` and `doc` outlive the window; `state` was prepared by ShowPreview.
  PreviewWindow(PrintPreview& state, const ReportDocument& doc, QWidget* parent = nullptr);
  ~PreviewWindow() override;

  // Called once when the window closes (after print or exit).
  std::function<void()> on_closed;

  // The controls, for tests that act as the user.
  QSpinBox* page_spin() const { return page_; }
  QSpinBox* across_spin() const { return across_; }
  QSpinBox* down_spin() const { return down_; }
  QComboBox* zoom_list() const { return zoom_; }
  QAction* next_action() const { return next_; }
  QAction* previous_action() const { return previous_; }
  QAction* jump_action() const { return jump_; }
  QAction* change_display_action() const { return change_display_; }
  QString pages_status() const;
  QString zoom_status() const;

  // Shows the state anew (after a change made from outside).
  void Sync();
  // "D&ruck": the page choice first when CONFIRMPAGES, then the chosen pages go to
  // `print_pages`; the window closes when they were printed. No dialog here waits in an event
  // loop of its own: each opens, and its answer continues the work.
  void Print();
  // Prints pages and calls `done` with whether they were printed: Qt's print dialog and the
  // printer by default; tests replace it.
  std::function<void(const ReportDocument&, const std::vector<int>&, std::function<void(bool)>)>
      print_pages;
  // "Als PDF speichern …": a file dialog, then the chosen pages as a PDF.
  void SavePdf();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The viewport's resizes: whole pages and the page width follow the window's size.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ZoomTyped();
  void PageChanged(int page);
  void LayoutChanged(bool across_changed);
  void Jump();
  void ChangeDisplay();
  void PromptPagesToPrint(std::function<void(bool)> done);
  void PrintChosen();
  void Warn(const QString& title, const QString& text);

  PrintPreview& state_;
  const ReportDocument& doc_;
  PreviewPages* pages_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QSpinBox* page_ = nullptr;
  QSpinBox* across_ = nullptr;
  QSpinBox* down_ = nullptr;
  QComboBox* zoom_ = nullptr;
  QAction* next_ = nullptr;
  QAction* previous_ = nullptr;
  QAction* jump_ = nullptr;
  QAction* change_display_ = nullptr;
  std::vector<QAction*> zoom_items_;
  QLabel* pages_label_ = nullptr;
  QLabel* zoom_label_ = nullptr;
  bool syncing_ = false;
  bool closed_ = false;
};

// The preview view the program installs: shows a PreviewWindow and lets the report's runtime
// thread wait until it closes, while the other windows go on.
class QtPreviewView : public PreviewView {
 public:
  uint8_t Run(PrintPreview& preview, const ReportDocument& doc) override;
};

}  // namespace razazo
