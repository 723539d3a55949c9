/*
 * Turns the icon and picture names that layouts use into Qt icons and images. A name is normalised
 * and then looked up in a fixed table. IconForName returns an icon whose engine waits until the
 * icon is first shown, then takes the theme icon or draws its own glyph; OwnIconForName always
 * draws at once. Glyphs are painted on a 32x32 pixmap and scaled down. One picture name gets a
 * drawn background instead of a file: a sky filled in runs of rows, then a grid of dome sprites
 * built with this file's own anti-aliased ellipse blending.
 */
#include "platform/qt/icons.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace razazo {

// The picture itself, at exactly `size` (DrawBackgroundPicture caches and scales).
QImage DrawBackgroundAt(QSize size);

namespace {

// Each glyph is drawn by DrawGlyph in coordinates for a 32x32 canvas; kNone draws nothing.
enum class Glyph {
  kNone,
  kExit,
  kCancel,
  kDocuments,
  kNew,
  kDelete,
  kCalculate,
  kApp,
  kList,
  kCopy,
  kPrint,
  kEdit,
  kTool
};

struct IconEntry {
  const char* name;   // lower case, as the layouts spell it apart from case
  const char* theme;  // freedesktop icon name
  Glyph glyph;
};

// Find scans this linearly and the first match wins. An empty theme name makes ResolveIcon always
// draw the glyph. Several names may share a glyph.
const IconEntry kIcons[] = {
    {"tinexits.ico", "application-exit", Glyph::kExit},
    {"cancel_haa.ico", "process-stop", Glyph::kCancel},
    {"and_haa.ico", "x-office-document", Glyph::kDocuments},
    {"neu_haa.ico", "document-new", Glyph::kNew},
    {"loe_haa.ico", "edit-delete", Glyph::kDelete},
    {"read this.ico", "accessories-calculator", Glyph::kCalculate},
    {"this.ico", "accessories-calculator", Glyph::kCalculate},
    {"qor.ico", "", Glyph::kApp},
    {"list.ico", "x-office-spreadsheet", Glyph::kList},
    {"copy_haa.ico", "edit-copy", Glyph::kCopy},
    {"wizprn.ico", "document-print", Glyph::kPrint},
    {"print.ico", "document-print", Glyph::kPrint},
    {"wizedit.ico", "document-properties", Glyph::kEdit},
    {"tool1.ico", "preferences-system", Glyph::kTool},
};

std::string Normal(std::string_view name) {
  while (!name.empty() && (name.front() == '~' || name.front() == ' ')) name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string s(name);
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Returns a pointer into the static table, so it stays valid for the whole run; LazyIconEngine
// keeps it.
const IconEntry* Find(std::string_view name) {
  std::string n = Normal(name);
  for (const IconEntry& e : kIcons) {
    if (n == e.name) return &e;
  }
  return nullptr;
}

// A sheet with its top-right corner folded down, the fold being 30% of the width: a 20-wide page
// folds 6 units. The two lines draw the crease.
void Page(QPainter& p, QRectF r, QColor fill) {
  QPainterPath path;
  const qreal fold = r.width() * 0.3;
  path.moveTo(r.topLeft());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.bottomRight());
  path.lineTo(r.bottomLeft());
  path.closeSubpath();
  p.setPen(QPen(QColor(70, 70, 80), 1.5));
  p.setBrush(fill);
  p.drawPath(path);
  p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
  p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// Spreads n lines evenly inside r, leaving gaps at both edges. For a height of 15 and n = 4 they
// fall at 3, 6, 9 and 12 below the top.
void Lines(QPainter& p, QRectF r, int n) {
  p.setPen(QPen(QColor(90, 110, 150), 1.5));
  for (int i = 0; i < n; ++i) {
    qreal y = r.top() + (i + 1) * r.height() / (n + 1);
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  }
}

// `half` is half the side of the square that the two diagonals span.
void Cross(QPainter& p, QPointF c, qreal half, QColor color, qreal width) {
  p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(c + QPointF(-half, -half), c + QPointF(half, half));
  p.drawLine(c + QPointF(-half, half), c + QPointF(half, -half));
}

// A domed label, the shiny resin drop that is the workshop's product: a dark rim, the body, a
// lighter swell and a highlight, as flat ellipses one over the other.
struct DomeLayer {
  QRectF at;
  QColor color;
};

// The order is the painting order, back to front. The rim is 5% of the width but at least 1 unit,
// so a 28-wide dome gets 1.4.
std::vector<DomeLayer> DomeLayers(const QRectF& r, const QColor& base) {
  const qreal rim = std::max<qreal>(1.0, r.width() * 0.05);
  return {
      {r, base.darker(170)},
      {r.adjusted(rim, rim, -rim, -rim), base},
      {QRectF(r.left() + r.width() * 0.14, r.top() + r.height() * 0.1, r.width() * 0.58,
              r.height() * 0.55),
       base.lighter(135)},
      {QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.12, r.width() * 0.32,
              r.height() * 0.2),
       QColor(255, 255, 255, 170)},
  };
}

// The QPainter version, used for the app icon; the background draws the same layers through
// BlendEllipse.
void Dome(QPainter& p, QRectF r, QColor base) {
  p.setPen(Qt::NoPen);
  for (const DomeLayer& layer : DomeLayers(r, base)) {
    p.setBrush(layer.color);
    p.drawEllipse(layer.at);
  }
}

// Antialiasing is switched on here, so every glyph is drawn smooth.
void DrawGlyph(QPainter& p, Glyph glyph) {
  p.setRenderHint(QPainter::Antialiasing);
  switch (glyph) {
    case Glyph::kNone:
      break;
    case Glyph::kExit: {
      p.setPen(QPen(QColor(90, 60, 30), 1.5));
      p.setBrush(QColor(170, 120, 70));
      p.drawRect(QRectF(5, 3, 14, 26));
      p.setBrush(QColor(240, 200, 80));
      p.drawEllipse(QRectF(15, 15, 2.5, 2.5));
      p.setPen(QPen(QColor(30, 130, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(16, 16), QPointF(29, 16));
      p.drawLine(QPointF(24, 11), QPointF(29, 16));
      p.drawLine(QPointF(24, 21), QPointF(29, 16));
      break;
    }
    case Glyph::kCancel:
      p.setPen(QPen(QColor(140, 20, 20), 1.5));
      p.setBrush(QColor(210, 40, 40));
      p.drawEllipse(QRectF(3, 3, 26, 26));
      Cross(p, QPointF(16, 16), 6, Qt::white, 3.5);
      break;
    case Glyph::kDocuments:
      Page(p, QRectF(9, 3, 18, 23), QColor(230, 235, 245));
      Page(p, QRectF(4, 7, 18, 23), Qt::white);
      Lines(p, QRectF(7, 12, 11, 15), 4);
      break;
    case Glyph::kNew:
      Page(p, QRectF(5, 3, 20, 26), Qt::white);
      p.setPen(QPen(QColor(30, 140, 40), 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(22, 17), QPointF(22, 29));
      p.drawLine(QPointF(16, 23), QPointF(28, 23));
      break;
    case Glyph::kDelete:
      Page(p, QRectF(5, 3, 20, 26), Qt::white);
      Lines(p, QRectF(8, 8, 12, 14), 4);
      Cross(p, QPointF(21, 22), 6, QColor(200, 30, 30), 4);
      break;
    case Glyph::kCalculate: {
      p.setPen(QPen(QColor(50, 50, 60), 1.5));
      p.setBrush(QColor(90, 100, 120));
      p.drawRoundedRect(QRectF(6, 2, 20, 28), 3, 3);
      p.setBrush(QColor(200, 230, 200));
      p.drawRect(QRectF(9, 5, 14, 6));
      p.setBrush(QColor(235, 235, 235));
      // A 3x3 keypad with keys on a 5-unit pitch below the display.
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) p.drawRect(QRectF(9 + c * 5, 14 + r * 5, 3.5, 3.5));
      }
      break;
    }
    case Glyph::kApp:
      Dome(p, QRectF(2, 5, 28, 22), QColor(30, 110, 190));
      break;
    case Glyph::kList:
      Page(p, QRectF(5, 3, 22, 26), Qt::white);
      Lines(p, QRectF(8, 6, 15, 20), 5);
      break;
    case Glyph::kCopy:
      Page(p, QRectF(4, 3, 16, 20), QColor(230, 235, 245));
      Page(p, QRectF(12, 9, 16, 20), Qt::white);
      break;
    case Glyph::kPrint: {
      Page(p, QRectF(9, 2, 14, 12), Qt::white);
      p.setPen(QPen(QColor(50, 50, 60), 1.5));
      p.setBrush(QColor(120, 125, 140));
      p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(9, 20, 14, 9));
      p.setBrush(QColor(60, 200, 60));
      p.drawEllipse(QRectF(24, 15, 3, 3));
      break;
    }
    case Glyph::kEdit: {
      Page(p, QRectF(4, 3, 20, 26), Qt::white);
      Lines(p, QRectF(7, 8, 12, 16), 4);
      p.setPen(QPen(QColor(60, 40, 20), 1));
      p.setBrush(QColor(240, 190, 60));
      QPolygonF pencil;
      pencil << QPointF(27, 9) << QPointF(30, 12) << QPointF(18, 24) << QPointF(14, 26)
             << QPointF(15, 21);
      p.drawPolygon(pencil);
      break;
    }
    case Glyph::kTool: {
      p.setPen(QPen(QColor(60, 60, 70), 1.5));
      p.setBrush(QColor(160, 165, 175));
      p.drawEllipse(QRectF(6, 6, 20, 20));
      p.setBrush(QColor(240, 240, 240));
      p.drawEllipse(QRectF(12, 12, 8, 8));
      p.setPen(QPen(QColor(60, 60, 70), 4, Qt::SolidLine, Qt::FlatCap));
      // Each of the four turns of 45 degrees draws two opposite stubs, which makes eight teeth in
      // all.
      for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(16, 16);
        p.rotate(45.0 * i);
        p.drawLine(QPointF(-14, 0), QPointF(-10, 0));
        p.drawLine(QPointF(10, 0), QPointF(14, 0));
        p.restore();
      }
      break;
    }
  }
}

