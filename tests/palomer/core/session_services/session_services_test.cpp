// SessionServices on its own: what sessions report from a library's thread
// reaches the part that owns it on the window's thread, and reports still
// queued when the host goes are dropped.
#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/alarms/alarm_switching.h"
#include "core/device_tree/device_list_directory.h"
#include "core/device_tree/device_records.h"
#include "core/device_tree/session_connector.h"
#include "core/live_view/live_preview.h"
#include "core/live_view/video_grid.h"
#include "core/session_services/session_services.h"
#include "devices/dropped_alarm_texts.h"
#include "devices/session_host.h"
#include "record_drives_fixture.h"

namespace palomer::test {
namespace {

// The live preview connects nothing here.
class NoConnector : public SessionConnector {
 public:
  bool ConnectDeviceEntry(_devInfo*) override { return false; }
  std::unique_ptr<EntryConnect> BeginConnectDeviceEntry(_devInfo*, std::function<void(bool)>) override {
    return nullptr;
  }
  void DisconnectDeviceEntry(_devInfo&) override {}
  devices::DeviceConnector& Connector() override { std::abort(); }
};

// A session whose stream is los
class LostSession : public FakeDeviceSession {
 public:
  bool HasLostStream() const override { return true; }
};

class SessionServicesOnItsOwn : public RecordDrivesTest {
 protected:
  void SetUp() override {
    RecordDrivesTest::SetUp();
    recording_ = &AddRecordingDevice(1);
    auto lost_entry = std::make_unique<_devInfo>();
    lost_entry->id = 7;
    lost_entry->session = &lost_;
    preview_directory_.Lists().devices.push_back(std::move(lost_entry));
    video_grid_ = std::make_unique<VideoGrid>(*context_, preview_directory_, launcher_, nullptr, VideoGrid::Frame{});
    preview_ = std::make_unique<LivePreview>(
        LivePreview::Hosts{*context_, preview_directory_, *video_grid_, connector_, launcher_}, nullptr,
        LivePreview::MapCalls{});
    alarms_ = std::make_unique<AlarmSwitching>(*context_, *video_grid_, [] { return false; });
    services_ = std::make_unique<SessionServices>(SessionServices::Hosts{*context_, directory_, launcher_}, nullptr);
    services_->SetOwners({*alarms_, *preview_, *drives_});
  }
  void TearDown() override {
    services_.reset();
    alarms_.reset();
    preview_.reset();
    video_grid_.reset();
    preview_directory_.Lists().devices.clear();
    RecordDrivesTest::TearDown();
  }

  devices::RecordingFault WriteFault() const {
    return {RecordFolder(), recording_->channels[0].file, EIO, false};
  }
  // A file of a recording below the folder /r/IP_a, which went, made as
  // `name` and lying at `path` now (empty: no name left); the recording
  // went on in a new file beside it.
  static devices::VanishedRecordFile Vanished(const std::string& name, const std::string& path) {
    devices::VanishedRecordFile what;
    what.folder = "/r/";
    what.gone = "/r/IP_a";
    what.name = name;
    what.lost = path.empty();
    what.path = what.lost ? name : path;
    what.pictures = 250;
    what.next_path = name.substr(0, name.rfind('/') + 1) + "next.avi";
    return what;
  }
  // Runs `report` on a thread of its own, as a library's thread would.
  void FromLibraryThread(const std::function<void()>& report) {
    std::thread reporter(report);
    reporter.join();
  }

