// The snapshot and settings dialogs, with the player window on the scripted
// engine: picture checks, the saved file's name and contents, failures that
// keep the dialog open, the settings page's folders and results.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
#include <QRegularExpression>

#include "no_menu_edit.h"
#include "player_fixture.h"
#include "settings_dlg.h"
#include "snapshot_dlg.h"
#include "support/child_process.h"

namespace kvplayer::test {
namespace {

// Feeds hand-made bitmaps to the snapshot and settings dialogs and checks what they accept, store
// and write to disk. The dialogs get their folders either from a stub that holds them in memory or
// from the real player window on a fake engine. Modal dialogs block their caller, so the action to
// perform inside one is queued before the call that opens it, and it must also close the dialog.
// Message boxes and the folder chooser are answered by hooks, which refer to test locals and are
// removed after use.
void Put32(std::vector<unsigned char>& b, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A bottom-up 24-bit BMP file image of a horizontal grey ramp.
std::vector<unsigned char> Bmp(int width, int height) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 350 needs 1050 bytes and takes 1052,
  // while 64 needs 192 and takes exactly that.
  const int row = (width * 3 + 3) & ~3;
  // Starts as zeros, so the row padding and the header fields not set below, compression among
  // them, are 0.
  std::vector<unsigned char> b(54 + static_cast<size_t>(row) * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  // The pixels start at 54, after the 14-byte file header and the 40-byte info header. A positive
  // height at offset 22 marks the rows as stored bottom-up.
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) b[54 + static_cast<size_t>(y) * row + x * 3 + c] = static_cast<unsigned char>(x * 255 / width);
  return b;
}

// Accepts any string without looking at the disk, so a test can give a dialog a folder that does
// not exist.
class FoldersStub : public QWidget, public PlayerFolders {
 public:
  QString capture, watermark;
  // When not 0, setting the watermark folder fails and the old value stays; the capture folder is
  // still accepted.
  int refuse_watermark = 0;
  QString GetCapturePath() const override { return capture; }
  int SetCapturePath(const QString& p) override {
    capture = p;
    return 0;
  }
  QString GetWatermarkPath() const override { return watermark; }
  int SetWatermarkPath(const QString& p) override {
    if (refuse_watermark) return -1;
    watermark = p;
    return 0;
  }
};

TEST(SnapshotDialog, SetImageChecksTheHeaderAndTheLength) {
  CSnapshotDlg dlg;
  // The largest picture used: 1920 * 3 * 1280 + 54 = 7372854 bytes. One more byte at the end is
  // refused, and so are headers with a width of 1924 or a height of 1284.
  std::vector<unsigned char> full = Bmp(1920, 1280);
  ASSERT_EQ(full.size(), 7372854u);
  EXPECT_EQ(dlg.SetImage(full.data(), static_cast<int>(full.size())), 0);
  EXPECT_EQ(dlg.PictureWidth(), 1920);
  EXPECT_EQ(dlg.PictureHeight(), 1280);
  full.push_back(0);
  EXPECT_EQ(dlg.SetImage(full.data(), static_cast<int>(full.size())), -1);
  const std::vector<unsigned char> good = Bmp(64, 48);
  // Each case spoils one thing in a good 64 x 48 image of 9270 bytes. With the pixel offset at
  // 200, the 9216 pixel bytes would end at 9416, past the end; the shortened length of 9078 lacks
  // exactly one row of 192 bytes.
  const struct {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> spoil;
    int length;  // 0: the image's own
  } cases[] = {
      {"no magic", [](auto& b) { b[0] = 'X'; }, 0},
      {"16 bits", [](auto& b) { b[28] = 16; }, 0},
      {"compressed", [](auto& b) { b[30] = 1; }, 0},
      {"top-down", [](auto& b) { Put32(b, 22, static_cast<uint32_t>(-48)); }, 0},
      {"too wide", [](auto& b) { Put32(b, 18, 1924); }, 0},
      {"too high", [](auto& b) { Put32(b, 22, 1284); }, 0},
      {"pixels past the end", [](auto& b) { Put32(b, 10, 200); }, 0},
      {"cut short", [](auto&) {}, 54 + 64 * 3 * 47},
      {"too short", [](auto&) {}, 54},
  };
  for (const auto& c : cases) {
    // Works on a fresh copy, so that the damage of one case does not carry over into the next.
    std::vector<unsigned char> b = good;
    c.spoil(b);
    EXPECT_EQ(dlg.SetImage(b.data(), c.length ? c.length : static_cast<int>(b.size())), -1) << c.what;
  }
  EXPECT_EQ(dlg.SetImage(nullptr, 100), -1);
  // The refusals leave the dialog usable: a good image is still taken afterwards.
  EXPECT_EQ(dlg.SetImage(good.data(), static_cast<int>(good.size())), 0);
}

TEST(SnapshotDialog, SaveWritesTheTimedNameAndNeverReplacesAFile) {
  QTemporaryDir dir;
  FoldersStub folders;
  folders.capture = dir.path();
  const std::vector<unsigned char> image = Bmp(704, 576);
  // A fixed time gives all three saves the same base name, which forces the numbered endings _2
  // and _3.
  const QDateTime at(QDate(2026, 3, 3), QTime(14, 5, 9));
  QStringList saved;
  for (int i = 0; i < 3; ++i) {
    CSnapshotDlg dlg(&folders);
    ASSERT_EQ(dlg.SetImage(image.data(), static_cast<int>(image.size())), 0);
    // The path has to be asked for before saving. Afterwards the name is taken, and the answer
    // would be the next free one.
    saved << dlg.SavePath(at);
    EXPECT_TRUE(dlg.Save(at));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  EXPECT_EQ(saved, QStringList({dir.filePath("CaptureAt_26_03_03_14_05_09.jpg"),
                                dir.filePath("CaptureAt_26_03_03_14_05_09_2.jpg"),
                                dir.filePath("CaptureAt_26_03_03_14_05_09_3.jpg")}));
  // ImageMagick reads the file at the picture's size.
  std::string out;
  // Needs ImageMagick's identify command on the machine that runs the test.
  ASSERT_EQ(palomer::test::RunCommand({"identify", "-format", "%m %w %h", saved[0].toStdString()}, &out), 0) << out;
  EXPECT_EQ(out, "JPEG 704 576");
}

TEST(SnapshotDialog, AFailedSaveSaysSoAndKeepsTheDialog) {
  QTemporaryDir dir;
  FoldersStub folders;
  QStringList boxes;
  // Stands in for the message box, so that no real one waits for a user, and notes its text and
  // caption in one string.
  palomer::ui::SetMessageBoxHook([&](const palomer::ui::MessageRequest& r) {
    boxes << r.text + "|" + r.caption;
    return static_cast<int>(palomer::ui::kIdOk);
  });
  // The two cases fail for different reasons: a width of 350 is refused even with a good folder,
  // while 352 x 288 is a size the encoder takes, so there only the missing folder can be the
  // cause.
  const struct {
    const char* what;
    int width, height;
    QString folder;
  } cases[] = {
      {"a size the encoder refuses", 350, 288, dir.path()},
      {"a folder that is not there", 352, 288, dir.path() + "/missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    folders.capture = c.folder;
    const std::vector<unsigned char> image = Bmp(c.width, c.height);
    CSnapshotDlg dlg(&folders);
    dlg.show();
    ASSERT_EQ(dlg.SetImage(image.data(), static_cast<int>(image.size())), 0);
    EXPECT_FALSE(dlg.Save());
    EXPECT_EQ(boxes, QStringList({"save file path fail!|Info"}));
    EXPECT_TRUE(dlg.isVisible());
    // Neither failure may leave a file behind, not even an empty one.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // Escape and Enter do not close it; Cancel does.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    dlg.Button(CSnapshotDlg::kIdCancel)->click();
    EXPECT_FALSE(dlg.isVisible());
  }
  palomer::ui::SetMessageBoxHook({});
}

using PlayerDialogs = PlayerFixture;

// Runs `act` on the next modal dialog once it shows.
template <typename Dialog>
void OnNextDialog(std::function<void(Dialog*)> act) {
  // The timer fires when the event loop next runs, which is inside the modal dialog, so this must
  // be called before the dialog is opened. The action is captured by value because this function
  // has returned by then.
  QTimer::singleShot(0, [act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<Dialog*>(w); d && d->isVisible()) {
        act(d);
        return;
      }
    // Reports a dialog that did not open; otherwise the checks inside the action would be skipped
    // without notice.
    ADD_FAILURE() << "no dialog";
  });
}

TEST_F(PlayerDialogs, SettingsConfirmTheDefaultsAndRefuseMissingFolders) {
  QTemporaryDir dir;
  // The defaults are existing folders: Confirm stores them.
  EXPECT_TRUE(QFileInfo(dlg->GetCapturePath()).isDir());
  EXPECT_TRUE(QFileInfo(dlg->GetWatermarkPath()).isDir());
  QString line;
  OnNextDialog<CSettingsDlg>([&](CSettingsDlg* s) {
    CPathPage* page = s->Page();
    EXPECT_EQ(page->ResultLine(), QStringLiteral("Path of Captured images:"));
    EXPECT_FALSE(page->Edit(CPathPage::kIdWatermarkEdit)->isVisible());
    EXPECT_EQ(page->Edit(CPathPage::kIdCaptureEdit)->text(), dlg->GetCapturePath());
    page->OnConfirm();
    line = page->ResultLine();
    EXPECT_TRUE(s->isVisible());  // stays open
    // Ends the modal loop, so that the command below returns and the noted result line can be
    // read.
    s->reject();
  });
  dlg->OnCommand(CPlayerDlg::kIdSettings);
  EXPECT_EQ(line, QStringLiteral("save file path success!"));

  // A missing folder in either row stores nothing.
  const QString before = dlg->GetCapturePath();
  for (const int row : {CPathPage::kIdCaptureEdit, CPathPage::kIdWatermarkEdit}) {
    OnNextDialog<CSettingsDlg>([&](CSettingsDlg* s) {
      CPathPage* page = s->Page();
      // The capture row first gets a good folder and then the row under test gets a missing one.
      // In the second round the capture folder is therefore valid, yet it must not be stored
      // either: both rows are checked before anything is saved. The watermark row counts although
      // it is hidden.
      page->Edit(CPathPage::kIdCaptureEdit)->setText(dir.path());
      page->Edit(row)->setText(dir.path() + "/missing");
      page->OnConfirm();
      line = page->ResultLine();
      s->reject();
    });
    dlg->OnSettings();
    EXPECT_EQ(line, QStringLiteral("incorrect file path!")) << row;
    EXPECT_EQ(dlg->GetCapturePath(), before);
  }

  // A browsed folder ends in "/"; Confirm stores it; Cancel closes.
  CPathPage::SetBrowseHook([&](QWidget*) { return dir.path(); });
  OnNextDialog<CSettingsDlg>([&](CSettingsDlg* s) {
    CPathPage* page = s->Page();
    page->OnBrowse();
    EXPECT_EQ(page->Edit(CPathPage::kIdCaptureEdit)->text(), dir.path() + "/");
    page->OnConfirm();
    line = page->ResultLine();
    static_cast<CxSkinButton*>(page->Control(CPathPage::kIdCancel))->click();
  });
  dlg->OnSettings();
  CPathPage::SetBrowseHook({});
  EXPECT_EQ(line, QStringLiteral("save file path success!"));
  EXPECT_EQ(dlg->GetCapturePath(), dir.path() + "/");

  // The next snapshot goes there.
  Open();
  Fake().snapshot = Bmp(64, 48);
  // A successful save closes the snapshot dialog, so the action needs no separate close.
  OnNextDialog<CSnapshotDlg>([&](CSnapshotDlg* s) { s->Button(CSnapshotDlg::kIdSave)->click(); });
  dlg->OnCommand(CPlayerDlg::kIdSnapshot);
  const QStringList files = QDir(dir.path()).entryList({"CaptureAt_*.jpg"}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  // Each of the six parts has two digits, and no number follows them because the folder held no
  // earlier snapshot.
  EXPECT_TRUE(QRegularExpression("^CaptureAt_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.jpg$").match(files[0]).hasMatch());
}

TEST_F(PlayerDialogs, SnapshotsOnlyWhilePlaying) {
  Open();
  Fake().snapshot = Bmp(64, 48);
  // State 3 is the only one left out of this list; it is the playing state used further down.
  for (uint32_t state : {0u, 2u, 4u, 5u}) {
    Fake().state = state;
    // Cleared in each round so that the count belongs to this state alone.
    Fake().calls.clear();
    dlg->OnCommand(CPlayerDlg::kIdSnapshot);  // would block in a dialog if it opened one
    EXPECT_EQ(Fake().Count("SnapBMP"), 0) << state;
  }
  // A refused picture opens nothing either.
  Fake().state = 3;
  Fake().snapshot = Bmp(64, 48);
  // The engine does deliver a picture here, but its first byte is wrong. The count of 1 shows that
  // it was asked for, and the test can only go on if no modal dialog was opened.
  Fake().snapshot[0] = 'X';
  dlg->OnCommand(CPlayerDlg::kIdSnapshot);
  EXPECT_EQ(Fake().Count("SnapBMP"), 1);
}

TEST(SettingsDialog, TabAndLooks) {
  FoldersStub folders;
  folders.capture = QDir::tempPath();
  folders.watermark = QDir::tempPath();
  CSettingsDlg dlg(&folders);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(dlg.size(), QSize(428, 216));
  EXPECT_EQ(dlg.Tab()->GetItemCount(), 1);
  EXPECT_EQ(dlg.Tab()->ItemText(0), QStringLiteral("Path"));  // read as profile values are: trimmed
  EXPECT_EQ(dlg.Tab()->PaintStyle(), 2);
  QTest::mouseClick(dlg.Tab(), Qt::LeftButton, {}, dlg.Tab()->GetItemRect(0).center());
  EXPECT_TRUE(dlg.Page()->isVisible());
  EXPECT_EQ(dlg.Control(CSkinDialog::kIdClose)->geometry(), QRect(390, 5, 30, 26));
  // The watermark folder a stub refuses: the result says so.
  folders.refuse_watermark = 1;
  // The capture folder is accepted and only the second store fails, so a single refusal is enough
  // to report failure.
  dlg.Page()->OnConfirm();
  EXPECT_EQ(dlg.Page()->ResultLine(), QStringLiteral("save file path fail!"));
  const QString shots = qEnvironmentVariable("PALOMER_SCREENSHOT_DIR", QDir::tempPath()) + "/kvplayer";
  QDir().mkpath(shots);
  dlg.grab().save(shots + "/settings_dialog.png");
  CSnapshotDlg snap;
  const std::vector<unsigned char> image = Bmp(352, 288);
  snap.SetImage(image.data(), static_cast<int>(image.size()));
  snap.show();
  EXPECT_EQ(snap.size(), QSize(432, 421));
  snap.grab().save(shots + "/snapshot_dialog.png");
}

}  // namespace
}  // namespace kvplayer::test
