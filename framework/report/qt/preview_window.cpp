/*
 * Builds the Qt print preview window over a PrintPreview's state and a ReportDocument, and runs it
 * on the report's thread. Each control's handler changes the state through a PrintPreview method
 * and then calls Sync. Sync copies the state back into all controls with syncing_ set, so their
 * change signals do not feed back, and then lets PreviewPages resize and repaint. Dialogs are
 * opened with open() and not exec(), so no nested event loop runs, and their answers continue in
 * signal handlers. QtPreviewView::Run shows the window, suspends its scheduler thread until
 * on_closed wakes it, and returns PRINTOK.
 */
#include "framework/report/qt/preview_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "framework/settings/ini_manager.h"
#include "platform/qt/report_painter.h"
#include "platform/threads.h"

namespace razazo {

// The area the pages are drawn in: one page at its zoom, or the cells of the whole-page view.
class PreviewPages : public QWidget {
 public:
  // Holds references to the state and the document, so both must outlive the widget; the scroll
  // area is only used to read its viewport's size.
  PreviewPages(PrintPreview& state, const ReportDocument& doc, QScrollArea* scroll)
      : state_(state), doc_(doc), scroll_(scroll) {
    // paintEvent fills its whole rect before drawing, which is what this attribute relies on.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  // Sizes itself for the zoom: the viewport for whole pages, else the page's size.
  void Relayout() {
    QSize view = scroll_->viewport()->size();
    double page_ratio = double(doc_.page_height) / doc_.page_width;
    // Percent() -2 fills the viewport (the whole-page view). -1 fits the page to the viewport's
    // width less 20, but at least 50. Any other value scales page_width by 96/254 per 100 percent.
    // Example: page_width 2100 at 100 gives int(793.7) = 793, and with page_height 2970 the widget
    // becomes 813 by int(793 * 1.414) + 20 = 1141.
    int percent = state_.Percent();
    if (percent == -2) {
      resize(view);
    } else {
      int w = percent == -1 ? std::max(view.width() - 20, 50)
                            : int(doc_.page_width / 254.0 * 96 * percent / 100.0);
      // The 20 pixels are the 10-pixel margin that paintEvent leaves on each side of a single
      // page.
      resize(w + 20, int(w * page_ratio) + 20);
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
    // Page numbers are 1-based, hence shown[i] - 1 as the index into doc_.pages.
    std::vector<int32_t> shown = state_.ShownPages();
    double ratio = double(doc_.page_height) / doc_.page_width;
    for (size_t i = 0; i < shown.size(); ++i) {
      QRectF target;
      if (state_.WholePage()) {
        // Cell i of the grid at the widget's current size. The page takes the largest width that
        // fits both the cell's width and, through the height/width ratio, its height, and is
        // centered horizontally at the cell's top.
        Rect cell = state_.Cell(static_cast<int>(i), width(), height());
        // The page keeps its proportions inside its cell.
        double w = std::min<double>(cell.width, cell.height / ratio);
        target = QRectF(cell.x + (cell.width - w) / 2, cell.y, w, w * ratio);
        // The current page is outlined in blue, 2 pixels outside its drawn rectangle, only when
        // more than one page is shown.
        if (shown[i] == state_.CURRENTPAGE && shown.size() > 1) {
          p.setPen(QPen(Qt::blue, 2));
          p.drawRect(target.adjusted(-2, -2, 2, 2));
        }
      } else {
        // In the single-page view the page spans the widget's width less the 10-pixel margins,
        // matching the size Relayout gave the widget.
        target = QRectF(10, 10, width() - 20, (width() - 20) * ratio);
      }
      PaintReportPage(p, doc_, doc_.pages[static_cast<size_t>(shown[i] - 1)], target);
    }
  }

  void mousePressEvent(QMouseEvent* e) override {
    // Clicks pick a page only in the whole-page view. Each cell is tested with the same Cell
    // geometry that paintEvent draws with, and a hit makes that page current and calls on_select.
    if (!state_.WholePage()) return;
    std::vector<int32_t> shown = state_.ShownPages();
    for (size_t i = 0; i < shown.size(); ++i) {
      Rect c = state_.Cell(static_cast<int>(i), width(), height());
      if (QRect(c.x, c.y, c.width, c.height).contains(e->position().toPoint())) {
        state_.CURRENTPAGE = shown[i];
        if (on_select) on_select();
      }
    }
  }

 public:
  // PreviewWindow sets this to Sync, so the controls follow a page picked with the mouse.
  std::function<void()> on_select;

 private:
  PrintPreview& state_;
  const ReportDocument& doc_;
  QScrollArea* scroll_;
};

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A widget's place on screen as the settings manager reads and writes it (pixels).
class WidgetPlace : public PlacedWindow {
 public:
  explicit WidgetPlace(QWidget& w) : w_(w) {}
  bool Iconized() const override { return w_.isMinimized(); }
  bool Maximized() const override { return w_.isMaximized(); }
  bool Resizable() const override { return true; }
  int X() const override { return w_.geometry().x(); }
  int Y() const override { return w_.geometry().y(); }
  int Width() const override { return w_.geometry().width(); }
  int Height() const override { return w_.geometry().height(); }
  // Only maximizing is applied; false leaves the window state as it is.
  void SetMaximized(bool m) override {
    if (m) w_.setWindowState(Qt::WindowMaximized);
  }
  void SetPosition(int x, int y) override { w_.move(x, y); }
  void SetSize(int width, int height) override {
    // Sizes of 50 pixels or less in either direction are ignored, so a stored tiny or zero size
    // cannot shrink the window.
    if (width > 50 && height > 50) w_.resize(width, height);
  }

 private:
  QWidget& w_;
};

// Settings sections under which the placements of the preview window and of the page-choice dialog
// are loaded and saved.
constexpr char kPreviewSection[] = "_PreviewWindow_";
constexpr char kAskPagesSection[] = "_PreviewAskPagesWindow_";

}  // namespace

PreviewWindow::PreviewWindow(PrintPreview& state, const ReportDocument& doc, QWidget* parent)
    : QMainWindow(parent), state_(state), doc_(doc) {
  setWindowTitle(QStringLiteral("Druck Vorschau"));
  // The window must not be deleted on close: QtPreviewView::Run keeps it on its stack and destroys
  // it when Run returns.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(900, 700);

  QMenu* report = menuBar()->addMenu(QStringLiteral("&Druck des Berichtes"));
  QAction* pages = report->addAction(QStringLiteral("&Seiten zum Druck..."));
  pages->setStatusTip(QStringLiteral("Auswahl einiger Seiten zum Druck"));
  QAction* print = report->addAction(QStringLiteral("D&ruck"));
  print->setStatusTip(QStringLiteral("Druckt den Bericht"));
  QAction* pdf = report->addAction(QStringLiteral("Als PDF speichern …"));
  QAction* exit = report->addAction(QStringLiteral("E&nde"));
  exit->setStatusTip(QStringLiteral("Ende ohne Druck des Berichtes"));
  QMenu* view = menuBar()->addMenu(QStringLiteral("Vor&schau"));
  next_ = view->addAction(QStringLiteral("&Nächste Seite(n)"));
  next_->setStatusTip(QStringLiteral("Vorschau der nächsten Seite(n) des Berichtes"));
  previous_ = view->addAction(QStringLiteral("&Vorherige Seite(n)"));
  previous_->setStatusTip(QStringLiteral("Vorschau der vorherigen Seite(n) des Berichtes"));
  jump_ = view->addAction(QStringLiteral("&Gehe zu einer Seite"));
  jump_->setStatusTip(QStringLiteral("Gehe zu einer speziellen Seite"));
  change_display_ = view->addAction(QStringLiteral("Änd&ern der Anzeige"));
  change_display_->setStatusTip(QStringLiteral("Ändern der Anzahl der Seiten in der Vorschau"));
  QMenu* zoom_menu = view->addMenu(QStringLiteral("&Zoom"));
  // Menu items and combo entries follow ZoomTable's order. ChooseZoom takes the 1-based position,
  // and Sync checks the item whose i + 1 equals ZOOMINDEX.
  const auto& table = ZoomTable();
  for (size_t i = 0; i < table.size(); ++i) {
    QAction* a = zoom_menu->addAction(Q(table[i].MENUTEXT));
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, i] {
      state_.ChooseZoom(static_cast<int>(i + 1));
      Sync();
    });
    zoom_items_.push_back(a);
  }

