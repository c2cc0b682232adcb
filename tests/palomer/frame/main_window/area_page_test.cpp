// The side panel's area list page in the main window: configurations saved
// under a name with a simulated DVR's channel on show, loaded back (the
// channel reconnects), deleted, and still listed after a restart; names
// that are no plain file names of their own; damaged files; files that
// cannot be written; and a load while channels record.
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "avi_probe.h"
#include "core/area_list/config_files.h"
#include "core/area_list/page_area.h"
#include "base_services/le_bytes.h"
#include "core/device_manager/index_tree_ctrl.h"
#include "core/device_tree/device_tree_ctrl.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/video_surface_sink.h"
#include "frame/main_window/main_window.h"
#include "devices/device_session.h"
#include "dvr_sim.h"
#include "live_view/live_view_fixture.h"
#include "recording_files/finishing_files.h"
#include "support/fixtures.h"
#include "ui/colour_button.h"

namespace palomer::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class AreaPage : public LiveViewTest {
 protected:
  void SetUp() override {
    LiveViewTest::SetUp();
    CDoubleClkTreeCtrl::SetDefaultPinger([](const std::string& address, int, int) { return address == "127.0.0.1"; });
  }
  void TearDown() override {
    LiveViewTest::TearDown();
    CDoubleClkTreeCtrl::SetDefaultPinger({});
  }
  CPageArea* Page() { return dlg_->AreaPage(); }
  void Select(int row) { Page()->List()->setCurrentItem(Page()->List()->topLevelItem(row)); }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& m : messages_.seen) out.push_back(m.text.toStdString());
    return out;
  }
  std::string Data(const std::string& file) const { return folders_.data + file; }
  std::size_t StreamsOf(int channel) const {
    std::size_t n = 0;
    for (const auto& s : dvr_->LiveStreams()) n += s.channel == channel;
    return n;
  }
};

// The record types of a configuration file in order.
std::vector<int> RecordTypes(const std::vector<unsigned char>& bytes) {
  std::vector<int> types;
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8 + le::Get16(&bytes[at + 6]))
    types.push_back(le::Get16(&bytes[at + 4]));
  return types;
}

