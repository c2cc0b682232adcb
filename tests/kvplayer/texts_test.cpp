// The player's UI-text files: written at the first start byte for byte,
// chosen by the language inside them, read by key, kept in memory, and
// removed at exit.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

#include "fake_engine.h"
#include "player_dlg.h"
#include "player_texts.h"

namespace kvplayer::test {
namespace {

// Checks the player's language files through PlayerTexts and, at the end, through the dialog. The
// fixture points KVPLAYER_HOME at a new temporary folder, so a selection reads and writes only
// below that folder. Each test selects a language, then compares three things: the files on disk,
// the path reported as chosen and the texts looked up by key. Read gives an empty array for a file
// it cannot open.
QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test in a folder of its own.
class PlayerTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    saved_ = qgetenv("KVPLAYER_HOME");
    qputenv("KVPLAYER_HOME", dir_.path().toUtf8());
  }
  void TearDown() override {
    qputenv("KVPLAYER_HOME", saved_);
    // Comes after the variable is restored, so this selection no longer looks in the test's
    // folder, which is deleted together with the fixture.
    Texts().SelectLanguageFile({});
  }
  QString Folder() const { return dir_.path() + QStringLiteral("/Language"); }
  QTemporaryDir dir_;
  QByteArray saved_;
};

TEST_F(PlayerTextsTest, FirstStartWritesBothFilesAndChoosesEnglish) {
  PlayerTexts texts;
  texts.SelectLanguageFile({});
  const QByteArray english = Read(Folder() + "/Multi_eng.ini");
  const QByteArray chinese = Read(Folder() + "/Multi_ch.ini");
  EXPECT_EQ(english, PlayerTexts::ResourceBytes(PlayerTexts::kEnglishResource));
  EXPECT_EQ(chinese, PlayerTexts::ResourceBytes(PlayerTexts::kChineseResource));
  // The files as they travel: CR LF, trailing blanks, the doubled key, GBK.
  EXPECT_TRUE(english.startsWith("[Setting]\r\nLanguage=english\r\n"));
  EXPECT_TRUE(english.contains("IDS_TIP_OPEN=open \r\n"));
  // Writing the file through a settings class would merge the repeated key into one line; two
  // lines show that the bytes were copied unparsed.
  EXPECT_EQ(english.count("IDS_BTN_SAVE=Save\r\n"), 2);
  // The missing key is why the table below expects "Not found" in English but a real text in
  // Chinese.
  EXPECT_FALSE(english.contains("IDS_TIP_ONEBYONE"));
  EXPECT_TRUE(chinese.contains(QByteArray("IDS_TIP_LANGUAGE=\xd3\xa2\xce\xc4\r\n")));  // GBK
  EXPECT_EQ(texts.LangFile(), QFileInfo(Folder() + "/Multi_eng.ini").absoluteFilePath());
  // One list of keys is looked up under both languages, so the second pass also shows that no
  // English text survives the switch.
  const struct {
    const char* key;
    const char* english;
    const char* chinese;
  } cases[] = {
      {"IDS_TIP_LANGUAGE", "Chinese", "英文"},
      {"ids_tip_play", "Play", "播放"},  // keys ignore case
      {"IDS_STATIC_SNAPINFO", "Path of Captured images:", "抓拍文件保存路径："},
      {"IDS_TIP_ONEBYONE", "Not found", "单帧播放"},
      {"IDS_NO_SUCH_KEY", "Not found", "Not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(texts.GetUiText(c.key), QString::fromUtf8(c.english)) << c.key;
  texts.SelectLanguageFile("chinese");
  EXPECT_EQ(texts.LangFile(), QFileInfo(Folder() + "/Multi_ch.ini").absoluteFilePath());
  for (const auto& c : cases) EXPECT_EQ(texts.GetUiText(c.key), QString::fromUtf8(c.chinese)) << c.key;
}

TEST_F(PlayerTextsTest, TheFileIsChosenByTheLanguageInsideAndLineBreaksAreMade) {
  QDir().mkpath(Folder());
  QFile extra(Folder() + "/Aaa.ini");
  ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
  // The doubled backslash puts a backslash and an n into the file: the value is 10 characters
  // there and 9 once looked up, with one real line break. The section is in lower case here,
  // unlike the player's own files, and must still be found.
  extra.write("[setting]\r\nLanguage=chinese\r\n[String]\r\nIDS_TIP_PLAY=two\\nlines\r\n");
  extra.close();
  PlayerTexts texts;
  texts.SelectLanguageFile("chinese");
  EXPECT_EQ(texts.LangFile(), QFileInfo(extra.fileName()).absoluteFilePath());
  EXPECT_EQ(texts.GetUiText("IDS_TIP_PLAY"), QStringLiteral("two\nlines"));
  // Wanting English finds nothing: both files are written, English chosen.
  texts.SelectLanguageFile("english");
  EXPECT_TRUE(QFile::exists(Folder() + "/Multi_eng.ini"));
  EXPECT_EQ(texts.GetUiText("IDS_TIP_PLAY"), QStringLiteral("Play"));
  // Exit removes both files, and leaves the folder that holds another.
  PlayerTexts::RemoveFiles();
  EXPECT_FALSE(QFile::exists(Folder() + "/Multi_eng.ini"));
  EXPECT_FALSE(QFile::exists(Folder() + "/Multi_ch.ini"));
  EXPECT_TRUE(QDir(Folder()).exists());
  // With the last foreign file gone, the second removal finds the folder empty and takes it away
  // too, although both language files are already missing.
  QFile::remove(extra.fileName());
  PlayerTexts::RemoveFiles();
  EXPECT_FALSE(QDir(Folder()).exists());
}

TEST_F(PlayerTextsTest, AVanishedFileIsWrittenAgainAndTheWishedLanguageChosen) {
  PlayerTexts texts;
  texts.SelectLanguageFile({});
  // The English file stays, so the folder is neither missing nor empty: only the wished language
  // is absent.
  ASSERT_TRUE(QFile::remove(Folder() + "/Multi_ch.ini"));
  texts.SelectLanguageFile("chinese");
  EXPECT_TRUE(QFile::exists(Folder() + "/Multi_ch.ini"));
  EXPECT_EQ(texts.GetUiText("IDS_TIP_LANGUAGE"), QStringLiteral("英文"));
}

TEST_F(PlayerTextsTest, AnotherPlayersExitLeavesTheTextsInUse) {
  PlayerTexts mine, other;
  mine.SelectLanguageFile("chinese");
  other.SelectLanguageFile({});
  // The call is static and works on the folder, which both objects share.
  PlayerTexts::RemoveFiles();  // the other player's exit
  EXPECT_FALSE(QDir(Folder()).exists());
  // Neither key was looked up before the removal, so selecting must have loaded all the texts, not
  // just those already asked for.
  EXPECT_EQ(mine.GetUiText("IDS_TIP_LANGUAGE"), QStringLiteral("英文"));
  EXPECT_EQ(mine.GetUiText("IDS_BTN_SAVE"), QStringLiteral("保存"));
  // A later switch writes the files again.
  mine.SelectLanguageFile("english");
  EXPECT_EQ(mine.GetUiText("IDS_TIP_LANGUAGE"), QStringLiteral("Chinese"));
  EXPECT_TRUE(QFile::exists(Folder() + "/Multi_ch.ini"));
}

TEST_F(PlayerTextsTest, LanguageSwitchChangesTooltipsAndTheMenu) {
  ResetFake();
  CPlayerDlg dlg(FakeEngineCalls());
  EXPECT_EQ(dlg.Control(CPlayerDlg::kIdFast)->toolTip(), QStringLiteral("Fast"));
  dlg.OnLanguage();
  EXPECT_EQ(dlg.LanguageIndex(), 1);
  EXPECT_EQ(dlg.Control(CPlayerDlg::kIdFast)->toolTip(), QStringLiteral("快进"));
  EXPECT_EQ(dlg.Control(CPlayerDlg::kIdPlay)->toolTip(), QStringLiteral("播放"));
  EXPECT_EQ(dlg.Label(CPlayerDlg::kIdTitle)->text(), QStringLiteral("KvPlayer"));
  QMenu menu;
  dlg.AppendMenuItems(&menu);
  // Stops the test on a shorter menu, since the next line reads index 3.
  ASSERT_EQ(menu.actions().size(), 4);
  // The entry names the language a switch would lead to, so it says English while Chinese is in
  // use.
  EXPECT_EQ(menu.actions().at(3)->text(), QStringLiteral("英文"));
  dlg.OnLanguage();
  EXPECT_EQ(dlg.Control(CPlayerDlg::kIdFast)->toolTip(), QStringLiteral("Fast"));
}

}  // namespace
}  // namespace kvplayer::test
