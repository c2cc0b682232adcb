#include "record_drives_fixture.h"

#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base_services/le_bytes.h"
#include "core/device_tree/device_records.h"
#include "base_services/drive_space.h"
#include "support/fixtures.h"

namespace palomer::test {

void RecordDrivesTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  data_ = ScratchDir(std::string("record_drives.") + info->test_suite_name() + "." + info->name()) + "/";
  std::filesystem::create_directories(RecordFolder());
  context_ = std::make_unique<FilledTextOperator>("admin", -1, data_);
  app_ = std::make_unique<FakeApp>(data_);
  le::SetText(paths_.download, data_ + "download/");
  drives_ = std::make_unique<RecordDrives>(
      RecordDrives::Hosts{*context_, *app_, paths_, directory_, grid_, launcher_}, RecordDrives::MapCalls{}, nullptr);
  UseDriveSpace();
}

void RecordDrivesTest::TearDown() {
  drives_.reset();
  directory_.lists.devices.clear();
  sessions_.clear();
  launcher_.notices.clear();
  launcher_.threads.clear();
}

void RecordDrivesTest::UseDriveSpace() {
  context_->Drives().SetMeasure([this](const std::string&) {
    ++drive_measures_;
    return DiskSpace{free_, kDriveBytes};
  });
}

RecordingSession& RecordDrivesTest::AddRecordingDevice(int channels) {
  auto session = std::make_unique<RecordingSession>();
  const int device = static_cast<int>(sessions_.size()) + 1;
  for (int ch = 0; ch < channels; ++ch) {
    RecordingSession::Channel c;
    c.root = RecordFolder();
    c.file = RecordFolder() + "IP_127.0.0." + std::to_string(device) + "/ch" + std::to_string(ch + 1) + ".avi";
    session->channels.push_back(c);
  }
  auto entry = std::make_unique<_devInfo>();
  entry->id = device;
  entry->session = session.get();
  directory_.lists.devices.push_back(std::move(entry));
  sessions_.push_back(std::move(session));
  return *sessions_.back();
}

int RecordDrivesTest::NoticesWith(const QString& text) const {
  int n = 0;
  for (const QString& line : launcher_.notices) n += line.contains(text) ? 1 : 0;
  return n;
}

int RecordDrivesTest::LogLinesWith(const std::string& text) const {
  std::ifstream in(context_->Log().path());
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

bool RecordDrivesTest::WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60'000); }

}  // namespace palomer::test
