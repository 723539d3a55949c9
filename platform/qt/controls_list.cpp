// Controls that offer rows: the list (a page of rows the program fills and scrolls) and the drop
// list and combo.
#include <QAbstractTableModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTreeView>
#include <QWheelEvent>
#include <algorithm>
#include <functional>

#include "platform/qt/control_kind.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_text.h"

namespace razazo {
namespace {

Qt::Alignment AlignmentOf(const ListColumn& column) {
  Qt::Alignment a = column.align == 'R'   ? Qt::AlignRight
                    : column.align == 'C' ? Qt::AlignHCenter
                                          : Qt::AlignLeft;
  return a | Qt::AlignVCenter;
}

// The rows of the program's page (ControlState::rows: one screenful, never the whole file) as
// an item model, with the columns of the list's format. It holds the page's texts only; the
// program reads its data page by page and hands each page over whole.
class PageModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void SetColumns(std::vector<ListColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
  }
  // Takes the page; only the cells that changed are redrawn when the row count stays.
  void SetRows(const std::vector<std::vector<std::string>>& rows) {
    std::vector<QStringList> next;
    next.reserve(rows.size());
    for (const auto& cells : rows) {
      QStringList row;
      for (const std::string& cell : cells) row << Q(cell);
      next.push_back(std::move(row));
    }
    if (next.size() != rows_.size()) {
      beginResetModel();
      rows_ = std::move(next);
      endResetModel();
      return;
    }
    for (size_t r = 0; r < next.size(); ++r) {
      if (next[r] == rows_[r]) continue;
      rows_[r] = std::move(next[r]);
      const int row = static_cast<int>(r);
      emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : std::max(1, static_cast<int>(columns_.size()));
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const QStringList& row = rows_[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole)
      return index.column() < row.size() ? row[index.column()] : QString();
    if (role == Qt::TextAlignmentRole && index.column() < static_cast<int>(columns_.size()))
      return static_cast<int>(AlignmentOf(columns_[static_cast<size_t>(index.column())]));
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section >= static_cast<int>(columns_.size())) return {};
    const ListColumn& c = columns_[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) return WithoutAmpersand(c.header);
    if (role == Qt::TextAlignmentRole) return static_cast<int>(AlignmentOf(c));
    return {};
  }

 private:
  std::vector<ListColumn> columns_;
  std::vector<QStringList> rows_;
};

// The list's drawing: an item view over the page model and a vertical scroll bar of its own
// that stands for the program's position in its data (0..100), not for the rows drawn. Qt's own
// bar stays off: every row of the page fits, and the program decides what scrolling means.
class PageList : public QTreeView {
 public:
  explicit PageList(QWidget* parent)
      : QTreeView(parent), model_(new PageModel(this)), bar_(new QScrollBar(Qt::Vertical, this)) {
    setModel(model_);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bar_->setRange(0, 100);
    bar_->setSingleStep(1);
    bar_->setPageStep(10);
    bar_->hide();
  }
  PageModel* page() const { return model_; }
  QScrollBar* bar() const { return bar_; }
  int Rows() const { return model_->rowCount(); }
  // The row (1-based) at a point of the viewport; 0 for none.
  int RowAt(const QPoint& pos) const {
    QModelIndex i = indexAt(pos);
    return i.isValid() ? i.row() + 1 : 0;
  }
  // Told, after each change of the list's size, once the change has settled.
  std::function<void()> on_resized;
  // The rows that fit the list's height, at least 1.
  int RowsThatFit() const {
    int row = Rows() > 0 ? sizeHintForRow(0) : -1;
    if (row <= 0) row = fontMetrics().height() + 4;
    return std::max(1, viewport()->height() / row);
  }
  // Places the bar at the right edge, beside the rows and the header.
  void updateGeometries() override {
    if (placing_) return;
    placing_ = true;
    QTreeView::updateGeometries();
    const int w = bar_->isHidden() ? 0 : bar_->sizeHint().width();
    QMargins m = viewportMargins();
    if (m.right() != w) setViewportMargins(m.left(), m.top(), w, m.bottom());
    const QRect vg = viewport()->geometry();
    header()->setGeometry(vg.left(), vg.top() - m.top(), vg.width(), m.top());
    bar_->setGeometry(vg.right() + 1, vg.top() - m.top(), w, vg.height() + m.top());
    placing_ = false;
  }

 protected:
  void resizeEvent(QResizeEvent* ev) override {
    QTreeView::resizeEvent(ev);
    if (on_resized)
      QMetaObject::invokeMethod(
          this, [this] { on_resized(); }, Qt::QueuedConnection);
  }