  QToolBar* bar = addToolBar(QStringLiteral("Vorschau"));
  QAction* tprint = bar->addAction(QStringLiteral("Druck"));
  tprint->setToolTip(QStringLiteral("Drucke den Bericht"));
  QAction* texit = bar->addAction(QStringLiteral("Ende"));
  texit->setToolTip(QStringLiteral("Ende ohne Druck des Berichtes"));
  QToolButton* tzoom = new QToolButton(bar);
  tzoom->setText(QStringLiteral("Zoom"));
  tzoom->setToolTip(QStringLiteral("Zoomen einer Seite des Berichtes"));
  // The toolbar's Zoom button pops up the same menu as Vorschau > Zoom, so both show the same
  // checked item.
  tzoom->setMenu(zoom_menu);
  tzoom->setPopupMode(QToolButton::InstantPopup);
  bar->addWidget(tzoom);
  bar->addSeparator();
  // Each spin gets a buddy label, so the label's & shortcut moves the focus to the spin.
  auto add_spin = [&](const QString& label, const QString& tip, int lo, int hi) {
    QLabel* l = new QLabel(label, bar);
    QSpinBox* s = new QSpinBox(bar);
    s->setRange(lo, hi);
    s->setToolTip(tip);
    l->setBuddy(s);
    bar->addWidget(l);
    bar->addWidget(s);
    return s;
  };
  // The page spin's range is set once, from PageCount, and is at least 1 even for a document
  // without pages.
  page_ = add_spin(QStringLiteral("&Seite:"), Q(state_.PageSpinTip()), 1,
                   std::max<int>(1, state_.PageCount()));
  page_->setObjectName(QStringLiteral("page"));
  across_ = add_spin(QStringLiteral("&Neben.:"), QStringLiteral("Anzahl der Seiten nebeneinander"),
                     1, 10);
  down_ = add_spin(QStringLiteral("&Unter.:"), QStringLiteral("Anzahl der Seiten untereinander"), 1,
                   10);
  QLabel* zl = new QLabel(QStringLiteral("Z&oom:"), bar);
  zoom_ = new QComboBox(bar);
  // The combo is editable so that a zoom can be typed and confirmed with Return (ZoomTyped).
  // NoInsert keeps typed text out of the list, so list indexes still match ZoomTable positions.
  zoom_->setEditable(true);
  zoom_->setInsertPolicy(QComboBox::NoInsert);
  zoom_->setToolTip(QStringLiteral("Setze den Zoom auf Standard oder benutze Nutzer-Angaben"));
  for (const ZoomEntry& e : table) zoom_->addItem(Q(e.MENUTEXT));
  zl->setBuddy(zoom_);
  bar->addWidget(zl);
  bar->addWidget(zoom_);
  zl->setVisible(state_.ALLOWUSERZOOM);
  zoom_->setVisible(state_.ALLOWUSERZOOM);

