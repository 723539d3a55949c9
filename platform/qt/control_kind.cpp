/*
 * Holds the control sites' helpers, the registry of control kinds, and the two calls that build a
 * control's widget and show its state. Kinds() fills the registry once, on first use, from the
 * five group functions. BuildControl and SyncControl look up the control's type there and pass a
 * ControlSite to the kind. They then do the naming, placing, input filtering, enabling and showing
 * themselves. SyncControl raises the drawn window's syncing flag only around the kind's Sync and
 * restores its earlier value afterwards, so a sync started inside another one leaves the flag as
 * it found it.
 */
#include "platform/qt/control_kind.h"

#include <QLabel>
#include <cassert>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window.h"

namespace razazo {

QWidget* ControlSite::WidgetOf(int control) const { return drawn_.Widget(control); }

void ControlSite::Watch(QObject* part) const {
  part->installEventFilter(drawn_.input);
  drawn_.inputs[part] = number_;
}

void ControlSite::ForgetTyping() const { drawn_.dirty.erase(number_); }

void ControlSite::ShowVisibility() const { razazo::ShowVisibility(window_, drawn_); }

void ControlKinds::Add(ControlType type, std::unique_ptr<ControlKind> kind) {
  // The assert only runs in debug builds; without it a second Add for a type replaces the first
  // kind.
  assert(!kinds_.count(type) && "one kind per control type");
  kinds_[type] = std::move(kind);
}

const ControlKind* ControlKinds::Find(ControlType type) const {
  auto it = kinds_.find(type);
  return it == kinds_.end() ? nullptr : it->second.get();
}

const ControlKinds& Kinds() {
  // A function-local static is built once, on the first call, and the language makes that first
  // construction thread-safe.
  static const ControlKinds kinds = [] {
    ControlKinds k;
    AddDisplayKinds(k);
    AddEntryKinds(k);
    AddButtonKinds(k);
    AddListKinds(k);
    AddSheetKinds(k);
    return k;
  }();
  return kinds;
}

bool IsContainer(ControlType type) {
  const ControlKind* kind = Kinds().Find(type);
  return kind && kind->IsContainer();
}

namespace {

// Layout position and size in pixels; an unsized side takes the widget's own.
void Place(QWidget& widget, const ControlState& c, const ControlKind& kind) {
  QPoint p = QtBackend::ToPixels(c.at.x, c.at.y);
  QSize s = QtBackend::ToPixels(QSize(c.at.width, c.at.height));
  if (s.height() <= 0) s.setHeight(widget.sizeHint().height());
  if (s.width() <= 0) s.setWidth(widget.sizeHint().width());
  // An invalid LeastSize changes nothing; a line laid out 100 by 0 gets its height from sizeHint
  // and is then at least 2 by 2.
  if (QSize least = kind.LeastSize(); least.isValid()) s = s.expandedTo(least);
  widget.setGeometry(QRect(p, s));
}

}  // namespace

void BuildControl(Window& w, QtWindow& q, int n) {
  // Neither an MDI area nor a content widget means there is nothing to draw controls into.
  if (!q.mdi && !q.content) return;
  QWidget* parent = q.main ? nullptr : q.content.data();
  if (parent == nullptr) return;  // the frame shows its menu only
  const ControlState& c = w.control(n);
  const ControlKind* kind = Kinds().Find(c.type);
  if (!kind) return;
  ControlSite site(w, q, n);
  QWidget* wid = kind->Build(site, parent);
  // A kind returns nullptr for a control drawn inside another's widget; it gets no name, filter or
  // place.
  if (!wid) return;
  // Control 7 is named "c7".
  wid->setObjectName(QStringLiteral("c%1").arg(n));
  if (!c.decl->tip.empty()) wid->setToolTip(Q(c.decl->tip));
  site.Watch(wid);
  q.widgets[n] = wid;
  Place(*wid, c, *kind);
  // A prompt's mnemonic moves to the control it stands before.
  if (kind->TakesPrompt() && n > 1 && w.control(n - 1).type == kControlPrompt) {
    // qobject_cast gives nullptr when the previous control has no widget or its widget is not a
    // QLabel.
    if (auto* prompt = qobject_cast<QLabel*>(q.Widget(n - 1))) prompt->setBuddy(wid);
  }
}

void SyncControl(Window& w, QtWindow& q, int n) {
  if (!w.HasControl(n)) return;
  const ControlState& c = w.control(n);
  const ControlKind* kind = Kinds().Find(c.type);
  if (!kind) return;
  ControlSite site(w, q, n);
  QWidget* wid = q.Widget(n);
  if (!wid) {
    // A control without a widget, such as a tab, is shown through its kind instead.
    kind->SyncElsewhere(site);
    return;
  }
  bool was = q.syncing;
  q.syncing = true;
  wid->setEnabled(c.enabled);
  Place(*wid, c, *kind);
  kind->Sync(site, *wid);
  q.syncing = was;
  // A container's change may show or hide the controls it holds, so every control's visibility is
  // redone.
  if (kind->IsContainer()) {
    ShowVisibility(w, q);
  } else {
    wid->setVisible(w.IsVisible(n));
  }
}

}  // namespace razazo
