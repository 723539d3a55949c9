// Controls that offer rows: the list (a page of rows the program fills and scrolls) and the drop
// list and combo.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>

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

// The list shows the rows the program gave it (ControlState::rows), columns from its format.
// Moving past the first or last row, paging and the wheel do not move within the widget: they
// ask the program for other rows (the scroll events).
class ListKind : public ControlKind {
 public:
  QWidget* Build(const ControlSite& site, QWidget* parent) const override {
    auto* t = new QTreeWidget(parent);
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setAllColumnsShowFocus(true);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    std::vector<ListColumn> cols = ParseListFormat(site.decl().format);
    t->setColumnCount(std::max<int>(1, static_cast<int>(cols.size())));
    QStringList headers;
    for (const ListColumn& col : cols) headers << WithoutAmpersand(col.header);
    t->setHeaderLabels(headers);
    t->header()->setStretchLastSection(true);
    for (size_t i = 0; i < cols.size(); ++i) {
      if (cols[i].width > 0)
        t->setColumnWidth(static_cast<int>(i), QtBackend::ToPixels(cols[i].width, 0).x());
      t->headerItem()->setTextAlignment(static_cast<int>(i), AlignmentOf(cols[i]));
    }
    QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                     [in = site.input(), t](QTreeWidgetItem* item, QTreeWidgetItem*) {
                       if (!item) return;
                       int row = t->indexOfTopLevelItem(item) + 1;
                       in.Run([row](Window& m, int n) {
                         if (m.Choice(n) != row) m.UserChooseRow(n, row);
                       });
                     });
    site.Watch(t->viewport());
    return t;
  }

  void Sync(const ControlSite& site, QWidget& widget) const override {
    const ControlState& c = site.state();
    auto& t = static_cast<QTreeWidget&>(widget);
    bool same = t.topLevelItemCount() == static_cast<int>(c.rows.size());
    for (int r = 0; same && r < t.topLevelItemCount(); ++r) {
      QTreeWidgetItem* item = t.topLevelItem(r);
      const auto& cells = c.rows[static_cast<size_t>(r)];
      for (size_t k = 0; same && k < cells.size(); ++k)
        same = item->text(static_cast<int>(k)) == Q(cells[k]);
    }
    if (!same) {
      t.clear();
      std::vector<ListColumn> cols =
          ParseListFormat(site.window().GetProperty(site.number(), kPropFormat).AsText());
      for (const auto& cells : c.rows) {
        auto* item = new QTreeWidgetItem(&t);
        for (size_t k = 0; k < cells.size(); ++k) {
          item->setText(static_cast<int>(k), Q(cells[k]));
          if (k < cols.size()) item->setTextAlignment(static_cast<int>(k), AlignmentOf(cols[k]));
        }
      }
    }
    if (c.selection >= 1 && c.selection <= t.topLevelItemCount()) {
      t.setCurrentItem(t.topLevelItem(c.selection - 1));
    } else {
      t.setCurrentItem(nullptr);
    }
  }

  bool TakesPrompt() const override { return true; }

  bool Key(Window& w, int n, QWidget* widget, int code) const override {
    auto* t = qobject_cast<QTreeWidget*>(widget);
    int rows = t ? t->topLevelItemCount() : 0;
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
        // The row under the mouse becomes the current one before a popup asks for it.
        auto& me = static_cast<QMouseEvent&>(ev);
        if (me.button() != Qt::RightButton) return false;
        if (auto* t = qobject_cast<QTreeWidget*>(widget)) {
          if (QTreeWidgetItem* item = t->itemAt(me.pos())) t->setCurrentItem(item);
        }
        return false;  // the program's alert on the right button still sees it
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
      if (QLineEdit* e = b.lineEdit(); e && from != c.properties.end() && to != c.properties.end()) {
        int start = static_cast<int>(from->second.AsLong()) - 1;
        int end = static_cast<int>(to->second.AsLong());
        if (start >= 0 && end > start && end <= e->text().size()) e->setSelection(start, end - start);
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