 private:
  PageModel* model_;
  QScrollBar* bar_;
  bool placing_ = false;
};

// Every move of the bar is a scroll event of the program's; the bar shows the program's
// position again when the program answers, so a click does not move it by itself.
int ScrollEventOf(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      return kEventScrollDown;
    case QAbstractSlider::SliderSingleStepSub:
      return kEventScrollUp;
    case QAbstractSlider::SliderPageStepAdd:
      return kEventPageDown;
    case QAbstractSlider::SliderPageStepSub:
      return kEventPageUp;
    case QAbstractSlider::SliderToMinimum:
      return kEventScrollTop;
    case QAbstractSlider::SliderToMaximum:
      return kEventScrollBottom;
    default:
      return 0;
  }
}

// The list shows the rows the program gave it, columns from its format. Moving past the first or
// last row, paging, the wheel and the scroll bar do not move within the widget: they ask the
// program for other rows (the scroll events).
class ListKind : public ControlKind {
 public:
  QWidget* Build(const ControlSite& site, QWidget* parent) const override {
    auto* t = new PageList(parent);
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setAllColumnsShowFocus(true);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The selected row stays marked while the focus is on a button.
    QPalette pal = t->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    t->setPalette(pal);
    std::vector<ListColumn> cols = ParseListFormat(site.decl().format);
    t->page()->SetColumns(cols);
    t->header()->setStretchLastSection(true);
    t->header()->setSectionsMovable(false);
    for (size_t i = 0; i < cols.size(); ++i) {
      // The header stays readable when the format gives it less room than its text needs.
      int width = QtBackend::ToPixels(cols[i].width, 0).x();
      width = std::max(width, t->header()->sectionSizeHint(static_cast<int>(i)));
      if (cols[i].width > 0) t->setColumnWidth(static_cast<int>(i), width);
    }
    QObject::connect(t->selectionModel(), &QItemSelectionModel::currentChanged, t,
                     [in = site.input()](const QModelIndex& current, const QModelIndex&) {
                       if (!current.isValid()) return;
                       int row = current.row() + 1;
                       in.Run([row](Window& m, int n) {
                         if (m.Choice(n) != row) m.UserChooseRow(n, row);
                       });
                     });
    QScrollBar* bar = t->bar();
    QObject::connect(
        bar, &QAbstractSlider::actionTriggered, bar, [in = site.input(), bar](int action) {
          int event = ScrollEventOf(action);
          if (event == 0) return;  // a drag reports when the thumb is let go
          in.Run([event, bar](Window& m, int n) {
            // The thumb stays where the program put it until it answers.
            bar->setSliderPosition(static_cast<int>(m.GetProperty(n, kPropVScrollPos).AsLong()));
            m.UserScroll(n, event);
          });
        });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [in = site.input(), bar] {
      in.Run([bar](Window& m, int n) {
        m.SetProperty(n, kPropVScrollPos, Value::Long(bar->sliderPosition()));
        m.UserScroll(n, kEventScrollDrag);
      });
    });
    // The program reads a page of as many rows as the list shows. A list that now shows more
    // or fewer rows tells its window so, as a resize does, so that it reloads at once.
    t->on_resized = [in = site.input(), t] {
      in.Run([t](Window& m, int n) {
        int fit = t->RowsThatFit();
        if (m.GetProperty(n, kPropItems).AsLong() == fit) return;
        m.SetProperty(n, kPropItems, Value::Long(fit));
        if (m.AcceptsInput()) m.UserResize(m.size());
      });
    };
    site.Watch(t->viewport());
    return t;
  }

  void Sync(const ControlSite& site, QWidget& widget) const override {
    const ControlState& c = site.state();
    auto& t = static_cast<PageList&>(widget);
    t.page()->SetRows(c.rows);
    QItemSelectionModel* sel = t.selectionModel();
    if (c.selection >= 1 && c.selection <= t.Rows()) {
      QModelIndex i = t.page()->index(c.selection - 1, 0);
      if (sel->currentIndex() != i)
        sel->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      t.scrollTo(i);
    } else if (sel->currentIndex().isValid()) {
      sel->clear();
    }
    const Window& w = site.window();
    const bool shown = w.GetProperty(site.number(), kPropVScroll).AsLong() != 0;
    if (shown == t.bar()->isHidden()) {
      t.bar()->setHidden(!shown);
      t.updateGeometries();
    }
    if (!t.bar()->isSliderDown())
      t.bar()->setValue(static_cast<int>(w.GetProperty(site.number(), kPropVScrollPos).AsLong()));
  }

  bool TakesPrompt() const override { return true; }

  bool Key(Window& w, int n, QWidget* widget, int code) const override {
    auto* t = dynamic_cast<PageList*>(widget);
    int rows = t ? t->Rows() : 0;
    int row = w.Choice(n);
    int scroll = 0;
    if (code == kKeyUp && row <= 1)
      scroll = kEventScrollUp;
    else if (code == kKeyDown && row >= rows)
      scroll = kEventScrollDown;
    else if (code == kKeyPgUp)
      scroll = kEventPageUp;
    else if (code == kKeyPgDn)
      scroll = kEventPageDown;
    else if (code == kKeyHome + kKeyCtrl || code == kKeyHome)
      scroll = kEventScrollTop;
    else if (code == kKeyEnd + kKeyCtrl || code == kKeyEnd)
      scroll = kEventScrollBottom;
    if (scroll == 0) return false;
    w.UserScroll(n, scroll);
    return true;
  }

  bool Mouse(Window& w, int n, QWidget* widget, QEvent& ev) const override {
    if (!w.AcceptsInput()) return false;
    switch (ev.type()) {
      case QEvent::MouseButtonPress: {
        // The program selects the row under the mouse itself when the button is let go.
        auto& me = static_cast<QMouseEvent&>(ev);
        if (me.button() != Qt::RightButton) return false;
        auto* t = dynamic_cast<PageList*>(widget);
        int row = t ? t->RowAt(me.pos()) : 0;
        w.SetProperty(n, kPropMouseDownRow, Value::Long(row));
        return false;  // the program's alert on the right button still sees it
      }
      case QEvent::MouseButtonRelease: {
        auto& me = static_cast<QMouseEvent&>(ev);
        if (me.button() != Qt::RightButton || !w.IsAlerted(n, kKeyMouseRightUp)) return false;
        w.UserKey(kKeyMouseRightUp, n);
        return true;
      }
      case QEvent::MouseButtonDblClick:
        // Opens the row, alerted or not.
        w.UserKey(kKeyMouseLeft2, n);
        return true;
      case QEvent::Wheel:
        w.UserScroll(n, static_cast<QWheelEvent&>(ev).angleDelta().y() > 0 ? kEventScrollUp
                                                                           : kEventScrollDown);
        return true;
      default:
        return false;
    }
  }
};

