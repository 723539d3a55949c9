/*
 * Draws report pages with a QPainter at any size and routes whole documents to a PDF or a printer.
 * A page is painted in its own units, scaled so that its width fills the target. PDF output comes
 * from one painting routine onto a QIODevice: a memory buffer, or a QSaveFile that is committed
 * only on success. Page selection and page turning are shared between PDF output and printing.
 */
#include "platform/qt/report_painter.h"

#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <cstdio>

namespace razazo {
namespace {

// Report units per typographic point: one point is 25.4/72 mm, times the units per millimetre.
constexpr double kUnitsPerPoint = 25.4 / 72.0 * kReportUnitsPerMm;

Qt::Alignment AlignOf(ReportAlign a) {
  switch (a) {
    case ReportAlign::kRight:
      return Qt::AlignRight;
    case ReportAlign::kCenter:
      return Qt::AlignHCenter;
    case ReportAlign::kLeft:
      break;
  }
  return Qt::AlignLeft;
}

QPageLayout PageLayoutOf(const ReportDocument& doc) {
  // A page of exactly the A4 dimensions gets the named A4 size; any other page gets a custom size
  // in millimetres.
  QPageSize size = doc.page_width == kA4Width && doc.page_height == kA4Height
                       ? QPageSize(QPageSize::A4)
                       : QPageSize(QSizeF(doc.page_width / double(kReportUnitsPerMm),
                                          doc.page_height / double(kReportUnitsPerMm)),
                                   QPageSize::Millimeter);
  return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Out-of-range numbers are dropped, while order and duplicates are kept. E.g. with 3 pages, {5, 2,
// 2, 0} gives {2, 2}, and an empty choice gives {1, 2, 3}.
std::vector<int> Chosen(const ReportDocument& doc, const PageChoice& pages) {
  std::vector<int> out;
  int count = static_cast<int>(doc.pages.size());
  if (pages.empty()) {
    for (int i = 1; i <= count; ++i) out.push_back(i);
  } else {
    for (int p : pages)
      if (p >= 1 && p <= count) out.push_back(p);
  }
  return out;
}

// Draws the chosen pages, one per sheet of the paint device that `next_page` turns.
template <class NextPage>
bool PaintPages(QPainter& painter, const ReportDocument& doc, const std::vector<int>& pages,
                const QRectF& sheet, NextPage next_page) {
  bool first = true;
  for (int p : pages) {
    // Turns the sheet only between pages, never before the first; a failed turn stops with false.
    if (!first && !next_page()) return false;
    first = false;
    PaintReportPage(painter, doc, doc.pages[static_cast<size_t>(p - 1)], sheet);
  }
  return true;
}

std::string PaintPdf(const ReportDocument& doc, QIODevice& device, const PageChoice& pages) {
  std::vector<int> chosen = Chosen(doc, pages);
  QPdfWriter writer(&device);
  writer.setResolution(1200);
  writer.setPageLayout(PageLayoutOf(doc));
  writer.setTitle(QString::fromStdString(doc.title));
  writer.setCreator(QStringLiteral("Razazo - Kalkulation"));
  QPainter painter;
  if (!painter.begin(&writer)) return "das PDF ließ sich nicht anlegen";
  QRectF sheet(0, 0, writer.width(), writer.height());
  bool ok = PaintPages(painter, doc, chosen, sheet, [&] { return writer.newPage(); });
  if (!painter.end() || !ok) return "das PDF ließ sich nicht schreiben";
  return {};
}

}  // namespace

std::string ReportFontFamily(const std::string& family) {
  if (family == "Arial" || family.empty()) return "Liberation Sans";
  return family;
}

void PaintReportPage(QPainter& painter, const ReportDocument& doc, const ReportPage& page,
                     const QRectF& target) {
  painter.save();
  painter.fillRect(target, Qt::white);
  painter.translate(target.topLeft());
  // E.g. a target 2100 device pixels wide over a page_width of 21000 units gives a factor of 0.1;
  // height follows the same factor.
  double scale = target.width() / doc.page_width;
  painter.scale(scale, scale);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Point sizes are taken against the device's resolution, then scaled with the painter.
  int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
  std::vector<QFont> fonts;
  fonts.reserve(doc.fonts.size());
  for (const ReportFont& f : doc.fonts) {
    QFont font(QString::fromStdString(ReportFontFamily(f.family)));
    font.setPointSizeF(f.points * kUnitsPerPoint * 72.0 / dpi);
    font.setBold(f.bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    fonts.push_back(font);
  }
  // The value -1 forces setFont on the first text. A font index outside the document's list keeps
  // the current font.
  int current_font = -1;
  for (const ReportDraw& d : page.draws) {
    QRectF r(d.at.x, d.at.y, d.at.width, d.at.height);
    switch (d.kind) {
      case ReportDraw::kText:
        if (d.font != current_font && d.font < fonts.size()) {
          painter.setFont(fonts[d.font]);
          current_font = d.font;
        }
        painter.setPen(Qt::black);
        // Centred vertically in its box and never clipped, so longer text runs past the box's
        // edges.
        painter.drawText(r, int(AlignOf(d.align) | Qt::AlignVCenter | Qt::TextDontClip),
                         QString::fromStdString(d.text));
        break;
      case ReportDraw::kLine:
        painter.setPen(QPen(Qt::black, d.pen));
        // A line runs from its rectangle's top-left to its bottom-right corner; a zero height
        // gives a horizontal rule.
        painter.drawLine(r.topLeft(), r.bottomRight());
        break;
      case ReportDraw::kBox:
        painter.setPen(QPen(Qt::black, d.pen));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        break;
    }
  }
  painter.restore();
}

std::string ReportPdfBytes(const ReportDocument& doc, const PageChoice& pages) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  if (!PaintPdf(doc, buffer, pages).empty()) return {};
  return buffer.data().toStdString();
}

std::string WriteReportPdf(const ReportDocument& doc, const std::string& path,
                           const PageChoice& pages) {
  if (path == "-") {
    // Standard output gets the bytes only after the whole PDF has been painted; a short write or
    // failed flush is reported.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::string why = PaintPdf(doc, buffer, pages);
    if (!why.empty()) return why;
    const QByteArray& bytes = buffer.data();
    if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) !=
            static_cast<size_t>(bytes.size()) ||
        std::fflush(stdout) != 0)
      return "die Ausgabe ließ sich nicht schreiben";
    return {};
  }
  // QSaveFile writes beside the target and renames only on commit.
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly))
    return "lässt sich nicht anlegen: " + file.errorString().toStdString();
  std::string why = PaintPdf(doc, file, pages);
  if (!why.empty()) {
    // Discards the temporary file, so nothing appears under path.
    file.cancelWriting();
    return why;
  }
  if (!file.commit()) return "ließ sich nicht schreiben: " + file.errorString().toStdString();
  return {};
}

std::string PrintReport(const ReportDocument& doc, QPrinter& printer, const PageChoice& pages) {
  std::vector<int> chosen = Chosen(doc, pages);
  // With no valid page chosen, nothing is printed and success is returned.
  if (chosen.empty()) return {};
  printer.setPageLayout(PageLayoutOf(doc));
  // Full page: coordinates start at the paper's edge, matching the zero margins of the page
  // layout, and the sheet is the whole page in printer pixels.
  printer.setFullPage(true);
  printer.setDocName(QString::fromStdString(doc.title));
  printer.setCreator(QStringLiteral("Razazo - Kalkulation"));
  QPainter painter;
  if (!painter.begin(&printer)) return "der Drucker ließ sich nicht ansprechen";
  QRectF sheet = printer.pageLayout().fullRectPixels(printer.resolution());
  bool ok = PaintPages(painter, doc, chosen, sheet, [&] { return printer.newPage(); });
  if (!painter.end() || !ok) return "der Druck ist fehlgeschlagen";
  return {};
}

}  // namespace razazo