// Each size is painted at 32 and scaled down, so all three share one geometry; only 32 goes in
// unscaled. Nothing is cached: every call paints again.
QIcon DrawIcon(Glyph glyph) {
  QIcon icon;
  for (int size : {16, 24, 32}) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    {
      QPainter p(&pm);
      DrawGlyph(p, glyph);
    }
    icon.addPixmap(
        size == 32 ? pm : pm.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  return icon;
}

}  // namespace

// Ignores the theme. An unknown name gives a null QIcon.
QIcon OwnIconForName(std::string_view name) {
  const IconEntry* e = Find(name);
  return e ? DrawIcon(e->glyph) : QIcon();
}

namespace {

QIcon ResolveIcon(const IconEntry& e) {
  // The theme is asked only for entries that name one; otherwise, or when the theme lacks it, the
  // glyph is drawn.
  if (*e.theme != '\0' && QIcon::hasThemeIcon(QString::fromLatin1(e.theme))) {
    return QIcon::fromTheme(QString::fromLatin1(e.theme));
  }
  return DrawIcon(e.glyph);
}

// Asks the theme (which reads its index and loads image plugins) or draws our own only when the
// icon is first shown: most menu icons are never seen before the program ends.
class LazyIconEngine : public QIconEngine {
 public:
  explicit LazyIconEngine(const IconEntry* entry) : entry_(entry) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    return Icon().pixmap(size, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  QString iconName() override { return Icon().name(); }
  // Returns false without resolving, so the icon counts as present before anything is loaded.
  bool isNull() override { return false; }
  QString key() const override { return QStringLiteral("razazo-lazy"); }
  // A copy carries resolved_ and icon_ along: a clone made after first use reuses the result,
  // while one made before resolves again on its own.
  QIconEngine* clone() const override { return new LazyIconEngine(*this); }

 private:
  // Resolves at most once per engine; every QIconEngine override goes through here.
  QIcon& Icon() {
    if (!resolved_) {
      icon_ = ResolveIcon(*entry_);
      resolved_ = true;
    }
    return icon_;
  }

  const IconEntry* entry_;
  QIcon icon_;
  bool resolved_ = false;
};

}  // namespace

// An unknown name gives a null QIcon; otherwise the new engine belongs to the returned QIcon.
QIcon IconForName(std::string_view name) {
  const IconEntry* e = Find(name);
  if (e == nullptr) return QIcon();
  return QIcon(new LazyIconEngine(e));
}

// An empty size falls back to 640x440. The function-local cache keeps the last three sizes. Hits
// do not reorder it, so the oldest entry inserted is evicted first, not the least used.
QImage DrawBackgroundPicture(QSize size) {
  if (size.isEmpty()) size = QSize(640, 440);
  // The splash asks at its own size, the frame paints straight from PaintBackgroundPicture.
  struct Cached {
    QSize size;
    QImage image;
  };
  static std::vector<Cached> cache;
  for (const Cached& c : cache)
    if (c.size == size) return c.image;
  QImage img = DrawBackgroundAt(size);
  if (cache.size() >= 3) cache.erase(cache.begin());
  cache.push_back({size, img});
  return img;
}

namespace {

// The picture is drawn while the program starts, so it keeps away from Qt's gradient and path
// fills: those hand any fill of more than about a hundred spans to worker threads, and starting
// and waking them costs more than the drawing. The sky is solid rows, the domes our own
// anti-aliased ellipses.

// Evening sky over the bench: dark at the top, light towards the bench.
QRgb SkyAt(int y, int height) {
  struct Stop {
    double at;
    int r, g, b;
  };
  static constexpr Stop kStops[] = {{0.0, 18, 52, 96}, {0.6, 40, 96, 150}, {1.0, 200, 214, 228}};
  // t runs from 0 at the top row to 1 at the bottom; a height of 0 or 1 gives the top colour.
  const double t = height > 1 ? std::clamp(static_cast<double>(y) / (height - 1), 0.0, 1.0) : 0.0;
  // Linear blend between the two stops around t. With height 101 and y = 30, t is 0.3 and f is
  // 0.5, so the result is (29, 74, 123).
  const Stop& a = t < kStops[1].at ? kStops[0] : kStops[1];
  const Stop& b = t < kStops[1].at ? kStops[1] : kStops[2];
  const double f = (t - a.at) / (b.at - a.at);
  return qRgb(qRound(a.r + (b.r - a.r) * f), qRound(a.g + (b.g - a.g) * f),
              qRound(a.b + (b.b - a.b) * f));
}

// c * a / 255, rounded.
inline int Mul255(int c, int a) {
  // Exact rounded division by 255 for inputs 0..255 without dividing. For c = a = 255, t is 65153;
  // adding t >> 8 gives 65407, and shifting again gives 255.
  const int t = c * a + 128;
  return (t + (t >> 8)) >> 8;
}

// `src` (premultiplied) laid over `dst` (premultiplied) with a coverage of 0..255.
inline QRgb Over(QRgb dst, QRgb src, int coverage) {
  // Premultiplied source-over with the source scaled by coverage. An opaque source at 255 coverage
  // gives the source unchanged.
  const int sa = Mul255(qAlpha(src), coverage);
  const int keep = 255 - sa;
  return qRgba(Mul255(qRed(src), coverage) + Mul255(qRed(dst), keep),
               Mul255(qGreen(src), coverage) + Mul255(qGreen(dst), keep),
               Mul255(qBlue(src), coverage) + Mul255(qBlue(dst), keep),
               sa + Mul255(qAlpha(dst), keep));
}

// Lays a filled, anti-aliased ellipse of `color` over `img` (premultiplied ARGB). Pixels well
// inside are filled as a run; only the rim of about two pixels is measured one by one.
void BlendEllipse(QImage& img, const QRectF& r, const QColor& color) {
  const double a = r.width() / 2, b = r.height() / 2;
  // Ellipses under about a pixel across are skipped; this also keeps the a - 1 and b - 1 radii
  // below positive.
  if (a <= 0.5 || b <= 0.5) return;
  const double cx = r.center().x(), cy = r.center().y();
  const QRgb src = qPremultiply(color.rgba());
  const bool opaque = qAlpha(src) == 255;
  // Rows are clamped to the image, so ellipses partly outside are cut off, not wrapped.
  const int y0 = std::max(0, static_cast<int>(std::floor(r.top())));
  const int y1 = std::min(img.height() - 1, static_cast<int>(std::ceil(r.bottom())));
  // Half the width of an ellipse with radii (ra, rb) at a distance dy from the centre.
  auto half_width = [](double ra, double rb, double dy) {
    const double q = dy / rb;
    return q >= 1 ? -1.0 : ra * std::sqrt(1 - q * q);
  };
  for (int y = y0; y <= y1; ++y) {
    const double dy = y + 0.5 - cy;
    // The ellipse grown by one pixel bounds what is touched; the one shrunk by one pixel bounds
    // the interior filled as a run. Rows beyond the grown ellipse are skipped.
    const double outer = half_width(a + 1, b + 1, std::abs(dy));
    if (outer < 0) continue;
    const double inner = half_width(a - 1, b - 1, std::abs(dy));
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - outer)));
    const int x1 = std::min(img.width() - 1, static_cast<int>(std::ceil(cx + outer)));
    // Near the top and bottom there is no interior, and in0 past x1 keeps the run branch from ever
    // firing.
    const int in0 = inner > 0 ? static_cast<int>(std::ceil(cx - inner - 0.5)) : x1 + 1;
    const int in1 = inner > 0 ? static_cast<int>(std::floor(cx + inner - 0.5)) : x1;
    for (int x = x0; x <= x1; ++x) {
      if (x == in0 && in0 <= in1) {
        // Whole pixels inside the ellipse.
        const int end = std::min(in1, x1);
        if (opaque) {
          std::fill(line + x, line + end + 1, src);
        } else {
          for (int i = x; i <= end; ++i) line[i] = Over(line[i], src, 255);
        }
        // The loop's ++x then resumes just after the run.
        x = end;
        continue;
      }
      // The rim: coverage from the distance to the edge, f - 1 over the length of f's gradient.
      const double nx = (x + 0.5 - cx) / a, ny = dy / b;
      const double f = std::sqrt(nx * nx + ny * ny);
      const double grad = std::sqrt(nx * nx / (a * a) + ny * ny / (b * b));
      const double distance = f > 0 && grad > 0 ? (f - 1) * f / grad : -1;
      const double coverage = std::clamp(0.5 - distance, 0.0, 1.0);
      if (coverage > 0) line[x] = Over(line[x], src, qRound(coverage * 255));
    }
  }
}

