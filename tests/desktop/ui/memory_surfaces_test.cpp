// The off-screen surfaces: copies in and out at the target's coordinates,
// kept surfaces, and the double buffer of the owner-drawn controls.
#include <gtest/gtest.h>

#include <QPainter>

#include "ui/memory_surfaces.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

using test::Pixel;

// Draws through the off-screen surfaces and compares single pixels of the target before and after.
// The test picture gives each pixel its own colour, with red rising by 4 per column and green by 5
// per row (at most 236 and 245), so a copy that is shifted by even one pixel is noticed. Surfaces
// copy back when they are destroyed, which is why they live in inner blocks and the target is
// checked after the closing brace.
QImage Gradient() {
  QImage image(60, 50, QImage::Format_ARGB32);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, 77));
  return image;
}

TEST(MemDC, CopiesInAndOutAtTheSameCoordinates) {
  QImage target = Gradient();
  const QImage original = target;
  {
    QPainter painter(&target);
    // The numbers are edges, not a size: left 10, top 20, right 30, bottom 40 give 20 by 20. The
    // surface is declared after the painter, so it is destroyed first and can still draw through
    // it.
    MemDC surface(&painter, 10, 20, 30, 40, true);
    ASSERT_FALSE(surface.IsEmpty());
    EXPECT_EQ(surface.Image().size(), QSize(20, 20));
    EXPECT_EQ(Pixel(surface.Image(), 0, 0), Pixel(original, 10, 20));
    EXPECT_EQ(Pixel(surface.Image(), 19, 19), Pixel(original, 29, 39));
    surface.painter()->fillRect(12, 22, 2, 2, Qt::white);  // target coordinates
  }
  EXPECT_EQ(Pixel(target, 12, 22), QColor(Qt::white));
  EXPECT_EQ(Pixel(target, 14, 24), Pixel(original, 14, 24)) << "the rest copied back unchanged";
  EXPECT_EQ(Pixel(target, 9, 20), Pixel(original, 9, 20)) << "outside the rectangle untouched";
  // Right and bottom are exclusive, so (30, 40) is already outside.
  EXPECT_EQ(Pixel(target, 30, 40), Pixel(original, 30, 40));
}

TEST(MemDC, KeptSurfacesAreNeverCopiedBack) {
  QImage source = Gradient();
  QImage target = test::Solid({60, 50}, Qt::black);
  {
    MemDC kept;
    kept.Snapshot(source, 5, 5, 25, 15);
    EXPECT_TRUE(kept.IsKept());
    EXPECT_EQ(kept.Image().size(), QSize(20, 10));
    EXPECT_EQ(Pixel(kept.Image(), 0, 0), Pixel(source, 5, 5));
    // Changing the source after the snapshot shows that the two do not share pixels.
    source.fill(Qt::red);  // the snapshot is a copy
    EXPECT_NE(Pixel(kept.Image(), 0, 0), QColor(Qt::red));
    QPainter painter(&target);
    kept.CopyTo(painter, QPoint(30, 30));
  }
  EXPECT_EQ(Pixel(target, 30, 30), Pixel(Gradient(), 5, 5));
  EXPECT_EQ(Pixel(target, 5, 5), QColor(Qt::black)) << "nothing at the snapshot's own place";
  { MemDC never; }  // an empty one does nothing
}

TEST(CMemDC, BuffersAndCopiesBackOnce) {
  QImage target = Gradient();
  const QImage original = target;
  {
    QPainter painter(&target);
    painter.setBackground(QColor(1, 2, 3));
    const QRect rect(0, 0, 30, 20);
    CMemDC fill(&painter, &rect, false);
    EXPECT_TRUE(fill.IsOffScreen());
    fill->fillRect(5, 5, 3, 3, Qt::green);
    // Read while the buffer is still alive, before its copy back.
    EXPECT_EQ(Pixel(target, 6, 6), Pixel(original, 6, 6)) << "nothing reaches the target early";
  }
  EXPECT_EQ(Pixel(target, 6, 6), QColor(Qt::green));
  EXPECT_EQ(Pixel(target, 0, 0), QColor(1, 2, 3)) << "filled with the background colour";
  EXPECT_EQ(Pixel(target, 40, 30), Pixel(original, 40, 30));
  {
    QPainter painter(&target);
    const QRect rect(30, 20, 20, 20);
    // With true the buffer starts with the target's pixels, where the false case above starts from
    // the painter's background colour.
    CMemDC copy(&painter, &rect, true);
    copy->fillRect(31, 21, 1, 1, Qt::blue);
  }
  EXPECT_EQ(Pixel(target, 31, 21), QColor(Qt::blue));
  EXPECT_EQ(Pixel(target, 40, 30), Pixel(original, 40, 30)) << "started as a copy of the target";
}

}  // namespace
}  // namespace palomer::ui
