#include "platform/qt/icons.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace razazo {

// The picture itself, at exactly `size` (DrawBackgroundPicture caches and scales).
QImage DrawBackgroundAt(QSize size);

namespace {

enum class Glyph { kNone, kExit, kCancel, kDocuments, kNew, kDelete, kCalculate, kApp, kList,
                   kCopy, kPrint, kEdit, kTool };

struct IconEntry {
  const char* name;   // lower case, as the layouts spell it apart from case
  const char* theme;  // freedesktop icon name
  Glyph glyph;
};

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
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const IconEntry* Find(std::string_view name) {
  std::string n = Normal(name);
  for (const IconEntry& e : kIcons) {
    if (n == e.name) return &e;
  }
  return nullptr;
}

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

void Lines(QPainter& p, QRectF r, int n) {
  p.setPen(QPen(QColor(90, 110, 150), 1.5));
  for (int i = 0; i < n; ++i) {
    qreal y = r.top() + (i + 1) * r.height() / (n + 1);
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  }
}

void Cross(QPainter& p, QPointF c, qreal half, QColor color, qreal width) {
  p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(c + QPointF(-half, -half), c + QPointF(half, half));
  p.drawLine(c + QPointF(-half, half), c + QPointF(half, -half));
}

// A domed label: the shiny resin drop that is the workshop's product.
void Dome(QPainter& p, QRectF r, QColor base) {
  QRadialGradient g(r.center() - QPointF(r.width() * 0.18, r.height() * 0.22), r.width() * 0.7);
  g.setColorAt(0, base.lighter(190));
  g.setColorAt(0.45, base);
  g.setColorAt(1, base.darker(160));
  p.setPen(QPen(base.darker(200), 1.2));
  p.setBrush(g);
  p.drawEllipse(r);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 170));
  p.drawEllipse(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.12,
                       r.width() * 0.32, r.height() * 0.2));
}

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

QIcon DrawIcon(Glyph glyph) {
  QIcon icon;
  for (int size : {16, 24, 32}) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    {
      QPainter p(&pm);
      DrawGlyph(p, glyph);
    }
    icon.addPixmap(size == 32 ? pm : pm.scaled(size, size, Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation));
  }
  return icon;
}

}  // namespace

QIcon OwnIconForName(std::string_view name) {
  const IconEntry* e = Find(name);
  return e ? DrawIcon(e->glyph) : QIcon();
}

namespace {

QIcon ResolveIcon(const IconEntry& e) {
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
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
             QIcon::State state) override {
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
  bool isNull() override { return false; }
  QString key() const override { return QStringLiteral("razazo-lazy"); }
  QIconEngine* clone() const override { return new LazyIconEngine(*this); }

 private:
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

QIcon IconForName(std::string_view name) {
  const IconEntry* e = Find(name);
  if (e == nullptr) return QIcon();
  return QIcon(new LazyIconEngine(e));
}

QImage DrawBackgroundPicture(QSize size) {
  if (size.isEmpty()) size = QSize(640, 440);
  // The frame asks again on every resize and the splash at its own size: keep the last few.
  struct Cached {
    QSize size;
    QImage image;
  };
  static std::vector<Cached> cache;
  for (const Cached& c : cache)
    if (c.size == size) return c.image;
  // A soft picture loses nothing when drawn at half size and scaled up, at a quarter the cost.
  const bool half = size.width() > 960;
  QImage img = DrawBackgroundAt(half ? size / 2 : size);
  if (half) img = img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (cache.size() >= 3) cache.erase(cache.begin());
  cache.push_back({size, img});
  return img;
}

QImage DrawBackgroundAt(QSize size) {
  QImage img(size, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = size.width(), h = size.height();
  QLinearGradient sky(0, 0, w * 0.3, h);
  sky.setColorAt(0, QColor(18, 52, 96));
  sky.setColorAt(0.6, QColor(40, 96, 150));
  sky.setColorAt(1, QColor(200, 214, 228));
  p.fillRect(img.rect(), sky);
  // A sheet of domed labels lying on the bench, seen at a slant.
  const QColor colors[] = {QColor(200, 40, 40), QColor(240, 180, 30), QColor(30, 150, 80),
                           QColor(40, 110, 210), QColor(150, 60, 170)};
  const qreal d = std::min(w, h) / 6.0;
  // Each colour's dome is drawn once and set down where it lies: the gradient-filled, smoothed
  // ellipse is most of the picture's cost, and the program draws it while starting.
  const int margin = 2;
  QImage sprites[5];
  for (int i = 0; i < 5; ++i) {
    sprites[i] = QImage(static_cast<int>(std::ceil(d)) + 2 * margin,
                        static_cast<int>(std::ceil(d * 0.8)) + 2 * margin,
                        QImage::Format_ARGB32_Premultiplied);
    sprites[i].fill(Qt::transparent);
    QPainter sp(&sprites[i]);
    sp.setRenderHint(QPainter::Antialiasing);
    Dome(sp, QRectF(margin, margin, d, d * 0.8), colors[i]);
  }
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 5; ++col) {
      qreal x = w * 0.08 + col * d * 1.35 + row * d * 0.45;
      qreal y = h * 0.42 + row * d * 0.9;
      if (x + d > w) continue;
      p.drawImage(QPoint(qRound(x) - margin, qRound(y) - margin),
                  sprites[(row * 2 + col) % 5]);
    }
  }
  // A soft sheen over everything, as light on resin.
  const QPointF centre(w * 0.8, h * 0.15);
  const qreal radius = w * 0.6;
  QRadialGradient sheen(centre, radius);
  sheen.setColorAt(0, QColor(255, 255, 255, 90));
  sheen.setColorAt(1, QColor(255, 255, 255, 0));
  // Beyond its radius the sheen is fully transparent: fill only the square around it.
  QRect reach = QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius)
                    .toAlignedRect()
                    .intersected(img.rect());
  p.fillRect(reach, sheen);
  return img;
}

QImage PictureForName(std::string_view name, QSize size) {
  std::string n = Normal(name);
  if (n.empty()) return QImage();
  if (n == "hinten1.jpg") return DrawBackgroundPicture(size);
  QString file = QString::fromLocal8Bit(name.data(), static_cast<int>(name.size())).trimmed();
  if (file.startsWith(QLatin1Char('~'))) file.remove(0, 1);
  QImage img(file);
  if (img.isNull() && QCoreApplication::instance() != nullptr) {
    img.load(QCoreApplication::applicationDirPath() + QLatin1Char('/') + file);
  }
  return img;
}

}  // namespace razazo