  scroll_ = new QScrollArea(this);
  scroll_->setBackgroundRole(QPalette::Dark);
  pages_ = new PreviewPages(state_, doc_, scroll_);
  pages_->on_select = [this] { Sync(); };
  scroll_->setWidget(pages_);
  // The viewport's resize events reach eventFilter, where the whole-page and page-width zooms are
  // laid out again.
  scroll_->viewport()->installEventFilter(this);
  setCentralWidget(scroll_);
  pages_label_ = new QLabel(this);
  zoom_label_ = new QLabel(this);
  statusBar()->addPermanentWidget(pages_label_);
  statusBar()->addPermanentWidget(zoom_label_);

  connect(pages, &QAction::triggered, this, [this] { PromptPagesToPrint(nullptr); });
  connect(print, &QAction::triggered, this, &PreviewWindow::Print);
  connect(tprint, &QAction::triggered, this, &PreviewWindow::Print);
  connect(pdf, &QAction::triggered, this, &PreviewWindow::SavePdf);
  connect(exit, &QAction::triggered, this, &QWidget::close);
  connect(texit, &QAction::triggered, this, &QWidget::close);
  connect(next_, &QAction::triggered, this, [this] {
    state_.NextPage();
    Sync();
  });
  connect(previous_, &QAction::triggered, this, [this] {
    state_.PreviousPage();
    Sync();
  });
  connect(jump_, &QAction::triggered, this, &PreviewWindow::Jump);
  connect(change_display_, &QAction::triggered, this, &PreviewWindow::ChangeDisplay);
  // setValue in Sync emits valueChanged too; the handlers return at once while syncing_ is set.
  connect(page_, &QSpinBox::valueChanged, this, &PreviewWindow::PageChanged);
  connect(across_, &QSpinBox::valueChanged, this, [this] { LayoutChanged(true); });
  connect(down_, &QSpinBox::valueChanged, this, [this] { LayoutChanged(false); });
  connect(zoom_->lineEdit(), &QLineEdit::returnPressed, this, &PreviewWindow::ZoomTyped);
  // activated is emitted only for a user's choice. The index is 0-based, while ChooseZoom expects
  // the 1-based position.
  connect(zoom_, &QComboBox::activated, this, [this](int index) {
    if (syncing_) return;
    state_.ChooseZoom(index + 1);
    Sync();
  });

