// The playback window under a virtual X server with the simulated DVR,
// kept as screenshots for a person to look at (screenshots/playback/): the
// calendar with its bold days, the file list with the playing mark, four
// panes playing, and the zoom window.
#include <QCalendarWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <set>

#include "playback/dlg_ezoom.h"
#include "playback/dlg_file_list.h"
#include "playback/dlg_play_bk_ctrl.h"
#include "playback/dlg_playback_output.h"
#include "playback/dlg_search_pannel.h"
#include "playback_fixture.h"
#include "ui/file_list_ctrl.h"
#include "ui/video_static.h"

namespace palomer::playback::test {
namespace {

// More than a handful of colours: a picture, not an empty surface.
bool ShowsAPicture(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
  return colours.size() > 20;
}

TEST_F(PlaybackWindowTest, ScreenshotsOfCalendarRowsFourPanesAndZoom) {
  StartDvr();
  for (int ch = 0; ch < 4; ++ch) AddRecording(ch, 6, {10, 0, 0}, 300, static_cast<std::uint32_t>(ch % 3));
  AddRecording(1, 20, {8, 0, 0}, 60);
  OpenWindow();
  SelectDevice();
  PickDay(6);
  SearchDay(6);
  CDlgFileList* files = window_->FileList();
  ASSERT_EQ(files->Rows().size(), 4u);
  const QImage calendar = Shoot(window_->Calendar(), "calendar");
  ASSERT_FALSE(calendar.isNull());
  EXPECT_TRUE(window_->Calendar()->IsBold(QDate(2024, 5, 6)));
  EXPECT_TRUE(window_->Calendar()->IsBold(QDate(2024, 5, 20)));

  CDlgPlaybackOutput* panes = window_->Panes();
  for (int i = 0; i < 4; ++i) {
    QTest::mouseClick(panes->Pane(i)->Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(PlayRow(i)) << i;
  }
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(WaitForPictures(i, 10)) << i;
  EXPECT_EQ(files->PlayingRow(), 3);
  ASSERT_FALSE(Shoot(files, "file_list").isNull());
  const QImage window = Shoot(window_.get(), "window_four_panes");
  ASSERT_FALSE(window.isNull());
  for (int i = 0; i < 4; ++i) {
    const QRect area(panes->Pane(i)->Surface()->mapTo(window_.get(), QPoint(0, 0)),
                     panes->Pane(i)->Surface()->size());
    EXPECT_TRUE(ShowsAPicture(window.copy(area))) << "pane " << i;
  }

  window_->Control()->OnEZoom();
  Drag(0, QPoint(20, 20), QPoint(120, 100));
  ASSERT_TRUE(WaitFor([&] {
    CDlgEZoom* zoom = window_->Control()->ZoomWindow();
    return zoom && zoom->isVisible() && !zoom->Picture().isNull();
  }));
  CDlgEZoom* zoom = window_->Control()->ZoomWindow();
  QTest::qWaitForWindowExposed(zoom);
  const QImage zoomed = Shoot(zoom, "zoom");
  ASSERT_FALSE(zoomed.isNull());
  EXPECT_TRUE(ShowsAPicture(zoomed));
  zoom->close();
}

}  // namespace
}  // namespace palomer::playback::test
