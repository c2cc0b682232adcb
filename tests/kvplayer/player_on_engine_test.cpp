// The player window on the real engine under a virtual X server: a raw
// stream and then a container file each showing their own length, a file
// opened while another plays seeking where the progress bar is clicked, and
// Escape leaving full screen while a slider has the keyboard. The files are
// made by ffmpeg when the tests start.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

#include "player_fixture.h"
#include "support/child_process.h"
#include "video_pane.h"

namespace kvplayer::test {
namespace {

using palomer::test::RunCommand;

// The files, made once for the whole run.
struct Files {
  std::string raw;     // 2 s of raw H.264 named .264
  std::string avi;     // 30 s of H.264 in an AVI
  std::string second;  // another AVI of 30 s
};

void Ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {
      "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
      "-y",     "-f",       "lavfi",        "-i",        "testsrc=size=320x240:rate=25"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  ASSERT_EQ(RunCommand(argv, &out), 0) << out;
}

const Files& TestFiles() {
  static QTemporaryDir dir;
  static Files files;
  static std::once_flag once;
  std::call_once(once, [] {
    files.raw = dir.filePath(QStringLiteral("clip.264")).toStdString();
    files.avi = dir.filePath(QStringLiteral("clip.avi")).toStdString();
    files.second = dir.filePath(QStringLiteral("second.avi")).toStdString();
    const std::vector<std::string> h264 = {"-c:v",     "libx264", "-preset", "ultrafast",
                                           "-pix_fmt", "yuv420p", "-g",      "25"};
    std::vector<std::string> args = {"-t", "2"};
    args.insert(args.end(), h264.begin(), h264.end());
    args.insert(args.end(), {"-f", "h264", files.raw});
    Ffmpeg(args);
    for (const std::string& avi : {files.avi, files.second}) {
      args = {"-t", "30"};
      args.insert(args.end(), h264.begin(), h264.end());
      args.push_back(avi);
      Ffmpeg(args);
    }
  });
  return files;
}

// The engine's state reports on their way to the window, counted.
class ReportRelay {
 public:
  static int Callback(uint32_t reserved, uint32_t event, uint32_t state, void* user) {
    auto* self = static_cast<ReportRelay*>(user);
    {
      std::lock_guard<std::mutex> hold(self->lock_);
      if (event == QZ_PLAYER_EVENT_STATE) self->states_.push_back(state);
    }
    return CPlayerDlg::PlayerStateCallback(reserved, event, state, self->dlg_);
  }
  explicit ReportRelay(CPlayerDlg* dlg) : dlg_(dlg) {}
  int Count(uint32_t state) const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(std::count(states_.begin(), states_.end(), state));
  }

 private:
  CPlayerDlg* dlg_;
  mutable std::mutex lock_;
  std::vector<uint32_t> states_;
};

class PlayerOnEngine : public PlayerFixture {
 protected:
  const EngineCalls& Engine() const override { return LibraryEngineCalls(); }
  void SetUp() override {
    ASSERT_FALSE(TestFiles().avi.empty());
    PlayerFixture::SetUp();
    relay = std::make_unique<ReportRelay>(dlg.get());
    ASSERT_EQ(QZ_PLAYER_SetStateCallBack(dlg->Handle(), &ReportRelay::Callback, relay.get()), 0);
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  }
  // Opens through the open button and waits until the file plays and the
  // window has taken every report sent until then.
  void OpenAndWaitForPlay(const std::string& path) {
    const int playing = relay->Count(QZ_PLAYER_STATE_PLAYING);
    Open(QString::fromStdString(path));
    ASSERT_TRUE(Until([&] { return relay->Count(QZ_PLAYER_STATE_PLAYING) > playing; }, 30000)) << path;
    Settle();
  }
  uint32_t EnginePosition() const {
    uint32_t p = 0;
    QZ_PLAYER_GetPlayPos(dlg->Handle(), &p);
    return p;
  }