  print_pages = [this](const ReportDocument& d, const std::vector<int>& chosen,
                       std::function<void(bool)> done) {
    // The printer lives as long as its dialog; nothing here waits in a loop of its own.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(printer.get(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Drucken"));
    dialog->setWindowModality(Qt::WindowModal);
    // d is captured by reference, so the document passed in must outlive the dialog. A cancelled
    // dialog reports false without printing. An empty answer from PrintReport counts as printed,
    // and any other answer is shown as a warning and reported as false.
    connect(dialog, &QDialog::finished, this, [this, printer, &d, chosen, done](int result) {
      if (result != QDialog::Accepted) return done(false);
      std::string why = PrintReport(d, *printer, chosen);
      if (!why.empty()) Warn(QStringLiteral("Druck Vorschau"), Q(why));
      done(why.empty());
    });
    dialog->open();
  };
  // Puts the state into all controls before the window is first shown.
  Sync();
}

PreviewWindow::~PreviewWindow() = default;

QString PreviewWindow::pages_status() const { return pages_label_->text(); }
QString PreviewWindow::zoom_status() const { return zoom_label_->text(); }

void PreviewWindow::Sync() {
  // syncing_ must stay set while the controls are written. Otherwise setting across_ would call
  // LayoutChanged, and so SetLayout, with across already updated but down still old. The across
  // and down spins are disabled for a single-page report whatever LayoutSpinsEnabled says.
  syncing_ = true;
  bool several = state_.PageCount() > 1;
  page_->setValue(state_.CURRENTPAGE);
  page_->setEnabled(state_.PageSpinEnabled());
  across_->setValue(state_.PAGESACROSS);
  down_->setValue(state_.PAGESDOWN);
  across_->setEnabled(several && state_.LayoutSpinsEnabled());
  down_->setEnabled(several && state_.LayoutSpinsEnabled());
  previous_->setEnabled(state_.PreviousEnabled());
  next_->setEnabled(state_.NextEnabled());
  jump_->setEnabled(state_.JumpEnabled());
  change_display_->setEnabled(state_.ChangeDisplayEnabled());
  for (size_t i = 0; i < zoom_items_.size(); ++i)
    zoom_items_[i]->setChecked(state_.ZOOMINDEX == i + 1);
  zoom_->setEditText(Q(state_.ZoomListText()));
  pages_label_->setText(Q(state_.PagesStatus()));
  zoom_label_->setText(Q(state_.ZoomStatus()));
  syncing_ = false;
  // Relayout runs after syncing_ is cleared; it only sizes and repaints the pages.
  pages_->Relayout();
}

void PreviewWindow::ZoomTyped() {
  if (syncing_) return;
  // The text goes to TypeZoom as it stands; Sync then replaces the edit text with ZoomListText for
  // the zoom the state now has.
  state_.TypeZoom(zoom_->currentText().toStdString());
  Sync();
}

void PreviewWindow::PageChanged(int page) {
  if (syncing_) return;
  state_.SetPage(page);
  Sync();
}

