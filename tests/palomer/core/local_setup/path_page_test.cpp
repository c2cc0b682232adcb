// The path page: what Save writes to config.dat, which values it refuses
// (and that a refusal leaves the file alone), when it restarts the disk
// recycling, the folder picker's result, and a write that fails on a full
// file system or past the process's file size limit.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/local_setup/path_page.h"
#include "local_setup_fixture.h"
#include "support/file_size_limit.h"
#include "support/fixtures.h"
#include "tmpfs_mount.h"

namespace palomer::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class PathPageTest : public LocalSetupTest {
 protected:
  void SetUp() override {
    LocalSetupTest::SetUp();
    // The block as the program read it: a first word of its own, folders, 10 GB.
    const std::uint8_t word[4] = {0xEF, 0xBE, 0xAD, 0xDE};
    std::memcpy(host_.paths.reserved0, word, 4);
    std::strcpy(host_.paths.record, "/old/r/");
    std::strcpy(host_.paths.capture, "/old/c/");
    std::strcpy(host_.paths.download, "/old/d/");
    host_.paths.reserved_gb = 10;
  }
  std::unique_ptr<CDlgLocalSetup_Path> Page() { return std::make_unique<CDlgLocalSetup_Path>(*op_, host_); }
  static void Set(CDlgLocalSetup_Path& page, int id, const QString& text) {
    page.ControlAs<QLineEdit>(id)->setText(text);
  }
  std::string ConfigPath() const { return data_ + "config.dat"; }
};

