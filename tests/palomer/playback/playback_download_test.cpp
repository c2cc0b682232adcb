// What the operator is told when downloads do not all come whole, with the
// English texts: a file the device cuts short (the time and size that
// arrived, and the partial file, which ffprobe reads for that time), how a
// download ends (slow data that arrives whole, a device that closes early,
// a device that sends nothing for the receive wait), a queue that lists
// each file's outcome and goes on past a file the device refuses, a
// device that can no longer be reached, and a download that cannot start
// because this computer's descriptors ran out.
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "base_services/size_text.h"
#include "playback/dlg_file_list.h"
#include "playback/dlg_play_bk_ctrl.h"
#include "playback/download_report.h"
#include "playback/download_start_shortage.h"
#include "playback_fixture.h"
#include "recording_files/finishing_files.h"
#include "support/descriptors_taken.h"
#include "ui/style_button.h"

namespace palomer::playback::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kDownloadCommand = 7;

class PlaybackDownload : public PlaybackWindowTest {
 protected:
  // Starts the DVR with `recordings` (channel, start minute, seconds) of
  // 2024-05-06 from 10:00 and lists the day, English texts in the window.
  void ListRecordings(const std::vector<std::array<int, 3>>& recordings, const std::string& last_name = {}) {
    StartDvr({.pace = false});
    for (std::size_t i = 0; i < recordings.size(); ++i) {
      const auto& [channel, minute, seconds] = recordings[i];
      AddRecording(channel, 6, {10, static_cast<std::uint8_t>(minute), 0}, seconds, 0,
                   i + 1 == recordings.size() ? last_name : std::string());
    }
    UseEnglishTexts();
    OpenWindow();
    SelectDevice();
    SearchDay(6);
    ASSERT_EQ(Files()->Rows().size(), recordings.size());
  }
  // Downloads the rows and waits for the box at the end of the queue.
  QString DownloadRows(const std::vector<int>& rows) {
    for (int row : rows) Files()->SetChecked(row, true);
    messages_.clear();
    Files()->OnDownload();
    if (!WaitFor([&] { return !messages_.empty(); }, std::chrono::seconds(90))) return {};
    Settle();
    return LastMessage();
  }
  std::string Avi(int row) { return DownloadFolder() + DownloadFileName(*LocalNameOf(Files()->Rows()[row])); }
  // The playing time ffprobe finds in a file of 25 pictures a second.
  static std::string ProbedTime(const std::string& path) { return DurationText(ProbeFrames(path) * 1000 / 25); }
};

TEST_F(PlaybackDownload, ACutDownloadSaysHowMuchArrivedAndWhichFileKeepsIt) {
  ListRecordings({{0, 0, 4}});
  const std::string avi = Avi(0), partial = PartialFileName(avi);
  const std::uint32_t size = Files()->Rows()[0].size;
  // The device closes the connection part-way through the file.
  dvrsim::StreamScript cut;
  cut.end_after = 150000;
  cut.end = dvrsim::StreamEnd::kClose;
  dvr_->ScriptStream(cut);
  const QString box = DownloadRows({0});
  ASSERT_FALSE(box.isEmpty());
  EXPECT_FALSE(box.contains("Download finished")) << box.toStdString();
  EXPECT_FALSE(fs::exists(avi));
  ASSERT_TRUE(fs::exists(partial));
  ASSERT_GT(ProbeFrames(partial), 0);
  // The time that arrived is the partial file's own playing time.
  const QString expected = QString::fromStdString("Not every file was downloaded whole:\nR240506_100000_0.avi: the device cut "
                                                  "the download short. " + ProbedTime(partial) + " of 0:04 (" +
                                                  SizeText(150000, SizeStyle::kShort) + " of " +
                                                  SizeText(size, SizeStyle::kShort) + ") arrived and is kept as " + partial);
  EXPECT_EQ(box, expected);
  EXPECT_EQ(FilesIn(DownloadFolder()), std::vector<std::string>{fs::path(partial).filename().string()});
  EXPECT_FALSE(Files()->IsDownloading());
  EXPECT_EQ(Files()->DownloadButton()->text(), "Download");
}

