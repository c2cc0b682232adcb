// The side panel's tab strip: button places, the selected-tab look, the
// posted notices and page switching.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <memory>
#include <utility>
#include <vector>

#include "ui/color_tab_ctrl.h"
#include "ui/resource_images.h"
#include "ui_test_support.h"

namespace palomer::ui {
namespace {

// What a skinned button shows when it draws `bitmap` over itself.
QImage Stretched(int id, QSize size) {
  QImage out(size, QImage::Format_ARGB32);
  QPainter p(&out);
  // The target rectangle is the whole button, so the bitmap is stretched to it: a 36 x 20 bitmap
  // fills a 36 x 22 tab.
  p.drawImage(QRect(QPoint(0, 0), size), LoadBitmapResource(id));
  return out;
}

// The comparison is exact and includes the pixel format. Both sides are ARGB32, because Render
// converts its result to the format that Stretched draws in.
bool Shows(QWidget& button, int id) {
  return test::Render(button) == Stretched(id, button.size());
}

// The origin is scaled and cut to a whole number first, and the device tab's offset of -3 is then
// applied unscaled: 843 * 1.5 = 1264.5 becomes 1264, less 3 gives 1261.
TEST(ViewScheme, ButtonRectanglesFollowTheOriginAndScales) {
  struct Case {
    int x, y;
    double sx, sy;
    QRect device, area, ptz;
  } cases[] = {
      {843, 54, 1.0, 1.0, QRect(840, 54, 36, 22), QRect(881, 55, 36, 22), QRect(916, 55, 72, 22)},
      {0, 0, 1.0, 1.0, QRect(-3, 0, 36, 22), QRect(38, 1, 36, 22), QRect(73, 1, 72, 22)},
      // Scales: t(843 * 1.5) = 1264, t(36 * 1.5) = 54, t(54 * 1.25) = 67, t(22 * 1.25) = 27.
      {843, 54, 1.5, 1.25, QRect(1261, 67, 54, 27), QRect(1321, 68, 54, 27),
       QRect(1375, 68, 90, 27)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " x" << c.sx << "," << c.sy);
    ViewScheme scheme(c.x, c.y, c.sx, c.sy, 1);
    EXPECT_EQ(scheme.GetDeviceTabSkin().rect, c.device);
    EXPECT_EQ(scheme.GetAreaTabSkin().rect, c.area);
    EXPECT_EQ(scheme.GetPtzTabSkin().rect, c.ptz);
    // The bitmap keeps its own size in each case, the scaled one included. Only the rectangle
    // follows the scales, and the stretching is left to painting.
    EXPECT_EQ(scheme.GetPtzTabSkin().normal.size(), QSize(72, 20));
    EXPECT_TRUE(scheme.GetAreaTabSkin().disabled.isNull());
  }
}

struct Strip {
  // The host is declared before the strip that takes its address, so it is built first and
  // destroyed last.
  test::Host host{QSize(1400, 300)};
  CColorTabCtrl tabs{&host, 1.0, 1.0};
  Strip() { tabs.CreateTabButtons(); }
};

TEST(CColorTabCtrl, CreatesThreeButtonsInOneRow) {
  Strip s;
  const int w = QGuiApplication::primaryScreen()->geometry().width();
  // The strip is placed from the right edge of the screen. These numbers match an origin of x = w
  // - 181 and y = 54 with the offsets -3, 38 and 73 from the ViewScheme test.
  EXPECT_EQ(s.tabs.DeviceTab()->geometry(), QRect(w - 184, 54, 36, 22));
  EXPECT_EQ(s.tabs.AreaTab()->geometry(), QRect(w - 143, 55, 36, 22));
  EXPECT_EQ(s.tabs.PtzTab()->geometry(), QRect(w - 108, 55, 72, 22));
  // The ids do not follow the order on screen: from left to right the tabs are 628, 630 and 629.
  EXPECT_EQ(s.tabs.DeviceTab()->GetDlgCtrlID(), 628);
  EXPECT_EQ(s.tabs.PtzTab()->GetDlgCtrlID(), 629);
  EXPECT_EQ(s.tabs.AreaTab()->GetDlgCtrlID(), 630);
  EXPECT_EQ(s.tabs.DeviceTab()->toolTip(), QStringLiteral("IDS_DEVICE"));
  EXPECT_EQ(s.tabs.AreaTab()->toolTip(), QStringLiteral("Area list"));
  EXPECT_EQ(s.tabs.PtzTab()->toolTip(), QStringLiteral("IDS_STRPTZCONTROL"));
  EXPECT_EQ(s.tabs.PtzTab()->text(), QStringLiteral("IDS_PTZ"));
  // The buttons are children of the host and not of the strip, so Qt deletes them together with
  // the host.
  EXPECT_EQ(s.tabs.DeviceTab()->parentWidget(), &s.host);
}

TEST(CColorTabCtrl, TheSelectedTabKeepsItsPressedLook) {
  Strip s;
  CTabVSkinBtn& device = *s.tabs.DeviceTab();
  CTabVSkinBtn& area = *s.tabs.AreaTab();
  CTabVSkinBtn& ptz = *s.tabs.PtzTab();
  // The device tab was constructed first: it starts selected.
  EXPECT_EQ(CTabVSkinBtn::Current(), &device);
  // The numbers are bitmap ids. In the steps below the device tab shows 150 when idle, 152 when
  // hovered and 154 when selected; the area tab uses 162, 164 and 166 in the same way.
  EXPECT_TRUE(Shows(device, 154));
  EXPECT_TRUE(Shows(area, 162));
  EXPECT_TRUE(Shows(ptz, 156));

  // The steps build on each other: each starts from the state the one before it left, so adding,
  // removing or moving a step changes what the later ones must expect.
  struct Step {
    const char* what;
    std::function<void()> act;
    int device, area, ptz;
  } steps[] = {
      {"hover the area tab", [&] { test::Enter(area); }, 154, 164, 156},
      {"from the area tab onto the selected device tab",
       [&] {
         test::Leave(area);
         test::Enter(device);
       },
       154, 162, 156},
      {"press the area tab",
       [&] {
         // Events go straight to one widget, so nothing tells the old tab that the pointer has
         // gone. The test must send that Leave itself, or the device tab could keep its hover
         // state.
         test::Leave(device);
         test::Enter(area);
         // Selection moves on the press, not on the release: the device tab is already expected to
         // be back at 150 while the button is still held.
         test::Press(area);
       },
       150, 166, 156},
      {"release it: it stays selected under the pointer", [&] { test::Release(area); }, 150, 166,
       156},
      {"pointer away", [&] { test::Leave(area); }, 150, 166, 156},
      {"hover the unselected device tab", [&] { test::Enter(device); }, 152, 166, 156},
      {"click the selected area tab again",
       [&] {
         test::Leave(device);
         test::Press(area);
         test::Release(area);
         test::Leave(area);
       },
       150, 166, 156},
      {"disabled PTZ tab without a disabled bitmap shows its normal one",
       [&] { ptz.setEnabled(false); }, 150, 166, 156},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // All three tabs are checked after each step, because one press changes two of them: the tab
    // that gains the selection and the one that loses it.
    EXPECT_TRUE(Shows(device, step.device));
    EXPECT_TRUE(Shows(area, step.area));
    EXPECT_TRUE(Shows(ptz, step.ptz));
  }
}

TEST(CColorTabCtrl, NoticesArePostedAfterTheButtonsOwnHandling) {
  Strip s;
  std::vector<std::pair<int, int>> notices;
  QObject::connect(&s.tabs, &CColorTabCtrl::skinButtonClick,
                   [&](int id, int phase) { notices.emplace_back(id, phase); });
  bool downWhenPressNoticed = false;
  QObject::connect(&s.tabs, &CColorTabCtrl::skinButtonClick, [&](int, int phase) {
    // Phase 0 is the notice for the press and phase 1 the one for the release. The button's state
    // is read while the notice is being delivered.
    if (phase == 0) downWhenPressNoticed = s.tabs.PtzTab()->isDown();
  });
  test::Press(*s.tabs.PtzTab());
  EXPECT_TRUE(notices.empty()) << "posted, not sent";
  // The press notice has to be delivered before the release is sent. With a single Settle at the
  // end, the handler would find the button already up and the last check would fail.
  test::Settle();
  test::Release(*s.tabs.PtzTab());
  test::Settle();
  EXPECT_EQ(notices, (std::vector<std::pair<int, int>>{{629, 0}, {629, 1}}));
  EXPECT_TRUE(downWhenPressNoticed) << "the button took its pressed state before the notice";
}

TEST(VSkinBtn, NoNoticeWhenTheNotifyWindowIsGone) {
  kesto::wnd::VSkinBtn button;
  button.resize(30, 20);
  auto notify = std::make_unique<QWidget>();
  // The button does not own the notify window: the test holds it in a unique_ptr and can delete it
  // while the button lives on.
  button.SetNotifyWindow(notify.get(), 7);
  int count = 0;
  QObject::connect(&button, &kesto::wnd::VSkinBtn::skinButtonClick, [&] { ++count; });
  test::Press(button);
  test::Release(button);
  test::Settle();
  // One press and one release give two notices. After the window is deleted, the same pair of
  // events must leave the count at 2.
  EXPECT_EQ(count, 2);
  notify.reset();
  test::Press(button);
  test::Release(button);
  test::Settle();
  EXPECT_EQ(count, 2);
}

TEST(VSkinBtn, WithoutBitmapsShowsTheCaptionOnTheFaceColour) {
  kesto::wnd::VSkinBtn button;
  button.resize(80, 22);
  button.setText(QStringLiteral("Device"));
  button.SetTextColor(QColor(255, 0, 0));
  const QImage shot = test::Shoot(button, QStringLiteral("skin_button_caption"));
  EXPECT_GT(test::CountColour(shot, QColor(255, 0, 0), 60), 3);
  // No bitmap was set before, so the setter hands back a null image. The next call clears the
  // bitmap and gets back the 36 x 20 one set here.
  const QImage previous = button.SetNormalBitmap(LoadBitmapResource(150));
  EXPECT_TRUE(previous.isNull());
  EXPECT_EQ(button.SetNormalBitmap(QImage()).size(), QSize(36, 20)) << "the setter returns the old one";
}

TEST(CColorTabCtrl, PagesAndSelection) {
  test::Host host;
  CColorTabCtrl tabs(&host, 1.0, 1.0);
  tabs.SetCurSel(1);  // no pages: nothing happens
  EXPECT_EQ(tabs.GetCurSel(), 0);

  QWidget device(&host), area(&host), ptz(&host);
  for (QWidget* w : {&device, &area, &ptz}) w->show();
  device.hide();  // the first page's visibility is left as it is
  // The result is 1 for each of the three pages, so it reports success and is not the index of the
  // new page.
  EXPECT_EQ(tabs.AddTab(&device, QStringLiteral("Devices")), 1);
  EXPECT_EQ(tabs.AddTab(&area, QString(40, QLatin1Char('A'))), 1);
  EXPECT_EQ(tabs.AddTab(&ptz, QStringLiteral("PTZ")), 1);
  EXPECT_FALSE(device.isVisible());
  EXPECT_TRUE(device.isEnabled());
  EXPECT_FALSE(area.isVisible());
  EXPECT_FALSE(area.isEnabled());
  EXPECT_FALSE(ptz.isVisible());
  // The title of 40 characters is cut to 31.
  EXPECT_EQ(tabs.Item(1).title.size(), 31);
  // The first page is current from the start, even though it was hidden by the test and adding it
  // did not show it.
  EXPECT_EQ(tabs.CurrentPage(), &device);

  struct Case {
    int index;
    int expected;
  } cases[] = {{2, 2}, {2, 2}, {3, 2}, {-1, 2}, {-7, 2}, {0, 0}, {1, 1}};
  // The cases run on one control in sequence. Selecting 2 twice changes nothing, and 3, -1 and -7
  // lie outside the pages 0 to 2 and leave page 2 selected. The last case leaves the area page
  // current, which the checks after the loop rely on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    tabs.SetCurSel(c.index);
    EXPECT_EQ(tabs.GetCurSel(), c.expected);
    QWidget* pages[] = {&device, &area, &ptz};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(pages[i]->isVisible(), i == c.expected);
      EXPECT_EQ(pages[i]->isEnabled(), i == c.expected);
    }
  }

  tabs.CreateTabButtons();
  // Hiding the strip takes both the tab buttons and the current page with it. Showing it again
  // brings back the buttons and that one page, while the others stay hidden.
  tabs.ShowWindow(false);
  EXPECT_FALSE(area.isVisible());
  EXPECT_FALSE(tabs.DeviceTab()->isVisible());
  tabs.ShowWindow(true);
  EXPECT_TRUE(area.isVisible());
  EXPECT_TRUE(tabs.PtzTab()->isVisible());
  EXPECT_FALSE(device.isVisible());
}

TEST(CColorTabCtrl, OwnerMayGoFirst) {
  auto owner = std::make_unique<QWidget>();
  CColorTabCtrl tabs(owner.get(), 1.0, 1.0);
  tabs.CreateTabButtons();
  // The strip outlives its owner here, so it must notice that the buttons are gone and return
  // null, and its own destructor must cope with that at the end of the test.
  owner.reset();  // deletes the buttons with it
  EXPECT_EQ(tabs.DeviceTab(), nullptr);
}

}  // namespace
}  // namespace palomer::ui
