/*
 * Checks the named icons and the background picture drawn for the layouts. A QApplication is built
 * once for the whole suite so that pixmaps and painting work in every test. Colours counts the
 * distinct colours of an image to tell a real drawing from an empty or flat one. The background
 * tests check that painting in clipped pieces, painting at once and the ready image all give the
 * same pixels.
 */
#include "platform/qt/icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <memory>
#include <set>

namespace razazo {
namespace {

class IconsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "icons_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  // Destroys the application after the last test of the suite has run.
  static void TearDownTestSuite() { app_.reset(); }
  static inline std::unique_ptr<QApplication> app_;
};

// Number of distinct colours, to tell a real drawing from an empty or flat one.
int Colours(const QImage& img) {
  std::set<QRgb> seen;
  // Only every second pixel of every second row is sampled, a quarter of the image, which is
  // enough to count colours.
  for (int y = 0; y < img.height(); y += 2) {
    for (int x = 0; x < img.width(); x += 2) seen.insert(img.pixel(x, y));
  }
  return static_cast<int>(seen.size());
}

TEST_F(IconsTest, EveryIconNameOfTheLayoutsHasAVisibleIcon) {
  // The names mix cases and include a space and a leading '~', all of which must still find an
  // icon.
  const char* names[] = {"TINEXITS.ICO", "PRINT.ICO",     "and_haa.ico",    "list.ico",
                         "Tool1.ico",    "QOR.ICO",       "cancel_haa.ico", "neu_haa.ico",
                         "loe_haa.ico",  "Read This.ico", "copy_haa.ico",   "WIZPRN.ICO",
                         "WIZEDIT.ICO",  "~tinexits.ico"};
  for (const char* n : names) {
    SCOPED_TRACE(n);
    QIcon icon = IconForName(n);
    ASSERT_FALSE(icon.isNull());
    QImage own = OwnIconForName(n).pixmap(32, 32).toImage();
    // More than 3 colours is the test that the icon's own drawing is visible and not just a
    // background.
    EXPECT_GT(Colours(own), 3) << "our own icon is empty";
    EXPECT_FALSE(icon.pixmap(16, 16).isNull());
  }
  // Unknown and empty names must give a null icon rather than a placeholder.
  EXPECT_TRUE(IconForName("nosuch.ico").isNull());
  EXPECT_TRUE(IconForName("").isNull());
}

TEST_F(IconsTest, DifferentActionsLookDifferent) {
  QImage exit = OwnIconForName("TINEXITS.ICO").pixmap(32, 32).toImage();
  QImage cancel = OwnIconForName("cancel_haa.ico").pixmap(32, 32).toImage();
  QImage print = OwnIconForName("PRINT.ICO").pixmap(32, 32).toImage();
  EXPECT_NE(exit, cancel);
  EXPECT_NE(exit, print);
  // PRINT.ICO and WIZPRN.ICO must give pixel-identical icons.
  EXPECT_EQ(OwnIconForName("PRINT.ICO").pixmap(32, 32).toImage(),
            OwnIconForName("WIZPRN.ICO").pixmap(32, 32).toImage());
}

TEST_F(IconsTest, BackgroundPictureIsDrawnAtTheAskedSize) {
  QImage small = PictureForName("hinten1.jpg", QSize(320, 200));
  ASSERT_FALSE(small.isNull());
  EXPECT_EQ(small.size(), QSize(320, 200));
  EXPECT_GT(Colours(small), 50);
  // The upper-case name must find the same picture, and the requested size must hold for other
  // sizes too.
  EXPECT_EQ(PictureForName("HINTEN1.JPG", QSize(100, 80)).size(), QSize(100, 80));
  EXPECT_TRUE(PictureForName("fehlt.jpg").isNull());
  // The directory is created first, since saving into a missing directory would fail.
  QDir().mkpath(QStringLiteral(RAZAZO_ARTIFACTS));
  EXPECT_TRUE(
      PictureForName("hinten1.jpg").save(QStringLiteral(RAZAZO_ARTIFACTS "/hinten1.png"), "PNG"));
}

// The frame paints only what was uncovered: pieces painted one by one must give the same picture
// as the whole, and the same as the splash's image of that size, without seams.
TEST_F(IconsTest, BackgroundPaintedInPiecesIsTheWholePicture) {
  // The odd size makes the piece borders fall on odd coordinates. The pieces cover it: 301 + 312 =
  // 613 across the top and 190 + 187 = 377 down.
  const QSize size(613, 377);
  QImage whole(size, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&whole);
    PaintBackgroundPicture(p, whole.rect(), whole.rect());
  }
  QImage pieces(size, QImage::Format_ARGB32_Premultiplied);
  // Magenta marks any pixel that no piece painted, so a gap shows up in the comparison.
  pieces.fill(Qt::magenta);
  {
    QPainter p(&pieces);
    for (const QRect& r : {QRect(0, 0, 301, 190), QRect(301, 0, 312, 190), QRect(0, 190, 97, 187),
                           QRect(97, 190, 600, 187)}) {
      // The clip limits painting to the piece, while the whole rect is still passed so the picture
      // is laid out for the full area.
      p.setClipRect(r);
      PaintBackgroundPicture(p, pieces.rect(), r);
    }
  }
  EXPECT_EQ(pieces, whole);
  // Converted to the same pixel format as the painted image, so that the comparison is of pixels
  // alike.
  EXPECT_EQ(DrawBackgroundPicture(size).convertToFormat(QImage::Format_ARGB32_Premultiplied),
            whole);
}

}  // namespace
}  // namespace razazo