  RecordingSession* recording_ = nullptr;
  LostSession lost_;
  DeviceListDirectory preview_directory_;
  NoConnector connector_;
  std::unique_ptr<VideoGrid> video_grid_;
  std::unique_ptr<LivePreview> preview_;
  std::unique_ptr<AlarmSwitching> alarms_;
  std::unique_ptr<SessionServices> services_;
};

TEST_F(SessionServicesOnItsOwn, AReportFromALibraryThreadReachesItsOwnerOnTheWindowThread) {
  struct Case {
    const char* what;
    std::function<void()> before;  // on the window's thread
    std::function<void()> report;
    std::function<bool()> reached;
  };
  const Case cases[] = {
      {"a lost stream, to the live preview", {},
       [this] { services_->OnStreamState(&lost_, 0, true); },
       [this] { return NoticesWith("IDS_DEVICE_NOT_ANSWERING") == 1; }},
      {"a failed write, to the record drives", {},
       [this] { services_->OnRecordingPaused(recording_, 0, WriteFault()); },
       [this] {
         return drives_->RecordingsWaitingOnWriteFault() == 1 && NoticesWith("IDS_MSGRECORDWRITEFAULT") == 1;
       }},
      {"a write again, to the record drives",
       [this] { drives_->OnRecordingPaused(recording_, 0, WriteFault()); },
       [this] { services_->OnRecordingWritesAgain(recording_, 0); },
       [this] { return NoticesWith("IDS_MSGRECORDRESUMED") == 1; }},
      {"a file not finished, to the record drives", {},
       [this] { services_->OnRecordFileNotFinished(recording_, 0, WriteFault()); },
       [this] { return NoticesWith("IDS_MSGRECORDNOTFINISHED") == 1; }},
      {"a next file not made, to the record drives", {},
       [this] { services_->OnNextRecordFileFailed(recording_, 0, "/r/next.avi"); },
       [this] { return NoticesWith("IDS_RECORD_CANNOT_CREATE [%1] [%2] [%3] /r/next.avi") == 1; }},
      {"files that lost their names with one folder, told once with what was lost", {},
       [this] {
         services_->OnRecordFileVanished(recording_, 0, Vanished("/r/IP_a/2024/ch01/one.avi", ""));
         services_->OnRecordFileVanished(recording_, 1, Vanished("/r/IP_a/2024/ch02/two.avi", ""));
       },
       [this] {
         return NoticesWith("IDS_MSGRECORDFOLDERGONE [/r/IP_a] [one.avi, two.avi] [%3]") == 1 &&
                LogLinesWith("IDS_RECORD_FOLDER_GONE") == 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.before) c.before();
    const std::size_t notices_before = launcher_.notices.size();
    FromLibraryThread([&] { c.report(); });
    EXPECT_EQ(launcher_.notices.size(), notices_before) << "nothing reaches an owner off the window's thread";
    ASSERT_TRUE(WaitFor([&] { return c.reached(); }));
    for (const std::thread::id thread : launcher_.threads) EXPECT_EQ(thread, std::this_thread::get_id());
  }
}

TEST_F(SessionServicesOnItsOwn, ReportsStillQueuedWhenTheHostGoesAreDropped) {
  FromLibraryThread([&] {
    services_->OnStreamState(&lost_, 0, true);
    services_->OnRecordingPaused(recording_, 0, WriteFault());
    services_->OnRecordFileNotFinished(recording_, 0, WriteFault());
    services_->OnNextRecordFileFailed(recording_, 0, "/r/next.avi");
    services_->OnRecordFileVanished(recording_, 0, Vanished("/r/IP_a/2024/ch01/one.avi", ""));
  });
  services_.reset();
  // Everything posted before this has had its turn once it runs.
  bool ran = false;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(WaitFor([&] { return ran; }));
  EXPECT_TRUE(launcher_.notices.empty());
  EXPECT_EQ(drives_->RecordingsWaitingOnWriteFault(), 0);
  EXPECT_EQ(LogLinesWith("IDS_RECORD_FOLDER_GONE"), 0);
}

// What a recording's file lost its name to, and what became of it and of
// the recording: told by the texts for what went (a folder or a file,
// every file named), then whether the recordings go on in new files or
// wait, and why; each thing gone once, with its own log title.
TEST_F(SessionServicesOnItsOwn, EachThingGoneIsToldAsWhatItWasWithEveryFileAndWhatFollows) {
  using Went = devices::VanishedRecordFile::Went;
  enum Fate { kLost, kMoved, kHidden };
  // A file below `gone`, made as `name`; it lies at `path` when moved.
  const auto file = [](const std::string& gone, Went went, const std::string& name, Fate fate,
                       const std::string& path = std::string()) {
    devices::VanishedRecordFile what;
    what.folder = "/r/";
    what.gone = gone;
    what.went = went;
    what.name = name;
    what.lost = fate == kLost;
    what.hidden = fate == kHidden;
    what.path = fate == kMoved ? path : name;
    what.next_path = name.substr(0, name.rfind('/') + 1) + "next.avi";
    return what;
  };
  const auto waiting = [](devices::VanishedRecordFile what) {
    what.next_made = false;
    what.error = ENOTDIR;
    return what;
  };
  struct Case {
    const char* what;
    std::vector<devices::VanishedRecordFile> files;
    QString told;
    const char* log_title;
  };
  const Case cases[] = {
      {"a folder removed: what was lost, recording goes on",
       {file("/r/A", Went::kFolder, "/r/A/2024/ch02/two.avi", kLost),
        file("/r/A", Went::kFolder, "/r/A/2024/ch01/one.avi", kLost)},
       "IDS_MSGRECORDFOLDERGONE [/r/A] [one.avi, two.avi] [%3] IDS_MSGRECORDGOESON [/r/A/2024] [%2] [%3]",
       "IDS_RECORD_FOLDER_GONE"},
      {"a folder replaced by a file: every recording waits, and why",
       {waiting(file("/r/B", Went::kFolder, "/r/B/2024/ch01/one.avi", kLost)),
        waiting(file("/r/B", Went::kFolder, "/r/B/2024/ch02/two.avi", kLost)),
        waiting(file("/r/B", Went::kFolder, "/r/B/2024/ch03/three.avi", kLost))},
       "IDS_MSGRECORDFOLDERGONE [/r/B] [one.avi, three.avi, two.avi] [%3] "
       "IDS_MSGRECORDWAITSFORFOLDER [/r/B/2024] [Not a directory] [%3]",
       "IDS_RECORD_FOLDER_GONE"},
      {"a folder moved away: where its files lie",
       {file("/r/C", Went::kFolder, "/r/C/2024/ch01/one.avi", kMoved, "/r/moved/2024/ch01/one.avi")},
       "IDS_MSGRECORDFOLDERMOVED [/r/C] [/r/moved/2024/ch01/one.avi] [%3] "
       "IDS_MSGRECORDGOESON [/r/C/2024/ch01] [%2] [%3]",
       "IDS_RECORD_FOLDER_GONE"},
      {"a folder that no longer leads to its files: the names they had",
       {file("/r/D", Went::kFolder, "/r/D/2024/ch01/one.avi", kHidden)},
       "IDS_MSGRECORDFOLDERUNREACHABLE [/r/D] [/r/D/2024/ch01/one.avi] [%3] "
       "IDS_MSGRECORDGOESON [/r/D/2024/ch01] [%2] [%3]",
       "IDS_RECORD_FOLDER_GONE"},
      // /proc: a mount point on any Linux system.
      {"a folder with a drive mounted on it: the names its files had",
       {file("/proc", Went::kFolder, "/proc/2024/ch01/one.avi", kHidden)},
       "IDS_MSGRECORDFOLDERCOVERED [/proc] [/proc/2024/ch01/one.avi] [%3] "
       "IDS_MSGRECORDGOESON [/proc/2024/ch01] [%2] [%3]",
       "IDS_RECORD_FOLDER_GONE"},
      {"one file removed: the file, not a folder",
       {file("/r/E/2024/ch01/one.avi", Went::kFile, "/r/E/2024/ch01/one.avi", kLost)},
       "IDS_MSGRECORDFILEGONE [one.avi] [/r/E/2024/ch01] [%3] IDS_MSGRECORDGOESON [/r/E/2024/ch01] [%2] [%3]",
       "IDS_RECORD_FILE_GONE"},
      {"one file moved: where it lies",
       {file("/r/F/2024/ch01/one.avi", Went::kFile, "/r/F/2024/ch01/one.avi", kMoved, "/r/kept.avi")},
       "IDS_MSGRECORDFILEMOVED [one.avi] [/r/F/2024/ch01] [/r/kept.avi] IDS_MSGRECORDGOESON [/r/F/2024/ch01] [%2] [%3]",
       "IDS_RECORD_FILE_GONE"},
      {"a file's temporary index removed: the file is whole",
       {file("/r/G/2024/ch01/one.avi.indx", Went::kIndex, "/r/G/2024/ch01/one.avi", kMoved,
             "/r/G/2024/ch01/one.avi")},
       "IDS_MSGRECORDINDEXGONE [one.avi] [/r/G/2024/ch01] [%3] IDS_MSGRECORDGOESON [/r/G/2024/ch01] [%2] [%3]",
       "IDS_RECORD_FILE_GONE"},
  };
  FromLibraryThread([&] {
    for (const Case& c : cases) {
      int channel = 0;
      for (const devices::VanishedRecordFile& f : c.files) {
        services_->OnRecordFileVanished(recording_, channel, f);
        // A recording that waits for its folder is told by its file's
        // report alone.
        if (!f.next_made) {
          devices::RecordingFault fault{f.folder, f.next_path, f.error};
          fault.waits_for_folder = true;
          services_->OnRecordingPaused(recording_, channel, fault);
        }
        ++channel;
      }
    }
  });
  ASSERT_TRUE(WaitFor([&] { return launcher_.notices.size() >= std::size(cases); }));
  for (const Case& c : cases) {
    // The notice line is its time, then what it tells.
    int told = 0;
    for (const QString& line : launcher_.notices) told += line.endsWith(QLatin1Char(' ') + c.told);
    EXPECT_EQ(told, 1) << c.what << ": " << c.told.toStdString();
    // The log line: its title (with the places the texts have here), then
    // what the notice tells.
    EXPECT_EQ(LogLinesWith(std::string("[") + c.log_title + " [%1] [%2] [%3]]{" + c.told.toStdString() + "}"), 1)
        << c.what;
  }
  EXPECT_EQ(launcher_.notices.size(), std::size(cases));
  EXPECT_EQ(NoticesWith("IDS_MSGRECORDWRITEFAULT"), 0);
  if (HasFailure())
    for (const QString& line : launcher_.notices) ADD_FAILURE() << "notice: " << line.toStdString();
}

// The camera streams count the messages they drop as no alarm text in the
// count of the host they report to, on their own threads; a count tells
// its first drop at once, in the operator's log (log.txt of the data
// folder). Two hosts keep two counts: each tells its own first drop.
TEST_F(SessionServicesOnItsOwn, EachHostCountsTheAlarmTextsDroppedInItsOwnCountAndTellsTheOperatorsLog) {
  SessionServices other(SessionServices::Hosts{*context_, directory_, launcher_}, nullptr);
  devices::DroppedAlarmTexts* const counts[] = {services_->AlarmTextDrops(), other.AlarmTextDrops()};
  const char* const addresses[] = {"10.0.0.5", "10.0.0.6"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(counts[i], nullptr) << i;
    FromLibraryThread([&] { counts[i]->Drop(addresses[i]); });
  }
  std::ifstream file(data_ + "log.txt", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (const char* address : addresses)
    EXPECT_NE(log.find("[Camera alarm texts dropped, not in the alarm format: 1]{" + std::string(address) + ": 1}"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace palomer::test