// The rows the program gave it, else the layout's items. The drop list chooses a row; the combo
// is an entry whose drop list offers texts to take.
class ChoiceBoxKind : public ControlKind {
 public:
  explicit ChoiceBoxKind(bool editable) : editable_(editable) {}

  QWidget* Build(const ControlSite& site, QWidget* parent) const override {
    auto* b = new QComboBox(parent);
    b->setEditable(editable_);
    QObject::connect(b, QOverload<int>::of(&QComboBox::activated), b,
                     [in = site.input()](int index) {
                       in.Run([index](Window& m, int n) { m.UserChooseRow(n, index + 1); });
                     });
    if (QLineEdit* e = b->lineEdit()) {
      QObject::connect(e, &QLineEdit::textEdited, e,
                       [in = site.input()](const QString& t) { in.Type(t); });
      site.Watch(e);
    }
    return b;
  }

  void Sync(const ControlSite& site, QWidget& widget) const override {
    const ControlState& c = site.state();
    auto& b = static_cast<QComboBox&>(widget);
    QStringList items;
    if (!c.rows.empty()) {
      for (const auto& cells : c.rows) items << (cells.empty() ? QString() : Q(cells[0]));
    } else {
      for (const std::string& s : c.decl->items) items << Q(s);
    }
    QStringList now;
    for (int i = 0; i < b.count(); ++i) now << b.itemText(i);
    if (now != items) {
      b.clear();
      b.addItems(items);
    }
    if (editable_) {
      if (!c.edited && b.currentText() != Q(c.text)) b.setEditText(Q(c.text));
      if (!c.edited) site.ForgetTyping();
      // A completed entry shows the completed part selected after the caret.
      auto from = c.properties.find(kPropSelStart);
      auto to = c.properties.find(kPropSelEnd);
      if (QLineEdit* e = b.lineEdit();
          e && from != c.properties.end() && to != c.properties.end()) {
        int start = static_cast<int>(from->second.AsLong()) - 1;
        int end = static_cast<int>(to->second.AsLong());
        if (start >= 0 && end > start && end <= e->text().size())
          e->setSelection(start, end - start);
      }
    } else {
      b.setCurrentIndex(c.selection - 1);
    }
  }

  bool TakesPrompt() const override { return true; }
  bool IsTyped() const override { return editable_; }

 private:
  bool editable_;
};

}  // namespace

void AddListKinds(ControlKinds& kinds) {
  kinds.Add(kControlList, std::make_unique<ListKind>());
  kinds.Add(kControlDropList, std::make_unique<ChoiceBoxKind>(false));
  kinds.Add(kControlCombo, std::make_unique<ChoiceBoxKind>(true));
}

}  // namespace razazo