// A domed label as a small picture of its own: the same shading as the icon's dome.
QImage DomeSprite(int d, int margin, const QColor& base) {
  // The margin leaves room for the anti-aliased rim. With d = 73 and margin 2 the sprite is 77 by
  // 62, since 0.8 x 73 rounds to 58.
  QImage sprite(d + 2 * margin, qRound(d * 0.8) + 2 * margin, QImage::Format_ARGB32_Premultiplied);
  sprite.fill(Qt::transparent);
  const QRectF r(margin, margin, d, d * 0.8);
  for (const DomeLayer& layer : DomeLayers(r, base)) BlendEllipse(sprite, layer.at, layer.color);
  return sprite;
}

// The five dome colours at one size, drawn once for that size.
const std::vector<QImage>& DomeSprites(int d, int margin) {
  // Holds sprites for one size only: asking for another d redraws all five. margin is not part of
  // the key. The returned reference's contents change on the next call with a different d.
  static int drawn_for = -1;
  static std::vector<QImage> sprites;
  if (drawn_for == d) return sprites;
  static const QColor kColors[] = {QColor(200, 40, 40), QColor(240, 180, 30), QColor(30, 150, 80),
                                   QColor(40, 110, 210), QColor(150, 60, 170)};
  sprites.clear();
  for (const QColor& color : kColors) sprites.push_back(DomeSprite(d, margin, color));
  drawn_for = d;
  return sprites;
}

}  // namespace

