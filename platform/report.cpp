/*
 * Turns a report layout into page descriptions, band by band. The ReportWriter constructor walks
 * every item of the header, footer and bands once to resolve its use, parse its picture and find
 * its font. It stores the result in resolved_, keyed by the item's address, so the layout's items
 * must stay where they are while the writer lives. Print opens a page on demand and starts a new
 * page when a band does not fit above the footer. Place turns each item into a ReportDraw at page
 * coordinates.
 */
#include "platform/report.h"

#include <stdexcept>
#include <unordered_map>

#include "platform/encoding.h"

namespace razazo {

ReportItemDecl ReportText(std::string utf8) {
  ReportItemDecl d;
  d.kind = ReportItemKind::kText;
  d.text = std::move(utf8);
  return d;
}

ReportItemDecl ReportField(std::string use, std::string picture) {
  ReportItemDecl d;
  d.kind = ReportItemKind::kField;
  d.use = std::move(use);
  d.picture = std::move(picture);
  return d;
}

ReportItemDecl ReportRule() {
  ReportItemDecl d;
  d.kind = ReportItemKind::kRule;
  return d;
}

ReportItemDecl ReportBox() {
  ReportItemDecl d;
  d.kind = ReportItemKind::kBox;
  return d;
}

ReportItemDecl ReportPageNumber(std::string picture) {
  ReportItemDecl d;
  d.kind = ReportItemKind::kPageNumber;
  d.picture = std::move(picture);
  return d;
}

const ReportBandDecl* ReportLayout::Band(std::string_view band_name) const {
  // Names compare exactly; the first band of that name is returned.
  for (const ReportBandDecl& b : bands)
    if (b.name == band_name) return &b;
  return nullptr;
}

std::string PageNumberText(int page, std::string_view picture) {
  std::string shown = FormatPicture(Value::Long(page), picture);
  // Drop the blanks the '<' slots left between the literal text and the digits.
  size_t digit = shown.find_first_of("0123456789");
  // Without a digit the text is only converted.
  if (digit == std::string::npos) return Cp1252ToUtf8(shown);
  size_t blanks = digit;
  while (blanks > 0 && shown[blanks - 1] == ' ') --blanks;
  // Keeps one blank and erases the rest: "Page   12" becomes "Page 12". Blanks with no text before
  // them stay.
  if (blanks > 0 && blanks < digit) shown.erase(blanks + 1, digit - blanks - 1);
  return Cp1252ToUtf8(shown);
}

namespace {

// Every item of every band.
template <class F>
void ForEachItem(const ReportLayout& layout, F f) {
  for (const ReportItemDecl& i : layout.header.items) f(i);
  for (const ReportItemDecl& i : layout.footer.items) f(i);
  for (const ReportBandDecl& b : layout.bands)
    for (const ReportItemDecl& i : b.items) f(i);
}

}  // namespace

ReportWriter::ReportWriter(const ReportLayout& layout) : layout_(layout) {
  doc_.title = layout.title;
  doc_.page_width = layout.page_width;
  doc_.page_height = layout.page_height;
  // The layout's font is index 0, the one every item without its own font uses.
  doc_.fonts.push_back(layout.font);
  ForEachItem(layout_, [&](const ReportItemDecl& item) {
    Resolved& r = resolved_[&item];
    if (item.kind == ReportItemKind::kField) r.use = ResolveUse(item.use);
    if (!item.picture.empty()) r.picture = Picture::Parse(item.picture);
    r.font = FontIndex(item);
  });
}

uint8_t ReportWriter::FontIndex(const ReportItemDecl& item) {
  if (!item.font) return 0;
  // Equal fonts share one index; the list stops at 255 entries because draws store the index in a
  // byte.
  for (size_t i = 0; i < doc_.fonts.size(); ++i)
    if (doc_.fonts[i] == *item.font) return static_cast<uint8_t>(i);
  if (doc_.fonts.size() >= 255) throw std::length_error("report layout with too many fonts");
  doc_.fonts.push_back(*item.font);
  return static_cast<uint8_t>(doc_.fonts.size() - 1);
}

void ReportWriter::Bind(std::string_view use, UseVar var) {
  ForEachItem(layout_, [&](const ReportItemDecl& item) {
    // Replaces the resolved use of every field item naming exactly this use; the value is read at
    // each print, not here.
    if (item.kind == ReportItemKind::kField && item.use == use) resolved_[&item].use = var;
  });
}

void ReportWriter::StartPage() {
  doc_.pages.emplace_back();
  page_open_ = true;
  Place(layout_.header, layout_.margin_top);
  y_ = layout_.margin_top + layout_.header.height;
}

bool ReportWriter::Fits(const ReportBandDecl& band) const {
  int bottom = layout_.page_height - layout_.margin_bottom - layout_.footer.height;
  // With no page open, the band is measured against a fresh page. Example: A4 with margins of 120,
  // a header of 150 and a footer of 100 leaves room from 270 to 2750.
  int y = page_open_ ? y_ : layout_.margin_top + layout_.header.height;
  return y + band.height <= bottom;
}

void ReportWriter::Print(const ReportBandDecl& band) {
  if (!page_open_) StartPage();
  if (!Fits(band)) {
    EndPage();
    StartPage();
  }
  Place(band, y_);
  y_ += band.height;
}

void ReportWriter::PrintDetail() {
  // Throws rather than printing nothing when the layout has no band.
  if (layout_.bands.empty()) throw std::logic_error("report layout without a detail band");
  Print(layout_.bands.front());
}

void ReportWriter::EndPage() {
  if (!page_open_) return;
  Place(layout_.footer, layout_.page_height - layout_.margin_bottom - layout_.footer.height);
  page_open_ = false;
}

ReportDocument ReportWriter::TakeDocument() {
  EndPage();
  ReportDocument out = std::move(doc_);
  // Title, size and fonts carry over because the font indexes in resolved_ still point into the
  // font list for pages printed later.
  doc_ = ReportDocument{};
  doc_.title = out.title;
  doc_.page_width = out.page_width;
  doc_.page_height = out.page_height;
  doc_.fonts = out.fonts;
  return out;
}

void ReportWriter::Place(const ReportBandDecl& band, int top) {
  // A page must be open, since StartPage pushes the page this writes to.
  ReportPage& page = doc_.pages.back();
  for (const ReportItemDecl& item : band.items) {
    const Resolved& r = resolved_.at(&item);
    ReportDraw d;
    d.at = {layout_.margin_left + item.at.x, top + item.at.y, item.at.width, item.at.height};
    d.font = r.font;
    d.pen = static_cast<int16_t>(item.pen);
    d.align = item.align.value_or(ReportAlign::kLeft);
    switch (item.kind) {
      case ReportItemKind::kText:
        d.text = item.text;
        break;
      case ReportItemKind::kField: {
        // An item whose use resolved to nothing prints as empty text.
        Value v = r.use ? r.use.get() : Value::Text("");
        std::string shown = r.picture ? r.picture->Format(v) : v.AsText();
        bool number = r.picture && r.picture->kind() == Picture::Kind::kNumber;
        // Pictures pad with blanks for a fixed-width screen; on paper the column aligns.
        d.text = Cp1252ToUtf8(number ? Trim(shown) : Clip(shown));
        if (!item.align && number) d.align = ReportAlign::kRight;
        break;
      }
      case ReportItemKind::kPageNumber:
        // The page count is the open page's 1-based number.
        d.text = PageNumberText(static_cast<int>(doc_.pages.size()), item.picture);
        break;
      case ReportItemKind::kRule:
        d.kind = ReportDraw::kLine;
        break;
      case ReportItemKind::kBox:
        d.kind = ReportDraw::kBox;
        break;
    }
    // Empty texts add no draw, while rules and boxes always do.
    if (d.kind == ReportDraw::kText && d.text.empty()) continue;
    page.draws.push_back(std::move(d));
  }
}

}  // namespace razazo
