// The remote playback window with the simulated camera: an NVR of the camera
// library gives its calendar, its day's recordings with the filters, plays a
// recording in a pane from the request's time span and downloads checked
// rows into AVI files ffprobe reads whole; a plain IP camera is refused.
#include <QCalendarWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "base_services/size_text.h"
#include "core/live_view/video_surface_sink.h"
#include "devices/camera_session.h"
#include "playback/dlg_file_list.h"
#include "playback/dlg_play_bk_ctrl.h"
#include "playback/dlg_playback_output.h"
#include "playback/dlg_search_pannel.h"
#include "playback_fixture.h"
#include "ui/bitmap_slider.h"
#include "ui/file_list_ctrl.h"
#include "ui/pro_slider_ctrl.h"
#include "ui/style_button.h"

namespace palomer::playback::test {
namespace {

namespace fs = std::filesystem;

// Command numbers of the camera's protocol, by which the tests pick out the requests the simulated
// camera received and script its answers. They differ from the DVR's numbers for the same tasks.
constexpr std::uint32_t kCalendar = 2;
constexpr std::uint32_t kSearch = 3;
constexpr std::uint32_t kPlayback = 8;

// Reads four bytes, lowest first: FF FF 00 00 gives 0xFFFF. The last byte is widened to unsigned
// before its shift, since 0x80 or more would not fit a signed int. There is no length check, so
// callers first make sure that `at + 4` bytes exist.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A payload too short for the slice gives an empty vector, so a comparison with the expected bytes
// fails instead of reading past the end.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
  if (b.size() < at + n) return {};
  return std::vector<std::uint8_t>(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

using PlaybackCamera = PlaybackWindowTest;

TEST_F(PlaybackCamera, NvrCalendarAndSearchFiltersGiveTheRequestsAndRows) {
  StartCamera();
  AddCameraRecording(0, 6, {10, 0, 0}, 3, 1);
  AddCameraRecording(1, 6, {11, 0, 0}, 3, 2);
  AddCameraRecording(2, 6, {12, 0, 0}, 3, 1);
  AddCameraRecording(2, 20, {9, 0, 0}, 3, 1);
  OpenWindow();
  SelectDevice();
  ASSERT_NE(window_->Source(), nullptr);
  EXPECT_EQ(window_->Source()->kind(), PlaybackSource::kCamera);
  CDlgSearchPannel* calendar = window_->Calendar();

  // Counted after the device is selected, so that requests sent until then do not enter the
  // comparison.
  const std::size_t before = CameraCommands(kCalendar).size();
  PickDay(6);
  const auto asked = CameraCommands(kCalendar);
  ASSERT_EQ(asked.size(), before + 1);
  // The year counts from 2000 and the day is zero: the request names a month, not a day.
  EXPECT_EQ(Slice(asked.back().request.payload, 0, 7), (std::vector<std::uint8_t>{24, 5, 0, 0, 0, 0, 0}));
  // Bit 0 stands for the first of the month, so the 6th and the 20th are bits 5 and 19.
  EXPECT_EQ(calendar->DayMask(), (1u << 5) | (1u << 19));
  EXPECT_TRUE(calendar->IsBold(QDate(2024, 5, 6)));
  EXPECT_TRUE(calendar->IsBold(QDate(2024, 5, 20)));
  EXPECT_FALSE(calendar->IsBold(QDate(2024, 5, 7)));
  calendar->Calendar()->setSelectedDate(QDate(2024, 5, 6));
  Settle();
  EXPECT_EQ(CameraCommands(kCalendar).size(), before + 1) << "the same day asks nothing";

  // Camera types: all 3, common 1, motion and alarm input 2.
  const struct {
    // Channel choices count from zero and become one bit of the mask, as choice 2 gives 1 << 2 =
    // 0x0004; choice 4 is the entry for all channels.
    int channel_choice, type_choice;
    std::uint32_t mask, type;
    // Counted from the three recordings of the 6th, of types 1, 2 and 1 on the first three
    // channels; the one of the 20th must not appear.
    int rows;
  } cases[] = {
      {4, 0, 0xFFFF, 3, 3},  // all channels, all types
      {0, 0, 0x0001, 3, 1},  // channel 1
      {2, 0, 0x0004, 3, 1},  // channel 3
      {4, 1, 0xFFFF, 1, 2},  // common
      {4, 2, 0xFFFF, 2, 1},  // motion
      {4, 3, 0xFFFF, 2, 1},  // alarm input
  };
  for (const auto& c : cases) {
    Files()->ChooseChannel(c.channel_choice);
    Files()->ChooseType(c.type_choice);
    SearchDay(6);
    const auto sent = CameraCommands(kSearch).back().request.payload;
    // The last field read is the type, in bytes 20 to 23, so 24 bytes are the least the reads
    // below need.
    ASSERT_GE(sent.size(), 24u);
    EXPECT_EQ(Le32(sent, 0), c.mask) << c.channel_choice << "/" << c.type_choice;
    EXPECT_EQ(Slice(sent, 4, 7), (std::vector<std::uint8_t>{24, 5, 6, 0, 0, 0, 0}));
    // The day's end is sent as 23:59:59, not as midnight of the next day; the hour stands in the
    // fifth byte of the time.
    EXPECT_EQ(Slice(sent, 11, 7), (std::vector<std::uint8_t>{24, 5, 6, 0, 23, 59, 59}));
    EXPECT_EQ(Le32(sent, 20), c.type) << c.channel_choice << "/" << c.type_choice;
    EXPECT_EQ(Files()->List()->topLevelItemCount(), c.rows) << c.channel_choice << "/" << c.type_choice;
  }
  // The last case left the alarm filter set; without this reset the search would list one row
  // instead of three.
  Files()->ChooseChannel(4);
  Files()->ChooseType(0);
  SearchDay(6);
  ASSERT_EQ(Files()->Rows().size(), 3u);
  QTreeWidgetItem* second = Files()->List()->topLevelItem(1);
  EXPECT_EQ(second->text(CDlgFileList::kColTime), "11:00:00-11:00:03");
  EXPECT_EQ(second->text(CDlgFileList::kColChannel), "2");
  EXPECT_EQ(second->text(CDlgFileList::kColSize), 
            QString::fromStdString(palomer::SizeText(Files()->Rows()[1].size, palomer::SizeStyle::kShort)));

  // A failed camera search leaves the list empty without a message.
  ipcsim::Script refused;
  refused.result = 1;
  camera_->SetScript(kSearch, refused);
  // Cleared so that the check below sees just the messages of the refused search.
  messages_.clear();
  SearchDay(6);
  EXPECT_EQ(Files()->List()->topLevelItemCount(), 0);
  EXPECT_TRUE(messages_.empty());
}

// The first recording runs from 10:00:00 to 10:05:00, the second from 10:04:30 to 10:05:30.
// Playing the second must ask for its full minute, including the 30 seconds both cover.
TEST_F(PlaybackCamera, NvrPlaysTheRecordsSpanInAPane) {
  StartCamera();
  AddCameraRecording(1, 6, {10, 0, 0}, 300);
  // Overlapping the one before it on its channel: a camera has no trim.
  AddCameraRecording(1, 6, {10, 4, 30}, 60);
  OpenWindow();
  SelectDevice();
  SearchDay(6);
  ASSERT_EQ(Files()->Rows().size(), 2u);
  ASSERT_TRUE(PlayRow(1));
  EXPECT_EQ(Files()->List()->topLevelItem(1)->text(CDlgFileList::kColTime), "10:04:30-10:05:30");
  auto requests = CameraCommands(kPlayback);
  ASSERT_EQ(requests.size(), 1u);
  const auto& span = requests.back().request.payload;
  ASSERT_GE(span.size(), 24u);
  // The mask holds one bit per channel: index 1 gives 1 << 1 = 2.
  EXPECT_EQ(Le32(span, 0), 2u) << "the record's channel mask";
  EXPECT_EQ(Slice(span, 4, 7), (std::vector<std::uint8_t>{24, 5, 6, 0, 10, 4, 30}));
  EXPECT_EQ(Slice(span, 11, 7), (std::vector<std::uint8_t>{24, 5, 6, 0, 10, 5, 30}));
  EXPECT_EQ(Le32(span, 20), 1u) << "the record's type";
  Control()->StopAll();
  Settle();

  ASSERT_TRUE(PlayRow(0));
  PlayPane& pane = Control()->Pane(Control()->CurrentPane());
  // The name is made of the recording's start and its channel counted from one in two digits, so
  // index 1 ends in 02.
  const std::string local = DownloadFolder() + "R240506_100000_02.264";
  EXPECT_EQ(pane.local_path, local);
  EXPECT_EQ(pane.play_channel, 1) << "the index of the mask's channel";
  // The stream is written to this file while it plays; waiting for a good part of it comes before
  // the wait for pictures.
  ASSERT_TRUE(WaitFor([&] { return SizeOf(local) > 100000; }));
  ASSERT_TRUE(WaitForPictures(0));
  EXPECT_EQ(Files()->PlayingRow(), 0);
  EXPECT_TRUE(pane.sound);
  // The sound is opened for the file's channels as the file player reports
  // them (the recorder's files name none: all eight of the header).
  EXPECT_TRUE(WaitFor([&] { return pane.sound_open; }));
  EXPECT_EQ(pane.file_channels.load(), 0xFF);

  // Pause and the rates work on the camera's file as on the DVR's.
  Control()->OnPause();
  EXPECT_EQ(Control()->StatusText(), "IDS_BTNPAUSE");
  // Play ends the pause first, so that the one step faster starts from normal speed and shows 2x.
  Control()->OnPlay();
  Control()->OnFaster();
  EXPECT_EQ(Control()->StatusText(), "2x");
  Control()->OnPlay();

  Control()->OnStop();
  EXPECT_FALSE(pane.Active());
  // A played recording is a temporary copy: stopping removes it, unlike a download.
  EXPECT_FALSE(fs::exists(local));
  // The camera notices the closed connection on its own time, hence a wait and not a direct check.
  EXPECT_TRUE(camera_->WaitUntil([](const ipcsim::IpcSim& s) { return s.OpenConnections() == 0; }));
}

TEST_F(PlaybackCamera, NvrDownloadsCheckedRowsIntoAviFiles) {
  StartCamera();
  AddCameraRecording(0, 6, {10, 0, 0}, 3);
  AddCameraRecording(1, 6, {10, 0, 0}, 3);
  AddCameraRecording(3, 6, {11, 0, 0}, 3, 2);
  OpenWindow();
  SelectDevice();
  SearchDay(6);
  ASSERT_EQ(Files()->Rows().size(), 3u);
  Files()->OnSelectAll(true);
  Files()->OnDownload();
  // Checked straight after the call, with no event loop in between, so the button must change
  // within OnDownload itself.
  EXPECT_EQ(Files()->DownloadButton()->text(), "IDS_STRSTOP");
  ASSERT_TRUE(WaitFor([&] { return SawMessage("IDS_DOWNRESULT"); }, std::chrono::seconds(60)));
  EXPECT_EQ(Files()->DownloadButton()->text(), "IDS_STRDOWNLOAD");
  EXPECT_EQ(Control()->DownloadBar()->GetPos(), 1000);
  const auto names = FilesIn(DownloadFolder());
  // Two recordings share a start time, and the channel suffix keeps their files apart. Channel
  // indexes 0, 1 and 3 give 01, 02 and 04.
  ASSERT_EQ(names, (std::vector<std::string>{"R240506_100000_01.avi", "R240506_100000_02.avi", "R240506_110000_04.avi"}));
  // More than 50 frames in three seconds of recording shows that the file holds real video and not
  // just a header.
  for (const std::string& n : names) EXPECT_GT(ProbeFrames(DownloadFolder() + n), 50) << n;
}

// The refusal comes on selecting the device, from what is known of it by then: no source is made
// and no calendar request reaches the camera.
TEST_F(PlaybackCamera, APlainCameraIsRefused) {
  StartCamera({.nvr = false, .channels = 1});
  OpenWindow();
  SelectDevice();
  EXPECT_TRUE(SawMessage("IDS_NOSUPPORTPLAYBACK"));
  EXPECT_EQ(window_->Source(), nullptr);
  EXPECT_EQ(CameraCommands(kCalendar).size(), 0u) << "nothing is asked of a plain camera";
  EXPECT_EQ(window_->FileList()->List()->topLevelItemCount(), 0);
}

}  // namespace
}  // namespace palomer::playback::test