void PaintBackgroundPicture(QPainter& p, const QRect& area, const QRect& exposed) {
  // Only the exposed part is painted. Rows are measured from area's top, so the picture looks the
  // same however it is split into exposures.
  const QRect todo = exposed.intersected(area);
  if (todo.isEmpty()) return;
  const int w = area.width(), h = area.height();
  // Neighbouring rows often share their colour: one fill for each run of them.
  for (int y = todo.top(); y <= todo.bottom();) {
    const QRgb color = SkyAt(y - area.top(), h);
    int end = y + 1;
    while (end <= todo.bottom() && end - y < 64 && SkyAt(end - area.top(), h) == color) ++end;
    p.fillRect(QRect(todo.left(), y, todo.width(), end - y), QColor(color));
    y = end;
  }
  // A sheet of domed labels lying on the bench, seen at a slant.
  const int d = std::max(4, qRound(std::min(w, h) / 6.0));
  const int margin = 2;
  const std::vector<QImage>& sprites = DomeSprites(d, margin);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 5; ++col) {
      // Rows shift right by 0.45 d to look slanted. With 640x440 and d = 73, the rightmost dome
      // (row 2, column 4) starts near x = 511 and ends near 584, inside the width. Domes that
      // would cross the right edge are left out.
      const double x = w * 0.08 + col * d * 1.35 + row * d * 0.45;
      const double y = h * 0.42 + row * d * 0.9;
      if (x + d > w) continue;
      // The colour index moves by two each row, so colours stagger instead of forming columns.
      const QImage& sprite = sprites[(row * 2 + col) % 5];
      const QPoint at = area.topLeft() + QPoint(qRound(x) - margin, qRound(y) - margin);
      // Only sprites that touch the exposed rectangle are drawn.
      if (QRect(at, sprite.size()).intersects(todo)) p.drawImage(at, sprite);
    }
  }
}