// A download goes on for as long as data keep coming, however slowly; when
// it ends early the box says what ended it: the device, or nothing arriving
// for the library's receive wait (15 s), never the device for a wait of
// this side's own.
TEST_F(PlaybackDownload, TheBoxSaysWhatEndedADownload) {
  ListRecordings({{0, 0, 4}});
  const std::string avi = Avi(0), partial = PartialFileName(avi);
  const std::uint32_t size = Files()->Rows()[0].size;
  struct Case {
    const char* what;
    dvrsim::StreamScript script;
    // The line after the file's name, up to what arrived; empty: whole.
    std::string said;
  };
  dvrsim::StreamScript slow;
  slow.bytes_per_second = size / 3;  // three seconds for the file
  dvrsim::StreamScript closes;
  closes.end_after = 150000;
  closes.end = dvrsim::StreamEnd::kClose;
  dvrsim::StreamScript silent = closes;
  silent.end = dvrsim::StreamEnd::kSilent;
  // A device that announces no size: only its own end makes the file whole.
  dvrsim::StreamScript silent_unsized = silent;
  silent_unsized.announce_size = false;
  const Case cases[] = {
      {"slow but steady data", slow, ""},
      {"the device closes early", closes, "the device cut the download short. "},
      {"the device sends nothing for longer than the wait", silent,
       "nothing arrived from the device for 0:15, so the download was ended. "},
      {"a device that announced no size sends nothing for longer than the wait", silent_unsized,
       "nothing arrived from the device for 0:15, so the download was ended. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dvr_->ScriptStream(c.script);
    const QString box = DownloadRows({0});
    ASSERT_FALSE(box.isEmpty());
    if (c.said.empty()) {
      EXPECT_TRUE(box.startsWith("Download finished.\nR240506_100000_0.avi: downloaded whole, ")) << box.toStdString();
      EXPECT_EQ(FilesIn(DownloadFolder()), std::vector<std::string>{fs::path(avi).filename().string()});
      EXPECT_GT(ProbeFrames(avi), 50);
      fs::remove(avi);
      continue;
    }
    ASSERT_TRUE(fs::exists(partial));
    EXPECT_EQ(box.toStdString(), "Not every file was downloaded whole:\nR240506_100000_0.avi: " + c.said +
                                     ProbedTime(partial) + " of 0:04 (" + SizeText(150000, SizeStyle::kShort) + " of " +
                                     SizeText(size, SizeStyle::kShort) + ") arrived and is kept as " + partial);
    fs::remove(partial);
  }
  EXPECT_EQ(Requests(kDownloadCommand).size(), 4u);
}

TEST_F(PlaybackDownload, AQueueListsEachFileAndGoesOnPastOneThatDoesNotStart) {
  ListRecordings({{0, 0, 3}, {1, 1, 4}, {2, 2, 3}, {3, 3, 3}}, "/hdd00/bad\x01name.264");
  // The device refuses the first file, cuts the second short and sends
  // the third whole; the fourth has a name no local file can have.
  dvr_->ScriptReply(kDownloadCommand, dvrsim::Overwrite(4, 7));
  dvrsim::StreamScript cut;
  cut.end_after = 150000;
  cut.end = dvrsim::StreamEnd::kClose;
  dvr_->ScriptStream(cut);
  const QString box = DownloadRows({0, 1, 2, 3});
  EXPECT_EQ(Requests(kDownloadCommand).size(), 3u) << "the queue went on after the refusal";
  const QStringList lines = box.split('\n');
  ASSERT_EQ(lines.size(), 5) << box.toStdString();
  EXPECT_EQ(lines[0], "Not every file was downloaded whole:");
  EXPECT_EQ(lines[1], "R240506_100000_0.avi: not downloaded. The device refused the download (code 7).");
  EXPECT_TRUE(lines[2].startsWith("R240506_100100_1.avi: the device cut the download short. ")) << box.toStdString();
  EXPECT_TRUE(lines[2].endsWith("arrived and is kept as " + QString::fromStdString(PartialFileName(Avi(1)))));
  const QRegularExpression whole(R"(^R240506_100200_2\.avi: downloaded whole, 0:0[23], \d+K\.$)");
  EXPECT_TRUE(whole.match(lines[3]).hasMatch()) << lines[3].toStdString();
  EXPECT_EQ(lines[4], "10:03:00-10:03:03: not downloaded. The device's file name cannot be used for a file on this "
                      "computer.");
  EXPECT_EQ(FilesIn(DownloadFolder()),
            (std::vector<std::string>{"R240506_100100_1.partial.avi", "R240506_100200_2.avi"}));
  EXPECT_GT(ProbeFrames(Avi(2)), 50);
}

TEST_F(PlaybackDownload, ADeviceGoneIsSaidForEveryFileOfTheQueue) {
  ListRecordings({{0, 0, 3}, {1, 1, 3}});
  dvr_->Stop();
  const QString box = DownloadRows({0, 1});
  // What a download that did not start made goes on the finishing thread.
  ASSERT_TRUE(recording_files::FinishingFiles::WaitAll(std::chrono::seconds(60)));
  EXPECT_EQ(box,
            "Not every file was downloaded whole:\n"
            "R240506_100000_0.avi: not downloaded. The device could not be reached.\n"
            "R240506_100100_1.avi: not downloaded. The device could not be reached.");
  EXPECT_TRUE(FilesIn(DownloadFolder()).empty()) << "nothing is left behind";
  EXPECT_EQ(Control()->DownloadTitle(), "");
  EXPECT_FALSE(Files()->IsDownloading());
}

// Every descriptor the process may open is taken: a download can neither
// make its file nor open the device's connection, and each is told as the
// open-file limit ("Too many open files; limit N"), never as the download
// folder at fault or the device out of reach; with descriptors free again
// the same file downloads whole.
TEST_F(PlaybackDownload, ADownloadThatCannotStartForWantOfDescriptorsTellsTheLimit) {
  ListRecordings({{0, 0, 3}});
  const std::string avi = Avi(0);
  std::string reason;
  // The window's download: its file cannot be made.
  Files()->SetChecked(0, true);
  messages_.clear();
  {
    palomer::test::DescriptorsTaken taken;
    ASSERT_TRUE(taken.taken());
    reason = taken.Reason();
    Files()->OnDownload();
    ASSERT_TRUE(WaitFor([&] { return !messages_.empty(); }, std::chrono::seconds(90)));
  }
  Settle();
  EXPECT_EQ(LastMessage().toStdString(),
            "Not every file was downloaded whole:\nR240506_100000_0.avi: not downloaded. This computer could open no "
            "further connection or file (" + reason + ").");
  EXPECT_TRUE(Requests(kDownloadCommand).empty());
  // The device's connection for a download, which the window's worker
  // opens once its file is made: its start's failure reads the same.
  struct NoTarget final : DownloadDataTarget {
    void OnFileData(int, std::uint64_t, const char*) override {}
    void OnFileEnd(const DownloadEnd&) override {}
  } no_target;
  PlaybackSource* source = window_->Source();
  ASSERT_NE(source, nullptr);
  StartFailure why;
  {
    palomer::test::DescriptorsTaken taken;
    ASSERT_TRUE(taken.taken());
    reason = taken.Reason();
    const int status = source->StartDownload(Files()->Rows()[0].name, &no_target);
    const int error = errno;
    EXPECT_NE(status, 0);
    why = WithDescriptorShortage(source->DownloadStartFailure(status), error);
  }
  source->StopDownload();
  EXPECT_EQ(why.key, "IDS_DOWN_NO_DESCRIPTORS");
  EXPECT_EQ(why.value, reason);
  EXPECT_TRUE(Requests(kDownloadCommand).empty());

  const QString box = DownloadRows({0});
  EXPECT_TRUE(box.startsWith("Download finished.\nR240506_100000_0.avi: downloaded whole, ")) << box.toStdString();
  EXPECT_GT(ProbeFrames(avi), 50);
}

}  // namespace
}  // namespace palomer::playback::test
