// Colour labels and the one-call label styling of the house look.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "ui/label.h"
#include "ui/pub_skin.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

using test::CountColour;
using test::Near;
using test::Pixel;

// Checks labels at two levels: the values they report after being styled or set, and the pixels
// they draw. The styling tests go through the one-call helper and then read text, font and colours
// back from the label. The last test sends mouse events to a label and watches a recorder for the
// URLs that would be opened. The recorder is created first so that it is in place before any
// click.
TEST(ApplyLabelStyle, HouseLookOnTheLabel) {
  CLabel label;
  label.resize(160, 24);
  CpubSkin skin;
  skin.ApplyLabelStyle(label, QStringLiteral("Channel 1"), QStringLiteral("DejaVu Sans"),
                       kLabelBackground, kLabelText, true, kLabelFontSize);
  EXPECT_EQ(label.text(), QStringLiteral("Channel 1"));
  EXPECT_EQ(label.FontName(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(label.FontWeight(), 700);
  // The height is kept as a negative number, while Qt's font has the same size as positive pixels.
  EXPECT_EQ(label.FontHeight(), -14);
  EXPECT_EQ(label.font().pixelSize(), 14);
  EXPECT_TRUE(label.font().bold());

  const QImage shot = test::Shoot(label, QStringLiteral("label_house_style"));
  EXPECT_TRUE(Near(Pixel(shot, 0, 0), QColor(98, 96, 141), 0));
  // The last pixel of a 160 by 24 label, so together with (0, 0) it shows that the fill spans the
  // whole area.
  EXPECT_TRUE(Near(Pixel(shot, 159, 23), QColor(98, 96, 141), 0));
  // The tolerance of 2 counts only nearly solid parts of the letters; blended edge pixels fall
  // outside it.
  EXPECT_GT(CountColour(shot, QColor(198, 197, 200), 2), 5) << "the caption is drawn in light grey";
}

TEST(ApplyLabelStyle, SecondCallWinsAndBoldFalseGivesNormalWeight) {
  CLabel label;
  label.resize(120, 20);
  CpubSkin skin;
  skin.ApplyLabelStyle(label, QStringLiteral("First"), QStringLiteral("DejaVu Sans"),
                       kLabelBackground, kLabelText, true, 15);
  // Each argument differs from the first call, so a value left over from that call would show up
  // below.
  skin.ApplyLabelStyle(label, QStringLiteral("Second"), QStringLiteral("DejaVu Serif"),
                       QColor(188, 191, 195), QColor(0, 0, 0), false, 12);
  EXPECT_EQ(label.text(), QStringLiteral("Second"));
  EXPECT_EQ(label.FontName(), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(label.FontWeight(), 400);
  EXPECT_FALSE(label.font().bold());
  EXPECT_EQ(label.FontHeight(), -12);
  EXPECT_EQ(label.BkColor(), QColor(188, 191, 195));
  EXPECT_EQ(label.TextColor(), QColor(0, 0, 0));
  const QImage shot = test::Render(label);
  EXPECT_TRUE(Near(Pixel(shot, 1, 1), QColor(188, 191, 195), 0));
}

TEST(CLabel, SettersChainAndTheFaceNameIsCut) {
  CLabel label;
  label.SetText(QStringLiteral("x")).SetFontName(QString(40, QLatin1Char('F'))).SetFontSize(10);
  // A name of 40 letters is cut to 31.
  EXPECT_EQ(label.FontName().size(), 31);
  EXPECT_EQ(label.FontHeight(), -10);
}

TEST(CLabel, ClickOpensTheTextOnlyWithTheNotifyStyle) {
  test::UrlRecorder recorder;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The label's text is itself the target to open, here a folder that exists.
  CLabel label(folder.path());
  label.resize(200, 20);

  test::Press(label);
  test::Release(label);
  EXPECT_TRUE(recorder.opened.isEmpty()) << "a label without the notify style ignores clicks";

  label.SetNotify(true);
  test::Press(label);
  test::Release(label);
  ASSERT_EQ(recorder.opened.size(), 1);
  // A plain path has no scheme, so it is expected to arrive as a file URL with an absolute path.
  EXPECT_EQ(recorder.opened[0], QUrl::fromLocalFile(QDir(folder.path()).absolutePath()));

  label.setText(QStringLiteral("https://example.invalid/help"));
  test::Press(label, {2, 2}, Qt::RightButton);
  EXPECT_EQ(recorder.opened.size(), 1) << "only the left button opens";
  // No release follows: the press alone opens the text.
  test::Press(label);
  ASSERT_EQ(recorder.opened.size(), 2);
  EXPECT_EQ(recorder.opened[1].scheme(), QStringLiteral("https"));
}

}  // namespace
}  // namespace palomer::ui