QImage DrawBackgroundAt(QSize size) {
  // The sky rows cover every pixel of the full rectangle, so the uninitialised image needs no fill
  // first.
  QImage img(size, QImage::Format_RGB32);
  QPainter p(&img);
  PaintBackgroundPicture(p, img.rect(), img.rect());
  return img;
}

// This one name gets the drawn picture instead of a file; the comparison is made after
// normalising.
bool IsOwnPicture(std::string_view name) { return Normal(name) == "hinten1.jpg"; }

QImage PictureForName(std::string_view name, QSize size) {
  // A name that is empty after normalising gives a null image.
  if (Normal(name).empty()) return QImage();
  if (IsOwnPicture(name)) return DrawBackgroundPicture(size);
  // The path is decoded from the local 8-bit encoding, trimmed, and loses one leading tilde.
  // QImage tries it as given first, then relative to the application's directory if an application
  // exists.
  QString file = QString::fromLocal8Bit(name.data(), static_cast<int>(name.size())).trimmed();
  if (file.startsWith(QLatin1Char('~'))) file.remove(0, 1);
  QImage img(file);
  if (img.isNull() && QCoreApplication::instance() != nullptr) {
    img.load(QCoreApplication::applicationDirPath() + QLatin1Char('/') + file);
  }
  // Null if neither load succeeded.
  return img;
}

}  // namespace razazo
