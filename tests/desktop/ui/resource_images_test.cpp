// The picture registry: every picture the controls name loads at its size,
// and the decoded-picture holder of the image button.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include "ui/gdiplus_bitmap.h"
#include "ui/resource_images.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

// The number and the type together find a picture; the same number under another type is a
// different entry. The role serves only to label a failure.
struct PictureCase {
  int id;
  const char* type;
  int width, height;
  const char* role;
};

const PictureCase kPictures[] = {
    {569, "PNG", 90, 25, "image button face, alarm and firewall pages"},
    {567, "PNG", 153, 23, "image button face, encoding page"},
    {512, "PNG", 73, 22, "image button face, file list and calendar"},
    {502, "PNG", 72, 20, "image button face, login dialog"},
    {445, "PNG", 32, 33, "play"},
    {574, "PNG", 32, 33, "pause"},
    {561, "PNG", 32, 33, "stop"},
    {558, "PNG", 24, 33, "faster"},
    {556, "PNG", 24, 33, "slower"},
    {554, "PNG", 24, 33, "next frame"},
    {150, "BITMAP", 36, 20, "device tab normal"},
    {152, "BITMAP", 36, 20, "device tab hover"},
    {154, "BITMAP", 36, 20, "device tab pressed"},
    {156, "BITMAP", 72, 20, "PTZ tab normal"},
    {158, "BITMAP", 72, 20, "PTZ tab hover"},
    {160, "BITMAP", 72, 20, "PTZ tab pressed"},
    {162, "BITMAP", 36, 20, "area tab normal"},
    {164, "BITMAP", 36, 20, "area tab hover"},
    {166, "BITMAP", 36, 20, "area tab pressed"},
    {236, "BITMAP", 60, 77, "alarm button state 1"},
    {237, "BITMAP", 60, 77, "alarm button state 0"},
    {262, "BITMAP", 12, 11, "progress slider thumb"},
    {297, "BITMAP", 4, 11, "progress slider channel"},
    {299, "BITMAP", 4, 11, "progress slider played part"},
    {264, "BITMAP", 15, 90, "scroll bar thumb"},
    {266, "BITMAP", 16, 16, "scroll bar down arrow"},
    {268, "BITMAP", 16, 16, "scroll bar track"},
    {270, "BITMAP", 16, 16, "scroll bar up arrow"},
    {280, "BITMAP", 3, 21, "list header right edge"},
    {284, "BITMAP", 3, 21, "list header middle"},
    {287, "BITMAP", 3, 21, "list header left edge"},
    {283, "BITMAP", 42, 21, "LED strip, two 21-pixel frames"},
    {291, "BITMAP", 95, 20, "drop-down button skin"},
    {102, "BITMAP", 40, 20, "area page: use"},
    {103, "BITMAP", 40, 20, "area page: save"},
    {104, "BITMAP", 40, 20, "area page: delete"},
    {240, "BITMAP", 35, 28, "capture"},
    {241, "BITMAP", 35, 28, "capture, hover"},
    {242, "BITMAP", 35, 28, "zoom"},
    {243, "BITMAP", 35, 28, "zoom, hover"},
    {563, "BITMAP", 20, 20, "sound on"},
    {565, "BITMAP", 20, 20, "sound off"},
};

// A null image ends the whole test at the ASSERT, since its size and pixels could not be examined;
// the pictures after it in the table then go unchecked in that run.
TEST(ResourceImages, EveryNamedPictureLoadsAtItsSize) {
  auto& registry = ResourceImages::Instance();
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.id << " (" << c.role << ")");
    const QImage image = registry.Image(c.id, QString::fromLatin1(c.type));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), c.width);
    EXPECT_EQ(image.height(), c.height);
    // Something is drawn: not a single flat colour.
    const QRgb first = image.pixel(0, 0);
    // The scan stops at the first pixel that differs from the top left corner. A picture of one
    // flat colour is read to its end and fails, which catches a blank image of the right size.
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; ++y)
      for (int x = 0; x < image.width() && !varied; ++x) varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied);
  }
}

// Callers can paint a BITMAP picture as a full rectangle, while a PNG must be blended: its alpha
// channel has to survive loading, or the corners around the round icon would show.
TEST(ResourceImages, BitmapsAreOpaqueAndPngsKeepAlpha) {
  const QImage bitmap = LoadBitmapResource(236);
  EXPECT_FALSE(bitmap.hasAlphaChannel());
  const QImage icon = LoadPngResource(445);
  ASSERT_TRUE(icon.hasAlphaChannel());
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "corners of the round play icon are transparent";
}