TEST_F(PathPageTest, ShowsTheBlockAndSavesAllOfItWithTheFirstWordKept) {
  auto page = Page();
  EXPECT_EQ(page->ControlAs<QLineEdit>(CDlgLocalSetup_Path::kRecordEdit)->text(), "/old/r/");
  EXPECT_EQ(page->ControlAs<QLineEdit>(CDlgLocalSetup_Path::kReservedEdit)->text(), "10");
  EXPECT_TRUE(page->ControlAs<QLineEdit>(CDlgLocalSetup_Path::kRecordEdit)->isReadOnly());
  EXPECT_FALSE(page->Control(CDlgLocalSetup_Path::kCancel)->isVisibleTo(page.get()));
  Set(*page, CDlgLocalSetup_Path::kRecordEdit, "/r/");
  Set(*page, CDlgLocalSetup_Path::kCaptureEdit, "/c/");
  Set(*page, CDlgLocalSetup_Path::kDownloadEdit, "/d/");
  Set(*page, CDlgLocalSetup_Path::kReservedEdit, "20");
  // The button saves the page and says so.
  EXPECT_EQ(page->ControlAs<QPushButton>(CDlgLocalSetup_Path::kSave)->text(), "IDS_SAVE");
  QTest::mouseClick(page->ControlAs<QPushButton>(CDlgLocalSetup_Path::kSave), Qt::LeftButton);

  const std::string bytes = ReadAll(ConfigPath());
  ASSERT_EQ(bytes.size(), 788u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xEF\xBE\xAD\xDE", 4));
  EXPECT_EQ(std::string(bytes.c_str() + 4), "/r/");
  EXPECT_EQ(std::string(bytes.c_str() + 264), "/c/");
  EXPECT_EQ(std::string(bytes.c_str() + 524), "/d/");
  EXPECT_EQ(bytes.substr(784), std::string("\x14\x00\x00\x00", 4));
  EXPECT_EQ(host_.paths.reserved_gb, 20);
  EXPECT_EQ(host_.recycle_restarts, 1);
  EXPECT_EQ(boxes_.Texts(), std::vector<QString>{"IDS_MSGSAVESUCCESS"});

  // The same reserve again: written, but the recycling is not restarted.
  EXPECT_TRUE(page->OnSave());
  EXPECT_EQ(host_.recycle_restarts, 1);
}

TEST_F(PathPageTest, RefusesValuesOutOfRangeAndLeavesTheFileAlone) {
  struct Case {
    const char* reserve;
    QString folder;
    bool accepted;
    const char* warning;
  };
  const QString long_ascii = QLatin1Char('/') + QString(239, QLatin1Char('a'));
  const Case cases[] = {
      {"9", "/r/", false, "IDS_MSGRESERVEDRANGE"},
      {"10241", "/r/", false, "IDS_MSGRESERVEDRANGE"},
      {"", "/r/", false, "IDS_MSGRESERVEDRANGE"},
      {"10", "/r/", true, nullptr},
      {"10240", "/r/", true, nullptr},
      {"10", long_ascii, true, nullptr},
      {"10", long_ascii + "b", false, "IDS_MSGFOLDERTOOLONG"},
      // 200 characters of two bytes each do not fit the 260-byte field.
      {"10", QString(200, QChar(0x00E9)), false, "IDS_MSGFOLDERTOOLONG"},
      // What config.dat would be read back as damaged.
      {"10", "rec/", false, "IDS_MSGFOLDERNOTFULLPATH"},
      {"10", "D:\\record\\", false, "IDS_MSGFOLDERNOTFULLPATH"},
      {"10", "/rec\tord/", false, "IDS_MSGFOLDERNOTFULLPATH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reserve) + " " + c.folder.left(10).toStdString());
    WriteAll(ConfigPath(), "old file");
    boxes_.Clear();
    const LocalPathConfig before = host_.paths;
    auto page = Page();
    Set(*page, CDlgLocalSetup_Path::kRecordEdit, c.folder);
    Set(*page, CDlgLocalSetup_Path::kReservedEdit, QString::fromLatin1(c.reserve));
    EXPECT_EQ(page->OnSave(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(ReadAll(ConfigPath()).size(), 788u);
      EXPECT_EQ(host_.paths.reserved_gb, QString::fromLatin1(c.reserve).toInt());
    } else {
      EXPECT_EQ(ReadAll(ConfigPath()), "old file");
      EXPECT_EQ(std::memcmp(&before, &host_.paths, sizeof before), 0) << "nothing applies";
      ASSERT_EQ(boxes_.seen.size(), 1u);
      EXPECT_TRUE(boxes_.seen[0].text.startsWith(QString::fromLatin1(c.warning)));
    }
  }
}

TEST_F(PathPageTest, TheFolderPickerGivesOneTrailingSlash) {
  struct Case {
    QString picked, shown;
  };
  const Case cases[] = {{"/tmp/x", "/tmp/x/"}, {"/tmp/y/", "/tmp/y/"}, {"/", "/"}, {"", "/old/c/"}};
  for (const Case& c : cases) {
    auto page = Page();
    CDlgLocalSetup_Path::SetFolderPicker([&c] { return c.picked; });
    QTest::mouseClick(page->ControlAs<QPushButton>(CDlgLocalSetup_Path::kCaptureBrowse), Qt::LeftButton);
    EXPECT_EQ(page->ControlAs<QLineEdit>(CDlgLocalSetup_Path::kCaptureEdit)->text(), c.shown) << c.picked.toStdString();
  }
  CDlgLocalSetup_Path::SetFolderPicker(nullptr);
}

// How the write of config.dat comes to fail: a small tmpfs filled to the
// last byte (in the test's own mount namespace), or the process's file size
// limit at 0, which needs no mount.
enum class Filling { kTmpfs, kFileSizeLimit };

class PathPageFullDrive : public PathPageTest, public ::testing::WithParamInterface<Filling> {};

TEST_P(PathPageFullDrive, AFailedWriteTellsWhyAndKeepsTheOldFile) {
  ScopedTmpfs fs;
  std::string why;
  const std::string folder = data_ + "full/";
  std::optional<FileSizeLimit> limit;
  if (GetParam() == Filling::kTmpfs) {
    if (!fs.Mount(folder, 64 * 1024, &why)) GTEST_SKIP() << why;
  } else {
    std::filesystem::create_directories(folder);
  }
  FakeOperator op("Admin", 0x3FF, folder);
  WriteAll(folder + "config.dat", "old file");
  if (GetParam() == Filling::kTmpfs) {  // Fill the file system to the last byte.
    {
      std::ofstream filler(folder + "filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      }
    }
    std::ofstream(folder + "filler2", std::ios::binary) << std::string(4096, 'y');
  } else {
    ASSERT_TRUE(limit.emplace(0).set());
  }
  CDlgLocalSetup_Path page(op, host_);
  Set(page, CDlgLocalSetup_Path::kRecordEdit, "/r/");
  Set(page, CDlgLocalSetup_Path::kReservedEdit, "30");
  EXPECT_FALSE(page.OnSave());
  limit.reset();
  EXPECT_EQ(ReadAll(folder + "config.dat"), "old file");
  ASSERT_EQ(boxes_.seen.size(), 1u);
  EXPECT_TRUE(boxes_.seen[0].text.startsWith("IDS_MSGCONFIGNOTSAVED")) << boxes_.seen[0].text.toStdString();
  // The folders apply for the run; the reserve keeps its value.
  EXPECT_STREQ(host_.paths.record, "/r/");
  EXPECT_EQ(host_.paths.reserved_gb, 10);
  EXPECT_EQ(host_.recycle_restarts, 0);
}

INSTANTIATE_TEST_SUITE_P(PathPage, PathPageFullDrive, ::testing::Values(Filling::kTmpfs, Filling::kFileSizeLimit),
                         [](const auto& info) { return info.param == Filling::kTmpfs ? "Tmpfs" : "FileSizeLimit"; });

}  // namespace
}  // namespace palomer::test