void PreviewWindow::LayoutChanged(bool across_changed) {
  if (syncing_) return;
  // Both spins are read, though only one changed; across_changed tells SetLayout which one the
  // user moved.
  int16_t a = static_cast<int16_t>(across_->value()), d = static_cast<int16_t>(down_->value());
  state_.SetLayout(a, d, across_changed);
  Sync();
  // When SetLayout kept values other than those asked for, Sync has shown the state's values. The
  // spins are then set back to the asked values, with syncing_ set so that this does not call
  // LayoutChanged again.
  if (a != state_.PAGESACROSS || d != state_.PAGESDOWN) {
    syncing_ = true;
    across_->setValue(a);
    down_->setValue(d);
    syncing_ = false;
  }
}

void PreviewWindow::Warn(const QString& title, const QString& text) {
  // Opened with open() and deleted on close, so the caller goes on at once instead of waiting for
  // the warning to be dismissed.
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void PreviewWindow::Jump() {
  auto* dialog = new QInputDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Gehe zu einer Berichts-Seite"));
  dialog->setLabelText(QStringLiteral("&Seite:"));
  dialog->setInputMode(QInputDialog::IntInput);
  dialog->setIntRange(1, std::max<int>(1, state_.PageCount()));
  dialog->setIntValue(state_.CURRENTPAGE);
  dialog->setOkButtonText(QStringLiteral("OK"));
  dialog->setCancelButtonText(QStringLiteral("Abbruch"));
  // intValueSelected is emitted only on OK, so cancelling leaves the page unchanged; the range is
  // 1 to PageCount, at least 1.
  connect(dialog, &QInputDialog::intValueSelected, this, [this](int page) {
    state_.SetPage(page);
    Sync();
  });
  dialog->open();
}

void PreviewWindow::ChangeDisplay() {
  auto* dialog = new QDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Change the Report Display"));
  QFormLayout* form = new QFormLayout(dialog);
  form->addRow(new QLabel(QStringLiteral("Pages Displayed"), dialog));
  QSpinBox* a = new QSpinBox(dialog);
  QSpinBox* d = new QSpinBox(dialog);
  // Each direction takes 1 to 10 pages, the same range as the toolbar spins.
  a->setRange(1, 10);
  d->setRange(1, 10);
  a->setValue(state_.PAGESACROSS);
  d->setValue(state_.PAGESDOWN);
  form->addRow(QStringLiteral("Across"), a);
  form->addRow(QStringLiteral("Down"), d);
  QPushButton* ok = new QPushButton(QStringLiteral("OK"), dialog);
  form->addRow(ok);
  // More pages than the report has are refused; the focus goes back to the first spin.
  connect(ok, &QPushButton::clicked, dialog, [this, dialog, a, d] {
    if (state_.AcceptLayout(static_cast<int16_t>(a->value()), static_cast<int16_t>(d->value()))) {
      dialog->accept();
      Sync();
    } else {
      a->setFocus();
    }
  });
  dialog->open();
}

void PreviewWindow::PromptPagesToPrint(std::function<void(bool)> done) {
  auto* dialog = new QDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Seitenauswahl für Druck"));
  QFormLayout* form = new QFormLayout(dialog);
  QLineEdit* entry = new QLineEdit(Q(state_.PAGESTOPRINT), dialog);
  // The line edit accepts at most 255 characters.
  entry->setMaxLength(255);
  form->addRow(QStringLiteral("&Seiten für Druck:"), entry);
  QHBoxLayout* buttons = new QHBoxLayout;
  QPushButton* reset = new QPushButton(QStringLiteral("&Zurücksetzen"), dialog);
  QPushButton* ok = new QPushButton(QStringLiteral("&Ok"), dialog);
  QPushButton* cancel = new QPushButton(QStringLiteral("&Abbrechen"), dialog);
  buttons->addWidget(reset);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  form->addRow(buttons);
  connect(reset, &QPushButton::clicked, dialog, [this, entry] {
    state_.ResetPagesToPrint();
    entry->setText(Q(state_.PAGESTOPRINT));
    entry->setFocus();
  });
  connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // With a settings manager, the dialog's stored placement is applied before it opens and saved
  // again when it finishes.
  if (state_.INIMGR) {
    WidgetPlace place(*dialog);
    state_.INIMGR->LoadWindowPlacement(kAskPagesSection, place);
  }
  // "&Abbrechen" keeps the text the window opened with.
  connect(dialog, &QDialog::finished, this, [this, dialog, entry, done](int result) {
    if (state_.INIMGR) state_.INIMGR->SaveWindowPlacement(kAskPagesSection, WidgetPlace(*dialog));
    // Only an accepted dialog stores the text in PAGESTOPRINT. Sync runs on cancel too, since
    // Zurücksetzen may already have changed the state. done, when set, learns whether OK was
    // pressed; the menu item passes nullptr.
    if (result == QDialog::Accepted) state_.PAGESTOPRINT = entry->text().toStdString();
    Sync();
    if (done) done(result == QDialog::Accepted);
  });
  dialog->open();
}

void PreviewWindow::Print() {
  // With CONFIRMPAGES, printing waits for the page dialog and runs only when it was accepted;
  // otherwise the current choice of pages is printed at once.
  if (state_.CONFIRMPAGES) {
    PromptPagesToPrint([this](bool ok) {
      if (ok) PrintChosen();
    });
  } else {
    PrintChosen();
  }
}

void PreviewWindow::PrintChosen() {
  // Does nothing when print_pages has been cleared. A successful print sets PRINTOK to 1 and
  // closes the window, which lets QtPreviewView::Run return that value. A failed or cancelled
  // print leaves the window open.
  if (!print_pages) return;
  print_pages(doc_, state_.SelectedPages(), [this](bool printed) {
    if (!printed) return;
    state_.PRINTOK = 1;
    close();
  });
}

void PreviewWindow::SavePdf() {
  auto* dialog = new QFileDialog(this, QStringLiteral("Als PDF speichern"), QString(),
                                 QStringLiteral("PDF (*.pdf)"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setDefaultSuffix(QStringLiteral("pdf"));
  // fileSelected is emitted only on accept. A non-empty answer from WriteReportPdf is shown
  // together with the path. The window stays open either way, and PRINTOK is not set.
  connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
    std::string why = WriteReportPdf(doc_, path.toStdString(), state_.SelectedPages());
    if (!why.empty())
      Warn(QStringLiteral("Als PDF speichern"), path + QStringLiteral(": ") + Q(why));
  });
  dialog->open();
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
    // Fixed percentages do not depend on the viewport, so only the whole-page (-2) and page-width
    // (-1) zooms are laid out again; the event is still passed on.
    int percent = state_.Percent();
    if (percent == -2 || percent == -1) pages_->Relayout();
  }
  return QMainWindow::eventFilter(watched, event);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  // closeEvent can arrive more than once; closed_ lets the placement be saved and on_closed run
  // only the first time.
  if (closed_) return;
  closed_ = true;
  if (state_.INIMGR) state_.INIMGR->SaveWindowPlacement(kPreviewSection, WidgetPlace(*this));
  if (on_closed) on_closed();
}

uint8_t QtPreviewView::Run(PrintPreview& preview, const ReportDocument& doc) {
  Scheduler& scheduler = Scheduler::Get();
  // Only a scheduler thread can wait here; called from any other thread, Run returns 0 without
  // showing a window.
  if (!scheduler.OnThread()) return 0;
  int thread = scheduler.Running();
  bool closed = false;
  PreviewWindow window(preview, doc);
  // closed is captured by reference from this frame, and the recorded thread is woken so that the
  // loop below checks it again.
  window.on_closed = [&closed, thread] {
    closed = true;
    Scheduler::Get().Wake(thread);
  };
  // A stored placement is loaded only when the preview is not to be maximized.
  if (preview.MAXIMIZE) {
    window.setWindowState(Qt::WindowMaximized);
  } else if (preview.INIMGR) {
    WidgetPlace place(window);
    preview.INIMGR->LoadWindowPlacement(kPreviewSection, place);
  }
  window.show();
  // Each wake re-checks closed. When the scheduler is ending, Run returns 0 and the window is
  // destroyed on return without having been closed.
  while (!closed) {
    if (scheduler.Ending()) return 0;
    scheduler.Suspend();
  }
  return preview.PRINTOK;
}

}  // namespace razazo
