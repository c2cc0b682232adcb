// The PTZ page: its controls at their places, the notices of its buttons
// and the preset number it keeps.
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "core/ptz/ptz_page.h"
#include "core/side_panel/side_page_background.h"
#include "../gui/english_ui_texts.h"
#include "ui/colour_button.h"
#include "ui/label.h"
#include "ui/resource_images.h"

namespace palomer {
namespace {

using palomer::test::En;

class PtzPage : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = std::make_unique<CPagePTZCtrl>(1.0, 1.0, nullptr);
    page_->setGeometry(100, 100, 173, 574);
    page_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    QTest::qWait(20);
  }
  void TearDown() override { page_.reset(); }
  palomer::test::EnglishUiTexts texts_;
  std::unique_ptr<CPagePTZCtrl> page_;
};

TEST_F(PtzPage, ControlsAtTheirPlaces) {
  const struct {
    int id;
    QRect at;
    const char* tip;
  } buttons[] = {
      {1406, {70, 48, 35, 35}, nullptr},   {1407, {24, 93, 35, 35}, nullptr},  {1408, {70, 139, 35, 35}, nullptr},
      {1409, {113, 93, 35, 35}, nullptr},  {1411, {25, 225, 37, 37}, nullptr}, {1412, {111, 225, 37, 37}, nullptr},
      {1413, {25, 265, 37, 37}, nullptr},  {1414, {111, 265, 37, 37}, nullptr}, {1415, {25, 305, 37, 37}, nullptr},
      {1416, {111, 305, 37, 37}, nullptr}, {1417, {81, 350, 24, 24}, "IDS_PTZTHANSFER"},
      {1418, {107, 350, 24, 24}, "IDS_LOCALE"}, {1419, {134, 350, 24, 24}, "IDS_PTZCLEAR"},
      {1420, {27, 442, 37, 37}, nullptr},  {1423, {113, 442, 37, 37}, nullptr}, {1421, {27, 503, 37, 37}, nullptr},
      {1424, {113, 503, 37, 37}, nullptr},
  };
  for (const auto& b : buttons) {
    CButtonPTZ* button = page_->Button(b.id);
    ASSERT_NE(button, nullptr) << b.id;
    EXPECT_EQ(button->geometry(), b.at) << b.id;
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_TRUE(button->IsTransparent());
    if (b.tip) EXPECT_EQ(button->TooltipText(), En(b.tip)) << b.id;
    else EXPECT_TRUE(button->TooltipText().isEmpty()) << b.id;
  }
  EXPECT_EQ(page_->Button(1410), nullptr);
  EXPECT_EQ(page_->PresetEdit()->geometry(), QRect(54, 355, 25, 15));
  EXPECT_EQ(page_->ColourLabel()->geometry(), QRect(27, 400, 100, 28));
  EXPECT_EQ(page_->ColourLabel()->text(), En("IDS_COLORSETTING"));
  EXPECT_EQ(page_->ColourLabel()->TextColor(), QColor(140, 140, 187));
}

TEST_F(PtzPage, BackgroundIsThePagePictureAndTheButtonsShowIt) {
  ASSERT_FALSE(page_->Background().isNull());
  const QImage picture = palomer::ui::LoadBitmapResource(146);
  ASSERT_EQ(picture.size(), QSize(173, 574));
  const QImage composed = palomer::ComposeSidePageBackground(picture, page_->size(),
                                                             QGuiApplication::primaryScreen()->geometry().height());
  EXPECT_EQ(page_->Background().toImage().convertToFormat(QImage::Format_RGB32), composed);
  // A button paints the page's background under it (here the up arrow).
  CButtonPTZ* up = page_->Button(1406);
  const QImage face = up->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint centre(17, 17);
  EXPECT_EQ(face.pixel(centre), composed.pixel(up->geometry().topLeft() + centre));
  EXPECT_EQ(CButtonST2::BackgroundSource(), &page_->Background());
}

TEST_F(PtzPage, PressAndReleaseNoticesBeforeTheButtonsOwnHandling) {
  QSignalSpy spy(page_.get(), &CPagePTZCtrl::ptzButtonState);
  for (int id : {1406, 1419, 1424}) {
    QTest::mousePress(page_->Button(id), Qt::LeftButton);
    QTest::mouseRelease(page_->Button(id), Qt::LeftButton);
  }
  std::vector<std::pair<int, int>> got;
  for (const auto& args : spy) got.emplace_back(args[0].toInt(), args[1].toInt());
  const std::vector<std::pair<int, int>> want = {{1406, 0}, {1406, 1}, {1419, 0}, {1419, 1},
                                                 {1424, 0}, {1424, 1}};
  EXPECT_EQ(got, want);
}

TEST_F(PtzPage, PresetNumberKeepsTheLastValidValue) {
  EXPECT_EQ(page_->PresetNumber(), 0);
  EXPECT_EQ(page_->PresetEdit()->text(), "0");
  page_->PresetEdit()->setText("12");
  EXPECT_EQ(page_->ReadPresetNumber().error, PresetInput::Error::kNone);
  EXPECT_EQ(page_->PresetNumber(), 12);
  page_->PresetEdit()->setText("300");
  EXPECT_EQ(page_->ReadPresetNumber().error, PresetInput::Error::kOutOfRange);
  EXPECT_EQ(page_->PresetNumber(), 12);
  page_->PresetEdit()->setText("x");
  EXPECT_EQ(page_->ReadPresetNumber().error, PresetInput::Error::kNotNumber);
  EXPECT_EQ(page_->PresetNumber(), 12);
  page_->SetPresetNumber(256);
  EXPECT_EQ(page_->PresetEdit()->text(), "256");
  EXPECT_EQ(CPagePTZCtrl::RangeMessage(0, 256), "Please enter an integer between 0 and 256.");
}

}  // namespace
}  // namespace palomer
