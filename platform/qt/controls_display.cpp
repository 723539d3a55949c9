// Controls that only show something: texts, prompts, pictures, frames, lines and the progress bar.
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "platform/qt/control_kind.h"
#include "platform/qt/icons.h"
#include "platform/qt/qt_text.h"

namespace razazo {
namespace {

// True when the control lies inside an image control declared before it.
bool OverPicture(const Window& w, const ControlState& c) {
  for (int n = 1; n < c.number; ++n) {
    const ControlState& img = w.control(n);
    if (img.type != kControlImage) continue;
    const Rect& a = img.at;
    if (c.at.x >= a.x && c.at.y >= a.y && c.at.x + c.at.width <= a.x + a.width &&
        c.at.y + c.at.height <= a.y + a.height)
      return true;
  }
  return false;
}

QLabel* PlainLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

class StringKind : public ControlKind {
 public:
  QWidget* Build(const ControlSite&, QWidget* parent) const override { return PlainLabel(parent); }
  void Sync(const ControlSite& site, QWidget& widget) const override {
    static_cast<QLabel&>(widget).setText(Q(site.state().text));
    if (OverPicture(site.window(), site.state())) {
      // Text on a picture: light and bold, so it stands out from the picture. Palette and
      // font rather than a style sheet, which would bring Qt's whole style-sheet machinery in.
      if (!widget.font().bold()) {
        QPalette pal = widget.palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        widget.setPalette(pal);
        QFont f = widget.font();
        f.setBold(true);
        widget.setFont(f);
      }
    }
  }
};

// A prompt shows its mnemonic once it has a control to lend it to.
class PromptKind : public ControlKind {
 public:
  QWidget* Build(const ControlSite&, QWidget* parent) const override { return PlainLabel(parent); }
  void Sync(const ControlSite& site, QWidget& widget) const override {
    auto& l = static_cast<QLabel&>(widget);
    l.setText(l.buddy() ? Q(site.state().text) : WithoutAmpersand(site.state().text));
  }
};

class ImageKind : public ControlKind {
 public:
  QWidget* Build(const ControlSite&, QWidget* parent) const override {
    auto* l = new QLabel(parent);
    l->setScaledContents(true);
    return l;
  }
  void Sync(const ControlSite& site, QWidget& widget) const override {
    const ControlState& c = site.state();
    std::string name = !c.icon.empty() ? c.icon : c.text;
    // Drawn at the label's own size: the label then shows it as it is, where a smaller
    // picture would cost a smooth scaling on top of the drawing.
    QImage img = PictureForName(name, widget.size());
    if (img.isNull()) {
      QIcon icon = IconForName(name);
      if (!icon.isNull()) img = icon.pixmap(widget.size()).toImage();
    }
    static_cast<QLabel&>(widget).setPixmap(QPixmap::fromImage(img));
  }
};

// Box and panel: a frame around the controls it holds.
class FrameKind : public ControlKind {
 public:
  FrameKind(QFrame::Shape shape, QFrame::Shadow shadow) : shape_(shape), shadow_(shadow) {}
  QWidget* Build(const ControlSite&, QWidget* parent) const override {
    auto* f = new QFrame(parent);
    f->setFrameShape(shape_);
    f->setFrameShadow(shadow_);
    return f;
  }
  void Sync(const ControlSite&, QWidget&) const override {}
  bool IsContainer() const override { return true; }

 private:
  QFrame::Shape shape_;
  QFrame::Shadow shadow_;
};

// Across or down, whichever its layout is longer in; never too thin to see.
class LineKind : public ControlKind {
 public:
  QWidget* Build(const ControlSite& site, QWidget* parent) const override {
    const Rect& at = site.state().at;
    auto* f = new QFrame(parent);
    f->setFrameShape(at.height > at.width ? QFrame::VLine : QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
  }
  void Sync(const ControlSite&, QWidget&) const override {}
  QSize LeastSize() const override { return QSize(2, 2); }
};

// The selection is the percentage done.
class ProgressKind : public ControlKind {
 public:
  QWidget* Build(const ControlSite&, QWidget* parent) const override {
    auto* p = new QProgressBar(parent);
    p->setRange(0, 100);
    return p;
  }
  void Sync(const ControlSite& site, QWidget& widget) const override {
    static_cast<QProgressBar&>(widget).setValue(std::clamp(site.state().selection, 0, 100));
  }
};

}  // namespace

void AddDisplayKinds(ControlKinds& kinds) {
  kinds.Add(kControlString, std::make_unique<StringKind>());
  kinds.Add(kControlPrompt, std::make_unique<PromptKind>());
  kinds.Add(kControlImage, std::make_unique<ImageKind>());
  kinds.Add(kControlBox, std::make_unique<FrameKind>(QFrame::Box, QFrame::Plain));
  kinds.Add(kControlPanel, std::make_unique<FrameKind>(QFrame::Panel, QFrame::Sunken));
  kinds.Add(kControlLine, std::make_unique<LineKind>());
  kinds.Add(kControlProgress, std::make_unique<ProgressKind>());
}

}  // namespace razazo
