// The sheet and its tabs: a frame with a tab bar on top; each tab is a page of controls (their
// parent), shown while its sheet has it selected.
#include <QFrame>
#include <QTabBar>
#include <algorithm>

#include "platform/qt/control_kind.h"
#include "platform/qt/qt_text.h"

namespace razazo {
namespace {

QString TabBarName() { return QStringLiteral("tabs"); }

QTabBar* TabBarOf(QWidget* sheet) {
  return sheet ? sheet->findChild<QTabBar*>(TabBarName()) : nullptr;
}

// The selection is the chosen tab, 1-based in declaration order.
class SheetKind : public ControlKind {
 public:
  QWidget* Build(const ControlSite& site, QWidget* parent) const override {
    const Window& w = site.window();
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QTabBar(f);
    bar->setObjectName(TabBarName());
    bar->setExpanding(false);
    bar->setDrawBase(true);
    for (int t = 1; t <= w.ControlCount(); ++t) {
      const ControlState& tab = w.control(t);
      if (tab.type == kControlTab && tab.decl->parent == site.number()) bar->addTab(Q(tab.text));
    }
    bar->move(2, 0);
    bar->adjustSize();
    QObject::connect(bar, &QTabBar::currentChanged, bar, [in = site.input()](int index) {
      in.Run([index](Window& m, int n) {
        if (m.Choice(n) != index + 1) m.UserChooseTab(n, index + 1);
      });
    });
    return f;
  }
  void Sync(const ControlSite& site, QWidget& widget) const override {
    int selection = site.state().selection;
    if (QTabBar* bar = TabBarOf(&widget)) {
      if (selection >= 1 && selection <= bar->count()) bar->setCurrentIndex(selection - 1);
      bar->resize(std::min(bar->sizeHint().width(), std::max(0, widget.width() - 4)),
                  bar->sizeHint().height());
    }
  }
  bool IsContainer() const override { return true; }
};

// No widget of its own: its caption and state live in its sheet's tab bar.
class TabKind : public ControlKind {
 public:
  QWidget* Build(const ControlSite&, QWidget*) const override { return nullptr; }
  void Sync(const ControlSite&, QWidget&) const override {}
  void SyncElsewhere(const ControlSite& site) const override {
    const Window& w = site.window();
    const ControlState& c = site.state();
    int sheet = c.decl->parent;
    if (QTabBar* bar = TabBarOf(site.WidgetOf(sheet))) {
      int index = 0;
      for (int t = 1; t < site.number(); ++t)
        if (w.control(t).type == kControlTab && w.control(t).decl->parent == sheet) ++index;
      if (index < bar->count()) {
        bar->setTabText(index, Q(c.text));
        bar->setTabEnabled(index, c.enabled);
      }
    }
    site.ShowVisibility();
  }
  bool IsContainer() const override { return true; }
};

}  // namespace

void AddSheetKinds(ControlKinds& kinds) {
  kinds.Add(kControlSheet, std::make_unique<SheetKind>());
  kinds.Add(kControlTab, std::make_unique<TabKind>());
}

}  // namespace razazo
