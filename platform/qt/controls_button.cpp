// Controls pressed or chosen: the button, the check box, and the option group with its radios
// (and the plain group, which only frames).
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "platform/qt/control_kind.h"
#include "platform/qt/icons.h"
#include "platform/qt/qt_text.h"

namespace razazo {
namespace {

// Enter presses the window's default button; a button never takes it on focus by itself.
class ButtonKind : public ControlKind {
 public:
  QWidget* Build(const ControlSite& site, QWidget* parent) const override {
    auto* b = new QPushButton(parent);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, b, [in = site.input()] { in.Press(); });
    return b;
  }
  void Sync(const ControlSite& site, QWidget& widget) const override {
    const ControlState& c = site.state();
    auto& b = static_cast<QPushButton&>(widget);
    b.setText(Q(c.text));
    b.setIcon(IconForName(c.icon));
    b.setDefault(site.window().GetProperty(site.number(), kPropDefault).AsLong() != 0);
  }
};

// The model turns the check over when the press reaches its thread; the box shows the result.
class CheckKind : public ControlKind {
 public:
  QWidget* Build(const ControlSite& site, QWidget* parent) const override {
    auto* b = new QCheckBox(parent);
    QObject::connect(b, &QCheckBox::clicked, b, [in = site.input()] { in.Press(); });
    return b;
  }
  void Sync(const ControlSite& site, QWidget& widget) const override {
    auto& b = static_cast<QCheckBox&>(widget);
    b.setText(Q(site.state().text));
    b.setChecked(site.state().selection != 0);
  }
};

// A titled frame. An option group also holds the button group its radios join, and marks the
// radio its selection (1-based among its radios) names.
class GroupKind : public ControlKind {
 public:
  explicit GroupKind(bool option) : option_(option) {}
  QWidget* Build(const ControlSite&, QWidget* parent) const override {
    auto* g = new QGroupBox(parent);
    if (option_) {
      auto* group = new QButtonGroup(g);
      group->setExclusive(true);
    }
    return g;
  }
  void Sync(const ControlSite& site, QWidget& widget) const override {
    const ControlState& c = site.state();
    static_cast<QGroupBox&>(widget).setTitle(Q(c.text));
    if (!option_) return;
    const Window& w = site.window();
    int index = 0;
    for (int r = 1; r <= w.ControlCount(); ++r) {
      const ControlState& radio = w.control(r);
      if (radio.type != kControlRadio || radio.decl->parent != site.number()) continue;
      ++index;
      if (auto* b = qobject_cast<QRadioButton*>(site.WidgetOf(r)))
        b->setChecked(index == c.selection);
    }
  }
  bool IsContainer() const override { return true; }

 private:
  bool option_;
};

// Checked by its option group's state only, never by Qt on its own.
class RadioKind : public ControlKind {
 public:
  QWidget* Build(const ControlSite& site, QWidget* parent) const override {
    auto* r = new QRadioButton(parent);
    r->setAutoExclusive(false);
    if (QWidget* option = site.WidgetOf(site.decl().parent)) {
      if (auto* group = option->findChild<QButtonGroup*>(QString(), Qt::FindDirectChildrenOnly))
        group->addButton(r);
    }
    QObject::connect(r, &QRadioButton::clicked, r, [in = site.input()] { in.Press(); });
    return r;
  }
  void Sync(const ControlSite& site, QWidget& widget) const override {
    static_cast<QRadioButton&>(widget).setText(Q(site.state().text));
  }
};

}  // namespace

void AddButtonKinds(ControlKinds& kinds) {
  kinds.Add(kControlButton, std::make_unique<ButtonKind>());
  kinds.Add(kControlCheck, std::make_unique<CheckKind>());
  kinds.Add(kControlGroup, std::make_unique<GroupKind>(false));
  kinds.Add(kControlOption, std::make_unique<GroupKind>(true));
  kinds.Add(kControlRadio, std::make_unique<RadioKind>());
}

}  // namespace razazo
