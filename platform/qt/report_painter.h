#pragma once
// Drawing report pages (platform/report.h) with Qt: on any QPainter (the preview's widget, a
// printer, a PDF), and writing a document as a PDF. "Arial" is drawn as Liberation Sans, which
// has the same metrics; the PDF embeds the fonts it uses.
#include <string>
#include <vector>

#include "platform/report.h"

class QPainter;
class QPrinter;
class QRectF;

namespace razazo {

// Draws `page` of `doc` into `target` (device coordinates of the painter), scaled to fill the
// target's width; a white page with its texts, rules and boxes.
void PaintReportPage(QPainter& painter, const ReportDocument& doc, const ReportPage& page,
                     const QRectF& target);

// The Qt family a report font family is drawn with ("Arial" -> "Liberation Sans").
std::string ReportFontFamily(const std::string& family);

// Which pages to write: 1-based page numbers in order; empty = every page.
using PageChoice = std::vector<int>;

// Writes the chosen pages as a PDF (A4 or the document's page size, fonts embedded, title from
// the document, creator "Razazo - Kalkulation") to `path`, through a temporary file beside it
// that is renamed into place only when complete: a failure never leaves a half-written file
// under `path`. "-" writes to standard output. Returns "" or why not (German, for a message).
// REQUIRES: a QGuiApplication exists.
std::string WriteReportPdf(const ReportDocument& doc, const std::string& path,
                           const PageChoice& pages = {});
// The same into memory (tests, standard output).
std::string ReportPdfBytes(const ReportDocument& doc, const PageChoice& pages = {});

// Prints the chosen pages on `printer` (already set up by the print dialog). Returns "" or why
// not.
std::string PrintReport(const ReportDocument& doc, QPrinter& printer, const PageChoice& pages);

}  // namespace razazo
