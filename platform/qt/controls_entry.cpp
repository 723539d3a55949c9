// Controls typed into: the one-line entry (and spin), the multi-line text.
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/qt/control_kind.h"
#include "platform/qt/qt_text.h"

namespace razazo {
namespace {

// The screen text follows the model's unless the user has typed and not yet left the field.
class LineEntryKind : public ControlKind {
 public:
  // A picture starting with 'n' or 'N' is a number, so the field is right-aligned.
  QWidget* Build(const ControlSite& site, QWidget* parent) const override {
    const ControlDecl& d = site.decl();
    auto* e = new QLineEdit(parent);
    if (!d.picture.empty() && (d.picture[0] == 'n' || d.picture[0] == 'N'))
      e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setReadOnly(d.read_only);
    // Every change of the text, typed or not, goes to Type; changes made during a sync are not
    // taken as input.
    QObject::connect(e, &QLineEdit::textChanged, e,
                     [in = site.input()](const QString& t) { in.Type(t); });
    return e;
  }
  void Sync(const ControlSite& site, QWidget& widget) const override {
    const ControlState& c = site.state();
    auto& e = static_cast<QLineEdit&>(widget);
    // The text is only set when it differs, since setText emits textChanged and moves the caret
    // even for equal text.
    if (!c.edited && e.text() != Q(c.text)) e.setText(Q(c.text));
    // With the model no longer edited, the dirty mark goes, so leaving the field hands no typed
    // text over.
    if (!c.edited) site.ForgetTyping();
  }
  bool TakesPrompt() const override { return true; }
  bool IsTyped() const override { return true; }
};

class TextKind : public ControlKind {
 public:
  QWidget* Build(const ControlSite& site, QWidget* parent) const override {
    auto* e = new QPlainTextEdit(parent);
    // Tab moves the focus rather than inserting a tab character.
    e->setTabChangesFocus(true);
    e->setReadOnly(site.decl().read_only);
    QObject::connect(e, &QPlainTextEdit::textChanged, e,
                     [in = site.input(), e] { in.Type(e->toPlainText()); });
    return e;
  }
  void Sync(const ControlSite& site, QWidget& widget) const override {
    const ControlState& c = site.state();
    auto& e = static_cast<QPlainTextEdit&>(widget);
    if (!c.edited && e.toPlainText() != Q(c.text)) e.setPlainText(Q(c.text));
    if (!c.edited) site.ForgetTyping();
  }
  bool TakesPrompt() const override { return true; }
  bool IsTyped() const override { return true; }
  // Enter inserts a new line here instead of pressing the default button.
  bool KeepsEnter() const override { return true; }
};

}  // namespace

void AddEntryKinds(ControlKinds& kinds) {
  kinds.Add(kControlEntry, std::make_unique<LineEntryKind>());
  // A spin is drawn as a plain one-line entry.
  kinds.Add(kControlSpin, std::make_unique<LineEntryKind>());
  kinds.Add(kControlText, std::make_unique<TextKind>());
}

}  // namespace razazo