TEST_F(AreaPage, SavedUsedDeletedAndListedAfterARestart) {
  StartDvr();
  WriteDeviceList("site");
  OpenMainWindow();
  Connect(kDvrId);
  ASSERT_EQ(Show(0, DvrChannelKey(0)), 0);
  ASSERT_TRUE(WaitForPictures(0));
  CPageArea* page = Page();
  ASSERT_NE(page, nullptr);
  // Where the page's controls stand.
  EXPECT_EQ(page->List()->geometry(), QRect(7, 47, 158, dlg_->ScreenHeight() - 247));
  EXPECT_TRUE(page->Tree()->isHidden());
  const struct {
    int id, x;
    const char* tip;
  } buttons[] = {{227, 7, "IDS_SAVE"}, {226, 57, "IDS_STRDEL"}, {229, 107, "IDS_STRUSE"}};
  for (const auto& b : buttons) {
    EXPECT_EQ(page->Button(b.id)->geometry(), QRect(b.x, 15, 40, 20));
    EXPECT_EQ(page->Button(b.id)->toolTip(), En(b.tip));
  }
  EXPECT_TRUE(page->RowNames().isEmpty());

  ASSERT_TRUE(page->SaveAs("site1"));
  FinishSaves();
  EXPECT_EQ(page->RowNames(), QStringList{"site1"});
  const auto& lists = dlg_->Directory().Lists();
  const auto file = ReadFileBytes(Data("site1.dat"));
  const std::size_t channels = lists.channels.size(), areas = lists.areas.size(), devices = lists.devices.size();
  ASSERT_EQ(file.size(), 348 * channels + 148 * areas + 212 * devices + 4096);
  std::vector<int> expect(channels, 4);
  expect.insert(expect.end(), areas, 0);
  expect.insert(expect.end(), devices, 2);
  expect.insert(expect.end(), 64, 8);
  EXPECT_EQ(RecordTypes(file), expect);
  // No session pointers and no run-time channel fields in the file.
  for (std::size_t c = 0; c < channels; ++c) {
    const unsigned char* r = &file[c * 348 + 8];
    for (int at : {8, 12, 16, 152, 328}) EXPECT_EQ(le::Get32(r + at), 0u) << "channel " << c << " offset " << at;
  }
  const unsigned char* device = &file[channels * 348 + areas * 148 + 8];
  EXPECT_EQ(le::Get32(device + 12), 0u);
  const unsigned char* window0 = &file[channels * 348 + areas * 148 + devices * 212 + 8];
  EXPECT_EQ(le::GetS32(window0 + 4), DvrChannelKey(0));
  EXPECT_EQ(fs::status(Data("site1.dat")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const auto group_list = ReadFileBytes(Data("grouplist.dat"));
  ASSERT_EQ(group_list.size(), 136u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&group_list[4])), "site1");

  // Use: the name is shown, the lists are replaced, the channel reconnects.
  const std::size_t streams = StreamsOf(0);
  Select(0);
  page->OnUse();
  EXPECT_EQ(Messages(), std::vector<std::string>{"site1"});
  EXPECT_FALSE(page->ButtonsEnabled());
  ASSERT_TRUE(WaitFor([&] { return page->ButtonsEnabled(); }));
  ASSERT_TRUE(WaitFor([&] { return StreamsOf(0) > streams; }));
  ASSERT_TRUE(WaitForPictures(0));
  EXPECT_EQ(Window(0)->ChannelKey(), DvrChannelKey(0));
  ASSERT_EQ(dlg_->Directory().Lists().devices.size(), devices);
  EXPECT_NE(Device(kDvrId)->session, nullptr);
  CDoubleClkTreeCtrl* tree = dlg_->Directory().DeviceTree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "site");
  EXPECT_EQ(DeviceTreeBase::DeviceOf(tree->topLevelItem(0)->child(0)), Device(kDvrId));

  // Delete removes the row and the file.
  Select(0);
  page->OnDelete();
  FinishSaves();
  EXPECT_TRUE(page->RowNames().isEmpty());
  EXPECT_FALSE(fs::exists(Data("site1.dat")));
  EXPECT_EQ(fs::file_size(Data("grouplist.dat")), 0u);

  // Entries saved during a run are there after a restart.
  ASSERT_TRUE(page->SaveAs("site2.dat"));
  dlg_->OnClose();
  dlg_.reset();
  app_.reset();
  OpenMainWindow();
  EXPECT_EQ(Page()->RowNames(), QStringList{"site2"});
  EXPECT_TRUE(fs::exists(Data("site2.dat")));
}