  std::unique_ptr<ReportRelay> relay;
};

TEST_F(PlayerOnEngine, EachFileShowsItsOwnLengthWhateverWasOpenedBefore) {
  const auto raw_kilobytes = QString::number(std::filesystem::file_size(TestFiles().raw) / 1024);
  const struct {
    std::string path;
    bool raw;
    QString start, end;
  } opens[] = {
      {TestFiles().raw, true, QStringLiteral("KBytes: 0 "), raw_kilobytes},
      {TestFiles().avi, false, QStringLiteral("00:00:00"), QStringLiteral("00:00:30")},
      {TestFiles().raw, true, QStringLiteral("KBytes: 0 "), raw_kilobytes},
      {TestFiles().second, false, QStringLiteral("00:00:00"), QStringLiteral("00:00:30")},
  };
  for (const auto& o : opens) {
    SCOPED_TRACE(o.path);
    OpenAndWaitForPlay(o.path);
    EXPECT_EQ(dlg->IsRawStream(), o.raw);
    EXPECT_EQ(Text(CPlayerDlg::kIdTimeStart).toStdString(), o.start.toStdString());
    EXPECT_EQ(Text(CPlayerDlg::kIdTimeEnd).toStdString(), o.end.toStdString());
    EXPECT_TRUE(dlg->IsSeekable());
  }
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char(' ')).toStdString();
}

TEST_F(PlayerOnEngine, AFileOpenedWhileAnotherPlaysSeeksWhereTheBarIsClicked) {
  OpenAndWaitForPlay(TestFiles().avi);
  OpenAndWaitForPlay(TestFiles().second);
  // The first file's stop and close came after the second was open.
  EXPECT_EQ(relay->Count(QZ_PLAYER_STATE_STOPPED), 1);
  CBitmapSlider* progress = dlg->Slider(CPlayerDlg::kIdProgress);
  EXPECT_TRUE(progress->IsEnabled());
  EXPECT_LT(EnginePosition(), 50u);
  const QPoint at(progress->ThumbCentre(70), progress->height() / 2);
  QTest::mouseClick(progress, Qt::LeftButton, {}, at);
  EXPECT_TRUE(Until([&] { return EnginePosition() >= 68; })) << EnginePosition();
  EXPECT_TRUE(Until([&] { return progress->GetPos() >= 68; })) << progress->GetPos();
  EXPECT_LE(progress->GetPos(), 90);
}

TEST_F(PlayerOnEngine, EscapeLeavesFullScreenWhileASliderHasTheKeyboard) {
  OpenAndWaitForPlay(TestFiles().avi);
  QWidget* pane = nullptr;
  ASSERT_EQ(dlg->PaneLayout()->GetPaneWnd(0, &pane), 0);
  const QRect normal = dlg->geometry();
  for (const int id : {CPlayerDlg::kIdVolume, CPlayerDlg::kIdProgress}) {
    SCOPED_TRACE(id);
    CBitmapSlider* slider = dlg->Slider(id);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->ThumbCentre(50), slider->height() / 2));
    ASSERT_TRUE(Until([&] { return QApplication::focusWidget() == slider; }));
    QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(Until([&] { return dlg->IsFullScreen(); }));
    // Keys as the keyboard sends them: to the window, then to the control
    // that has the keyboard.
    QTest::keyClick(dlg->windowHandle(), Qt::Key_Return);
    QTest::keyClick(dlg->windowHandle(), Qt::Key_Enter);
    Settle();
    EXPECT_TRUE(dlg->IsFullScreen());
    EXPECT_TRUE(dlg->isVisible());
    QTest::keyClick(dlg->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(Until([&] { return !dlg->IsFullScreen() && dlg->geometry() == normal; }));
    EXPECT_TRUE(dlg->Control(CPlayerDlg::kIdProgress)->isVisible());
    // In the normal window Escape and Enter change nothing and close nothing.
    slider->setFocus();
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) QTest::keyClick(dlg->windowHandle(), key);
    Settle();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(dlg->geometry(), normal);
  }
}

}  // namespace
}  // namespace kvplayer::test
