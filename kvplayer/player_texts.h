// The player's UI texts: two INI files, English (Multi_eng.ini, ASCII) and
// Chinese (Multi_ch.ini, GBK), carried inside the program and written into
// a "Language" folder when the wanted language is not found there. The file
// whose [Setting] Language value is the wanted language is chosen; its
// [String] texts are read at the choice and held, so a file removed later
// (another player's exit) does not take the texts away. The files are
// removed again at exit.
//
// The folder: $KVPLAYER_HOME/Language/, else $XDG_DATA_HOME/kvplayer/Language/
// (~/.local/share/kvplayer/Language/), since the program's own folder may
// not be writable.
#pragma once

#include <QString>
#include <map>

namespace kvplayer {

class PlayerTexts {
 public:
  // The resource numbers of the two files.
  static constexpr int kChineseResource = 181;
  static constexpr int kEnglishResource = 182;

  // The folder the "Language" folder lives in, with a trailing "/".
  static QString BaseFolder();
  // The resource's bytes (empty when there is no such resource).
  static QByteArray ResourceBytes(int resource);
  // Writes a resource to a file; false when there is no such resource. A
  // file that cannot be written is skipped silently.
  static bool WriteResourceFile(int resource, const QString& path);

  // Chooses the texts of `wish` ("english", "chinese"; empty means
  // "english"), writing both files first when no file of that language is
  // in the folder.
  void SelectLanguageFile(const QString& wish);
  // The text of `key` in [String] of the chosen file, "Not found" when it
  // has none; the two characters "\n" become a line break.
  QString GetUiText(const QString& key) const;

  // Removes both files, then the folder when it is empty.
  static void RemoveFiles();

  QString LangFile() const { return lang_file_; }

 private:
  bool FindFile(const QString& wanted);

  QString exe_dir_;    // BaseFolder()
  QString lang_file_;  // the chosen file (empty until the first choice)
  std::map<QString, QString> texts_;  // [String] of the chosen file, by key in upper case
};

// The process's texts, as every window of the player reads them.
PlayerTexts& Texts();
QString GetUiText(const QString& key);

}  // namespace kvplayer
