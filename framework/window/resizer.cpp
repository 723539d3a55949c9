#include "framework/window/resizer.h"

#include <algorithm>

#include "platform/decimal.h"

namespace razazo {
namespace {

// A control the program keeps out of the resizer's hands, and a group drawn as an entry.
constexpr int kPropNoResize = 31257;
constexpr int kPropGroupAsEntry = 31840;

struct Rules {
  uint16_t positional;
  uint16_t resize;
};

// The default rules of a control type under an application strategy.
Rules DefaultRules(int type, uint8_t strategy) {
  if (strategy == 3) return {PositionLockX + PositionLockY, ResizeLockWidth + ResizeLockHeight};
  const bool second = strategy == 2;
  switch (type) {
    case kControlButton:
      return {PositionFixNearestX + PositionFixNearestY, ResizeLockWidth + ResizeLockHeight};
    case kControlCheck:
    case kControlRadio:
      return {PositionMove, ResizeLockWidth + ResizeLockHeight};
    case kControlEntry:
    case kControlSpin:
    case 16:  // drop list
    case kControlCombo:
      return {static_cast<uint16_t>(second ? PositionFixTop : PositionMove), ResizeLockHeight};
    case kControlPrompt:
      return second ? Rules{PositionFixTop, ResizeLockHeight} : Rules{PositionMove, ResizeScale};
    case kControlBox:
    case kControlPanel:
    case kControlList:
    case kControlText:
    case kControlGroup:
    case kControlSheet:
    case kControlOption:
      return second ? Rules{PositionFixLeft + PositionFixTop,
                            ResizeConstantRight + ResizeConstantBottom}
                    : Rules{PositionMove, ResizeScale};
    default:
      return {PositionMove, ResizeScale};
  }
}

bool Managed(int type) {
  return type >= 1 && type <= 127 && type != 19 && type != 20 && type != kControlTab;
}

Rect RectOf(const Window& w, int control) {
  return {static_cast<int>(w.GetProperty(control, kPropXPos).AsLong()),
          static_cast<int>(w.GetProperty(control, kPropYPos).AsLong()),
          static_cast<int>(w.GetProperty(control, kPropWidth).AsLong()),
          static_cast<int>(w.GetProperty(control, kPropHeight).AsLong())};
}

bool SameRect(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

int32_t ToLong(const Decimal& d) { return static_cast<int32_t>(d.ToInt64()); }

// One axis of ResizeControl: the new start and length of a control from its parent's designed
// start and length (o, ol), new start and length (n, nl), the control's designed start and
// length (c, cl), the axis rule (0..5), whether the length is locked, and whether the far edge
// keeps its distance to the parent's far edge.
struct Axis {
  int32_t start;
  int32_t length;
};
Axis ResizeAxis(int32_t o, int32_t ol, int32_t n, int32_t nl, int32_t c, int32_t cl, int rule,
                bool lock, bool constant_far) {
  // The ratio is held with four decimals, as the runtime's decimal variable holds it.
  const Decimal r = ol != 0 ? (Decimal(nl) / Decimal(ol)).RoundToDecimals(4) : Decimal(1);
  const Decimal scale = lock ? Decimal(1) : r;
  const int32_t d = c - o;
  int32_t length = cl;
  if (!constant_far && !lock) length = ToLong(Decimal(cl) * r);
  if (rule == PositionFixNearestX) rule = d < ol - d - cl ? PositionFixLeft : PositionFixRight;
  int32_t start = c;
  switch (rule) {
    case PositionLockX:
      start = c;
      break;
    case PositionFixRight:
      start = ToLong(Decimal(n + nl) - Decimal(ol - d) * scale);
      break;
    case PositionFixLeft:
      start = n + d;
      break;
    case PositionFixCenterX:
      start = ToLong(Decimal(n) + Decimal(nl) / Decimal(2) +
                     (Decimal(d) - Decimal(ol) / Decimal(2)) * scale);
      break;
    default:  // move
      start = ToLong(Decimal(n + d) * r);
      break;
  }
  if (constant_far) length = n + nl + d + cl - ol - start;
  return {start, length};
}

}  // namespace

Resizer::~Resizer() { ReleaseResizer(); }

void Resizer::InitResizer(Window& window, uint8_t app_strategy, uint8_t set_minimum,
                          uint8_t set_maximum) {
  window_ = &window;
  CONTROLQUEUE = std::make_unique<std::vector<ControlEntry>>();
  RESIZELIST = std::make_unique<std::vector<WorkEntry>>();
  APPSTRATEGY = app_strategy;
  window.SetProperty(0, kPropImm, Value::Long(1));
  SnapshotControls();
  if (APPSTRATEGY == 2) SetParents();
  if (set_minimum) {
    window.SetProperty(0, kPropMinWidth, Value::Long(ORIGWIN.WIDTH));
    window.SetProperty(0, kPropMinHeight, Value::Long(ORIGWIN.HEIGHT));
  }
  if (set_maximum) {
    window.SetProperty(0, kPropMaxWidth, Value::Long(ORIGWIN.WIDTH));
    window.SetProperty(0, kPropMaxHeight, Value::Long(ORIGWIN.HEIGHT));
  }
  DEFERMOVES = 1;
}

void Resizer::ReleaseResizer() {
  window_ = nullptr;
  CONTROLQUEUE.reset();
  RESIZELIST.reset();
}

void Resizer::SetStrategy(int32_t control, uint16_t positional, uint16_t resize) {
  if (ControlEntry* e = MutableEntry(control)) {
    e->POSITIONALSTRATEGY = positional;
    e->RESIZESTRATEGY = resize;
  }
}

const Resizer::ControlEntry* Resizer::Entry(int32_t control) const {
  if (!CONTROLQUEUE) return nullptr;
  for (const ControlEntry& e : *CONTROLQUEUE)
    if (e.CONTROL == control) return &e;
  return nullptr;
}

Resizer::ControlEntry* Resizer::MutableEntry(int32_t control) {
  return const_cast<ControlEntry*>(Entry(control));
}

Rect Resizer::WindowNow() const {
  return {static_cast<int>(window_->GetProperty(0, kPropXPos).AsLong()),
          static_cast<int>(window_->GetProperty(0, kPropYPos).AsLong()),
          static_cast<int>(window_->GetProperty(0, kPropWidth).AsLong()),
          static_cast<int>(window_->GetProperty(0, kPropHeight).AsLong())};
}

void Resizer::SnapshotControls() {
  if (!window_ || !CONTROLQUEUE) return;
  Window& w = *window_;
  Rect now = WindowNow();
  ORIGWIN = {now.x,
             now.y,
             now.width,
             now.height,
             static_cast<uint8_t>(w.GetProperty(0, kPropMaximize).AsLong() != 0),
             static_cast<uint8_t>(w.GetProperty(0, kPropIconize).AsLong() != 0)};
  PREVIOUSWIN = ORIGWIN;
  for (int n = w.GetProperty(0, kPropNextField).AsLong() ? 1 : 0; n != 0;
       n = static_cast<int>(w.GetProperty(n, kPropNextField).AsLong())) {
    Rect r = RectOf(w, n);
    if (ControlEntry* known = MutableEntry(n)) {
      known->XPOS = r.x;
      known->YPOS = r.y;
      known->WIDTH = r.width;
      known->HEIGHT = r.height;
      continue;
    }
    int type = w.control(n).type;
    if (w.GetProperty(n, kPropNoResize).AsLong() != 0 || !Managed(type)) continue;
    if (type == kControlGroup && w.GetProperty(n, kPropGroupAsEntry).AsLong() != 0)
      type = kControlEntry;
    Rules rules = DefaultRules(type, APPSTRATEGY);
    ControlEntry e;
    e.CONTROL = n;
    e.TYPE = type;
    e.POSITIONALSTRATEGY = rules.positional;
    e.RESIZESTRATEGY = rules.resize;
    e.XPOS = r.x;
    e.YPOS = r.y;
    e.WIDTH = r.width;
    e.HEIGHT = r.height;
    CONTROLQUEUE->push_back(e);
  }
  std::sort(CONTROLQUEUE->begin(), CONTROLQUEUE->end(),
            [](const ControlEntry& a, const ControlEntry& b) { return a.CONTROL < b.CONTROL; });
  RESIZECALLED = 0;
}

int32_t Resizer::FindParent(int32_t control) {
  if (!window_ || !CONTROLQUEUE) return 0;
  const ControlEntry* self = Entry(control);
  if (!self) return 0;
  // The parent the layout gives; a tab stands for its sheet.
  int p = window_->control(control).decl ? window_->control(control).decl->parent : 0;
  while (p > 0 && window_->HasControl(p) && window_->control(p).type == kControlTab)
    p = window_->control(p).decl ? window_->control(p).decl->parent : 0;
  if (p > 0 && Entry(p)) return p;
  // Else the smallest control holding its top-left corner. Of two equal ones the earlier holds
  // the later, so no control ends up inside itself.
  const int64_t own_area = static_cast<int64_t>(self->WIDTH) * self->HEIGHT;
  int32_t best = 0;
  int64_t best_area = 0;
  for (const ControlEntry& e : *CONTROLQUEUE) {
    if (e.CONTROL == control) continue;
    if (self->XPOS < e.XPOS || self->XPOS >= e.XPOS + e.WIDTH || self->YPOS < e.YPOS ||
        self->YPOS >= e.YPOS + e.HEIGHT)
      continue;
    const int64_t area = static_cast<int64_t>(e.WIDTH) * e.HEIGHT;
    if (area < own_area || (area == own_area && e.CONTROL > control)) continue;
    if (best == 0 || area < best_area) {
      best = e.CONTROL;
      best_area = area;
    }
  }
  return best;
}

void Resizer::SetParents() {
  if (!CONTROLQUEUE) return;
  for (ControlEntry& e : *CONTROLQUEUE) e.HASCHILDREN = 0;
  std::vector<int32_t> parents;
  for (const ControlEntry& e : *CONTROLQUEUE) parents.push_back(FindParent(e.CONTROL));
  for (size_t i = 0; i < parents.size(); ++i) {
    (*CONTROLQUEUE)[i].PARENTID = parents[i];
    if (ControlEntry* p = MutableEntry(parents[i])) p->HASCHILDREN = 1;
  }
}

// With the parent's designed rectangle O, its new one N and the control's designed one C:
// ratios rx = N.width / O.width, ry = N.height / O.height (four decimals); a length is scaled
// by its ratio unless locked; a start follows its rule (lock: C; fix far edge: N's far edge
// minus the designed distance, scaled unless the length is locked; fix near edge: N plus the
// designed offset; fix centre: N's centre plus the designed offset from O's centre, scaled
// unless locked; nearest: near when the control is nearer the near edge; move: (N + offset)
// scaled). A constant far edge makes the length keep the designed distance to N's far edge.
// Every result is truncated to a whole unit.
Rect Resizer::ResizeControl(const Rect& o, const Rect& n, const Rect& c, uint16_t positional,
                            uint16_t resize) {
  const int horizontal = positional % 256;
  const int vertical = positional / 256;
  Axis x = ResizeAxis(o.x, o.width, n.x, n.width, c.x, c.width, horizontal,
                      resize & ResizeLockWidth, resize & ResizeConstantRight);
  Axis y = ResizeAxis(o.y, o.height, n.y, n.height, c.y, c.height, vertical,
                      resize & ResizeLockHeight, resize & ResizeConstantBottom);
  return {x.start, y.start, x.length, y.length};
}

void Resizer::MoveTo(int32_t control, const Rect& r) {
  Window& w = *window_;
  if (SameRect(RectOf(w, control), r)) return;
  w.SetProperty(control, kPropXPos, Value::Long(r.x));
  w.SetProperty(control, kPropYPos, Value::Long(r.y));
  w.SetProperty(control, kPropWidth, Value::Long(r.width));
  w.SetProperty(control, kPropHeight, Value::Long(r.height));
}

void Resizer::ResizeChildren(int32_t parent, const Rect& designed, const Rect& now) {
  for (const ControlEntry& e : *CONTROLQUEUE) {
    if (e.PARENTID != parent) continue;
    WorkEntry work;
    work.CONTROLID = e.CONTROL;
    work.TYPE = e.TYPE;
    work.BEFORE = e.Designed();
    work.AFTER = ResizeControl(designed, now, e.Designed(), e.POSITIONALSTRATEGY, e.RESIZESTRATEGY);
    RESIZELIST->push_back(work);
    MoveTo(e.CONTROL, work.AFTER);
    // Its children follow it even when it kept its designed place: they may have moved since.
    if (e.HASCHILDREN) ResizeChildren(e.CONTROL, work.BEFORE, work.AFTER);
  }
}

uint8_t Resizer::ResizeFrom(int32_t parent) {
  if (!window_ || !CONTROLQUEUE) return 0;
  RESIZELIST->clear();
  Rect now = WindowNow();
  if (CONTROLQUEUE->empty() || (now.width == PREVIOUSWIN.WIDTH && now.height == PREVIOUSWIN.HEIGHT))
    return 0;
  Window& w = *window_;
  if (!RESIZECALLED && AUTOTRANSPARENT) {
    for (const ControlEntry& e : *CONTROLQUEUE)
      if ((e.TYPE == kControlPrompt || e.TYPE == kControlString || e.TYPE == kControlImage) &&
          w.GetProperty(e.CONTROL, kPropTransparent).AsLong() == 0)
        w.SetProperty(e.CONTROL, kPropTransparent, Value::Long(1));
  }
  int64_t saved_defer = 0;
  if (DEFERMOVES) {
    saved_defer = w.GetProperty(0, kPropDeferMove).AsLong();
    w.SetProperty(0, kPropDeferMove, Value::Long(static_cast<int32_t>(CONTROLQUEUE->size())));
  }
  if (now.width == ORIGWIN.WIDTH && now.height == ORIGWIN.HEIGHT) {
    for (const ControlEntry& e : *CONTROLQUEUE) MoveTo(e.CONTROL, e.Designed());
  } else if (parent == 0) {
    ResizeChildren(0, {0, 0, ORIGWIN.WIDTH, ORIGWIN.HEIGHT}, {0, 0, now.width, now.height});
  } else if (const ControlEntry* p = Entry(parent)) {
    ResizeChildren(parent, p->Designed(), RectOf(w, parent));
  }
  if (DEFERMOVES) w.SetProperty(0, kPropDeferMove, Value::Long(saved_defer < 0 ? saved_defer : 0));
  RESIZECALLED = 1;
  PREVIOUSWIN.XPOS = now.x;
  PREVIOUSWIN.YPOS = now.y;
  PREVIOUSWIN.WIDTH = now.width;
  PREVIOUSWIN.HEIGHT = now.height;
  return 1;
}

void Resizer::RestoreOriginalSize() {
  if (!window_ || !CONTROLQUEUE) return;
  Window& w = *window_;
  w.SetProperty(0, kPropMaximize, Value::Long(ORIGWIN.MAXIMIZED));
  w.SetProperty(0, kPropIconize, Value::Long(ORIGWIN.ICONIZED));
  w.SetProperty(0, kPropWidth, Value::Long(ORIGWIN.WIDTH));
  w.SetProperty(0, kPropHeight, Value::Long(ORIGWIN.HEIGHT));
  for (const ControlEntry& e : *CONTROLQUEUE) MoveTo(e.CONTROL, e.Designed());
  PREVIOUSWIN.WIDTH = ORIGWIN.WIDTH;
  PREVIOUSWIN.HEIGHT = ORIGWIN.HEIGHT;
}

}  // namespace razazo