// A lookup must match both number and type, and a miss gives a null image or an empty size rather
// than falling back to the other type. Only the case of the type name is forgiven.
TEST(ResourceImages, MissingNumbersAndWrongTypesGiveNoPicture) {
  auto& registry = ResourceImages::Instance();
  EXPECT_TRUE(registry.Image(9999, kBitmapType).isNull());
  EXPECT_TRUE(registry.Image(569, kBitmapType).isNull()) << "569 exists only as PNG";
  EXPECT_TRUE(registry.Image(236, kPngType).isNull()) << "236 exists only as BITMAP";
  EXPECT_TRUE(registry.Contains(569, QStringLiteral("png"))) << "type names ignore case";
  EXPECT_TRUE(registry.Size(9999, kBitmapType).isEmpty());
}

TEST(GResource, LoadsAndFailsAsTheImageButtonExpects) {
  auto& registry = ResourceImages::Instance();
  // The registry is one shared object, so these entries use numbers outside the picture table
  // above and are taken out again at the end of the test.
  registry.Register(90001, kPngType, QByteArray("this is not a picture"));
  registry.Register(90002, kPngType, QByteArray());
  QImage tiny(3, 2, QImage::Format_ARGB32);
  tiny.fill(QColor(10, 20, 30));
  QByteArray png;
  QBuffer buffer(&png);
  // The buffer has to be open for writing before the image is saved into it; it then fills the
  // byte array that is registered as an entry of 3 x 2 pixels.
  buffer.open(QIODevice::WriteOnly);
  tiny.save(&buffer, "PNG");
  registry.Register(90003, kPngType, png);

  struct Case {
    int id;
    const char* type;
    bool loads;
    int width, height;
  } cases[] = {
      {569, "PNG", true, 90, 25},       // a picture of the program
      {90003, "PNG", true, 3, 2},       // PNG data keeps its own size
      {9999, "PNG", false, 0, 0},       // not in the resources
      {236, "PNG", false, 0, 0},        // exists under another type
      {90001, "PNG", false, 0, 0},      // bytes that are no picture
      {90002, "PNG", false, 0, 0},      // size zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A fresh holder for each case, so that a failed load is judged on its own and not on what an
    // earlier success left behind.
    GResource r;
    EXPECT_EQ(r.Load(c.id, QString::fromLatin1(c.type)), c.loads);
    // The load result, the picture and the copied bytes have to agree: after a failure there is no
    // picture, no bytes, and a size of 0 x 0.
    EXPECT_EQ(r.Bitmap() != nullptr, c.loads);
    EXPECT_EQ(!r.Memory().isEmpty(), c.loads) << "the copied bytes live exactly as long as the picture";
    EXPECT_EQ(r.Width(), c.width);
    EXPECT_EQ(r.Height(), c.height);
  }
  // The checks in the loop are EXPECTs, so a failed one does not return early and these lines
  // still run. Entries left behind would be visible to later tests in the same process.
  registry.Unregister(90001, kPngType);
  registry.Unregister(90002, kPngType);
  registry.Unregister(90003, kPngType);
}

// Picture 569 is 90 pixels wide and 502 is 72, so a width of 72 proves that the second load took
// over. A failed load also drops the picture held before it, so a caller cannot count on keeping
// the old one.
TEST(GResource, SecondLoadReplacesAndAFailedLoadLosesTheFirst) {
  GResource r;
  ASSERT_TRUE(r.Load(569, kPngType));
  ASSERT_TRUE(r.Load(502, kPngType));
  EXPECT_EQ(r.Width(), 72);
  EXPECT_FALSE(r.Load(9999, kPngType));
  EXPECT_EQ(r.Bitmap(), nullptr);
  EXPECT_TRUE(r.Memory().isEmpty());
}

// The same bytes are decoded both times, so it is the requested size alone that brings the
// refusal: 100000 x 10 gives a null image, 10 x 10 a picture.
TEST(ResourceImages, DecodeRefusesAbsurdSizes) {
  const QByteArray svg = ResourceImages::Instance().Data(569, kPngType);
  EXPECT_TRUE(ResourceImages::Decode(svg, QSize(100000, 10), false).isNull());
  EXPECT_FALSE(ResourceImages::Decode(svg, QSize(10, 10), false).isNull());
}

}  // namespace
}  // namespace palomer::ui
