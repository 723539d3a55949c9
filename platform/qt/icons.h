#pragma once
// Icons and pictures that the layouts name ("TINEXITS.ICO", "hinten1.jpg"). Icons come from the
// desktop's icon theme where it has a fitting one, otherwise from small icons drawn here; the
// pictures are our own, drawn at run time, so no binary image lives in the tree.
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <string_view>

namespace razazo {

// The icon for a layout's icon name, case-insensitive, with or without "~" in front. An unknown
// name gives a null icon (the control then shows its text only).
QIcon IconForName(std::string_view name);

// Our own drawing of the icon, without asking the theme (also what stands in for a theme gap).
QIcon OwnIconForName(std::string_view name);

// The picture a layout names: "hinten1.jpg" (the splash and frame background) is drawn at the
// given size; another name is loaded from the working directory, then the program's directory.
// A picture that cannot be found gives a null image.
QImage PictureForName(std::string_view name, QSize size = QSize(640, 440));

// True for a picture name that stands for our own drawing ("hinten1.jpg", any case).
bool IsOwnPicture(std::string_view name);

// The splash and frame background, drawn to fill `size`.
QImage DrawBackgroundPicture(QSize size);

// Paints the same picture as it looks filling `area`, only as far as it lies in `exposed`: the
// frame paints its background this way, so it keeps no image of its size and a repaint costs
// only the part uncovered.
void PaintBackgroundPicture(QPainter& p, const QRect& area, const QRect& exposed);

}  // namespace razazo