TEST_F(AreaPage, NamesThatAreNoPlainFileNamesOfTheirOwnAreRefused) {
  WriteDeviceList();
  std::ofstream(Data("config.dat"), std::ios::binary) << std::string(788, '\x01');
  OpenMainWindow();
  const auto list_before = ReadFileBytes(Data("list.dat"));
  const auto config_before = ReadFileBytes(Data("config.dat"));
  CPageArea* page = Page();
  for (const char* bad : {"", "/", "a/b", "..\\x", "x\x01y", ".hidden", "..", ".dat", "list", "CONFIG",
                          "grouplist.DAT", "Alarm", "mapdb", "../list"}) {
    messages_.seen.clear();
    EXPECT_FALSE(page->SaveAs(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(Messages(), std::vector<std::string>{"File name error"}) << bad;
  }
  EXPECT_FALSE(page->SaveAs(QString(65, QLatin1Char('n'))));
  EXPECT_TRUE(page->RowNames().isEmpty());
  EXPECT_FALSE(fs::exists(Data("grouplist.dat")));
  EXPECT_EQ(ReadFileBytes(Data("list.dat")), list_before);
  EXPECT_EQ(ReadFileBytes(Data("config.dat")), config_before);

  // Only a trailing ".dat" goes; saving a name again keeps one row.
  messages_.seen.clear();
  for (const QString& good : {QStringLiteral("a.datb"), QStringLiteral("x.dat"), QString(64, QLatin1Char('n')),
                              QStringLiteral("x"), QStringLiteral("场地一")})
    EXPECT_TRUE(page->SaveAs(good)) << good.toStdString();
  FinishSaves();
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->RowNames(), (QStringList{"a.datb", "x", QString(64, QLatin1Char('n')), "场地一"}));
  for (const std::string& f : std::vector<std::string>{"a.datb.dat", "x.dat", std::string(64, 'n') + ".dat", "场地一.dat"})
    EXPECT_TRUE(fs::exists(Data(f))) << f;
  EXPECT_EQ(fs::file_size(Data("grouplist.dat")), 4 * 136u);
  // Nothing selected: delete and use do nothing.
  page->List()->clearSelection();
  page->OnDelete();
  page->OnUse();
  EXPECT_EQ(page->RowNames().size(), 4);
  EXPECT_TRUE(messages_.seen.empty());
}

TEST_F(AreaPage, GroupListAndConfigurationFilesReadWhatIsWhole) {
  // grouplist.dat of 300 bytes: two entries, the last 28 bytes ignored.
  std::vector<_FileInfo> two{{0, "one"}, {1, "two"}};
  std::string bytes = SerializeGroupList(two) + std::string(28, 'z');
  ASSERT_EQ(bytes.size(), 300u);
  std::ofstream(folders_.data + "grouplist.dat", std::ios::binary) << bytes;
  OpenMainWindow();
  CPageArea* page = Page();
  EXPECT_EQ(page->RowNames(), (QStringList{"one", "two"}));

  // A file of an area, a device, window records (index 70 and 5) and a
  // channel record cut short.
  DeviceLists source;
  auto area = std::make_unique<_GroupInfo>();
  area->id = 4;
  le::SetText(area->name, "loaded area");
  source.areas.push_back(std::move(area));
  auto device = std::make_unique<_devInfo>();
  device->id = 9;
  device->area_id = 4;
  le::SetText(device->address, "127.0.0.1");
  le::SetText(device->display, "far");
  source.devices.push_back(std::move(device));
  std::string file = SerializeDeviceList(source);
  file.resize(file.size() - 64 * 64);  // no window records of its own
  auto window = [](std::int32_t index, std::int32_t channel) {
    std::string r(64, '\0');
    unsigned char* p = reinterpret_cast<unsigned char*>(r.data());
    EncodeListHeader(kRecordWindow, kWindowRecordSize, p);
    WndAssignRecord w{index, channel, {}};
    EncodeWindow(w, p + 8);
    return r;
  };
  file += window(70, 7) + window(5, 77);
  std::string channel(8 + 340, '\0');
  EncodeListHeader(kRecordChannel, kChannelRecordSize, reinterpret_cast<unsigned char*>(channel.data()));
  file += channel.substr(0, 100);
  std::ofstream(folders_.data + "one.dat", std::ios::binary) << file;

  EXPECT_TRUE(page->ButtonsEnabled());
  EXPECT_FALSE(page->LoadConfiguration("missing"));
  EXPECT_FALSE(page->LoadConfiguration("../one"));
  Select(0);
  page->OnDoubleClickList();
  ASSERT_TRUE(WaitFor([&] { return page->ButtonsEnabled(); }));
  const DeviceLists& lists = dlg_->Directory().Lists();
  ASSERT_EQ(lists.areas.size(), 1u);
  ASSERT_EQ(lists.devices.size(), 1u);
  EXPECT_TRUE(lists.channels.empty());
  EXPECT_EQ(lists.counters.area, 4);
  EXPECT_EQ(lists.counters.device, 9);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(lists.windows[static_cast<std::size_t>(i)].channel_id, i == 5 ? 77 : -1) << i;
  ASSERT_EQ(dlg_->Directory().DeviceTree()->topLevelItemCount(), 1);
  EXPECT_EQ(dlg_->Directory().DeviceTree()->topLevelItem(0)->text(0), "loaded area");
  EXPECT_TRUE(messages_.seen.empty());

  // The hidden group tree is rebuilt from the user groups by RefreshTree(2).
  auto group = std::make_unique<_AreaInfo>();
  le::SetText(group->name, "g");
  dlg_->Directory().Lists().groups.push_back(std::move(group));
  EXPECT_EQ(page->Tree()->topLevelItemCount(), 0);
  dlg_->Directory().RefreshTree(2);
  EXPECT_EQ(page->Tree()->topLevelItemCount(), 1);
  EXPECT_TRUE(page->Tree()->isHidden());
}

// A save whose file cannot be written says which file and why, at every
// save the operator asks for, in a message box and in log.txt. A
// configuration and its row in grouplist.dat land together or not at all:
// where grouplist.dat cannot be written, the configuration is not saved
// either and gets no entry; where the configuration cannot be written,
// neither is grouplist.dat. A removal's save of grouplist.dat that fails is
// tried again with the next save that can write it.
TEST_F(AreaPage, AFileThatCannotBeWrittenIsToldWithItsPathAndWhy) {
  WriteDeviceList();
  OpenMainWindow();
  CPageArea* page = Page();
  const std::string not_a_file = std::strerror(EISDIR);
  const std::string retry = En("IDS_MSGFILESAVENEXT").toStdString();
  const auto told = [&](const std::string& file, const std::string& more) {
    return "The file " + Data(file) + " could not be saved: create " + Data(file) + ".tmp: " + not_a_file + "." +
           more;
  };
  const auto logged = [&](const std::string& message) {
    std::string line = message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    int n = 0;
    for (const std::string& l : LogLines()) n += l.find("[" + line + "]") != std::string::npos;
    return n;
  };
  // Folders where the files' temporary copies go: no one may write them.
  fs::create_directories(Data("grouplist.dat.tmp/keep"));
  fs::create_directories(Data("site3.dat.tmp/keep"));

  messages_.seen.clear();
  for (const char* name : {"site1", "site2"}) {
    EXPECT_TRUE(page->SaveAs(name)) << name;
    FinishSaves();
    const std::string configuration = "The file " + Data(std::string(name) + ".dat") +
                                      " could not be saved: create " + Data("grouplist.dat") + ".tmp: " +
                                      not_a_file + ".";
    EXPECT_EQ(Messages(), std::vector<std::string>{configuration}) << name;
    EXPECT_EQ(logged(configuration), 1);
    EXPECT_FALSE(fs::exists(Data(std::string(name) + ".dat"))) << "saved without its row";
    messages_.seen.clear();
  }
  EXPECT_TRUE(page->RowNames().isEmpty());
  fs::remove_all(Data("grouplist.dat.tmp"));
  // Given to be written; its failure is told when it comes.
  EXPECT_TRUE(page->SaveAs("site3"));
  FinishSaves();
  const std::string configuration = told("site3.dat", "");
  EXPECT_EQ(Messages(), std::vector<std::string>{configuration});
  EXPECT_EQ(logged(configuration), 1);
  EXPECT_TRUE(page->RowNames().isEmpty());
  EXPECT_FALSE(fs::exists(Data("grouplist.dat"))) << "the list named a configuration that was not saved";

  // Both writable: the configuration and its row.
  messages_.seen.clear();
  EXPECT_TRUE(page->SaveAs("site4"));
  EXPECT_TRUE(page->SaveAs("site5"));
  FinishSaves();
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(page->RowNames(), (QStringList{"site4", "site5"}));
  const auto on_disk = [&] {
    std::vector<std::string> names;
    StateFileRegistry files;
    for (const _FileInfo& e : LoadGroupList(files, Data("grouplist.dat"))) names.push_back(e.name);
    return names;
  };
  EXPECT_EQ(on_disk(), (std::vector<std::string>{"site4", "site5"}));

  // A removal whose save of the list fails is told, and the next save
  // that can write it takes it.
  fs::create_directories(Data("grouplist.dat.tmp/keep"));
  Select(0);
  page->OnDelete();
  FinishSaves();
  EXPECT_EQ(Messages(), std::vector<std::string>{told("grouplist.dat", "\n" + retry)});
  fs::remove_all(Data("grouplist.dat.tmp"));
  messages_.seen.clear();
  EXPECT_TRUE(page->SaveAs("site6"));
  FinishSaves();
  EXPECT_TRUE(messages_.seen.empty());
  EXPECT_EQ(on_disk(), (std::vector<std::string>{"site5", "site6"}));
}

// A load while two channels record by command: the old session ends (both
// files finished whole, every old stream over), and the loaded view, which
// shows one of them again, records that one again in a new file as soon as
// its window has a picture; the other, not in the view, is not recorded.
TEST_F(AreaPage, LoadingWhileChannelsRecordFinishesTheirFilesAndRecordsTheShownOneAgain) {
  using namespace std::chrono_literals;
  StartDvr();
  WriteDeviceList("site");
  OpenMainWindow();
  Connect(kDvrId);
  // What window `w` has shown and the DVR has sent of `channel` (25 frames a
  // second) so far.
  struct Mark {
    long shown = 0, sent = 0;
  };
  auto mark = [&](int w, int channel) {
    return Mark{Window(w)->Sink()->Delivered(), static_cast<long>(dvr_->StreamTimeSent(channel) / 40ms)};
  };
  // Waits until window `w`, since `base`, has shown a second of stream more
  // than the DVR had sent of `channel` by now: that second came after now,
  // and went into the window's recording as it came (a key frame comes
  // every second). Pictures are shown after they come, and they come after
  // they are sent.
  auto second_recorded = [&](int w, int channel, Mark base) {
    const long sent = mark(w, channel).sent - base.sent;
    return WaitFor([&] { return Window(w)->Sink()->Delivered() - base.shown > sent + 25; });
  };
  const Mark base0 = mark(0, 1), base1 = mark(1, 2);
  ASSERT_EQ(Show(0, DvrChannelKey(1)), 0);
  ASSERT_TRUE(WaitForPictures(0));
  CPageArea* page = Page();
  ASSERT_TRUE(page->SaveAs("rec"));  // the view: channel 2 in window 0 alone
  ASSERT_NO_FATAL_FAILURE(FinishSaves());
  ASSERT_EQ(Show(1, DvrChannelKey(2)), 0);
  ASSERT_TRUE(WaitForPictures(1));
  for (int w : {0, 1}) {
    Window(w)->StartRecord();
    ASSERT_TRUE(Window(w)->IsRecording()) << w;
  }
  ASSERT_TRUE(second_recorded(0, 1, base0));
  ASSERT_TRUE(second_recorded(1, 2, base1));
  const std::string first = Window(0)->Session()->RecordFilePath(1);
  ASSERT_FALSE(first.empty());
  const std::size_t streams_before = dvr_->LiveStreams().size();
  ASSERT_TRUE(page->LoadConfiguration("rec"));
  const Mark loaded = mark(0, 1);  // the old stream's pictures and frames
  ASSERT_TRUE(WaitFor([&] { return page->ButtonsEnabled(); }));
  ASSERT_TRUE(WaitFor([&] { return Window(0)->IsRecording(); }));
  EXPECT_EQ(Window(0)->ChannelKey(), DvrChannelKey(1));
  EXPECT_EQ(Window(1)->Session(), nullptr);
  const std::string second = Window(0)->Session()->RecordFilePath(1);
  EXPECT_NE(second, first);
  EXPECT_TRUE(Window(0)->Title().endsWith("   R")) << Window(0)->Title().toStdString();
  // Every stream of the old session has ended; only the new one runs.
  const auto streams = dvr_->LiveStreams();
  ASSERT_EQ(streams.size(), streams_before + 1);
  for (std::size_t i = 0; i + 1 < streams.size(); ++i) EXPECT_TRUE(streams[i].ended) << i;
  EXPECT_FALSE(streams.back().ended);
  EXPECT_EQ(dvr_->RunningStreams(), 1);
  ASSERT_TRUE(second_recorded(0, 1, loaded));
  Window(0)->StopRecord();
  ASSERT_TRUE(recording_files::FinishingFiles::WaitAll(1min));
  // Three recordings, each finished: ffprobe reads their video.
  std::vector<std::string> avis;
  for (const auto& e : fs::recursive_directory_iterator(folders_.data))
    if (e.path().extension() == ".avi") avis.push_back(e.path().string());
  ASSERT_EQ(avis.size(), 3u);
  EXPECT_NE(std::find(avis.begin(), avis.end(), second), avis.end());
  for (const std::string& avi : avis) {
    EXPECT_FALSE(fs::exists(avi + ".indx")) << avi;
    const auto probed = recording_files::test::ProbeStreams(avi);
    const auto* video = recording_files::test::FindStream(probed, "video");
    ASSERT_NE(video, nullptr) << avi;
    EXPECT_GT(video->Number("nb_read_packets"), 0) << avi;
  }
}

}  // namespace
}  // namespace palomer::test
