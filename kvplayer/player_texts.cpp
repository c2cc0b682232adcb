/*
 * Supplies the player's UI texts from an INI file in the "Language" folder. SelectLanguageFile
 * sets exe_dir_, then FindFile searches the folder and fills texts_; when nothing matches, the
 * built-in resources are written there and the search runs again. GetUiText reads only that map,
 * so until a language has been selected it answers "Not found" to every key. The player shares one
 * object through Texts().
 */
#include "player_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ini/ini_file.h"

namespace kvplayer {
namespace {

const QString kNotFound = QStringLiteral("Not found");
constexpr int kMaxText = 999;

QString ResourcePath(int resource) {
  switch (resource) {
    case PlayerTexts::kChineseResource: return QStringLiteral(":/kvplayer/language/Multi_ch.ini");
    case PlayerTexts::kEnglishResource: return QStringLiteral(":/kvplayer/language/Multi_eng.ini");
    default: return {};
  }
}

}  // namespace

// With neither variable set and a home of /home/u this gives "/home/u/.local/share/kvplayer/".
QString PlayerTexts::BaseFolder() {
  QString base = qEnvironmentVariable("KVPLAYER_HOME");
  if (base.isEmpty()) {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
    base = data + QStringLiteral("/kvplayer");
  }
  // Callers append "Language" directly, so the slash must be there.
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  return base;
}

QByteArray PlayerTexts::ResourceBytes(int resource) {
  const QString path = ResourcePath(resource);
  if (path.isEmpty()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool PlayerTexts::WriteResourceFile(int resource, const QString& path) {
  const QString from = ResourcePath(resource);
  if (from.isEmpty() || !QFile::exists(from)) return false;
  const QByteArray bytes = ResourceBytes(resource);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
  return true;
}

// Files are tried in name order and the first match wins. lang_file_ and texts_ change only on a
// match; a failed search leaves the earlier choice in place.
bool PlayerTexts::FindFile(const QString& wanted) {
  const QDir folder(exe_dir_ + QStringLiteral("Language"));
  const QFileInfoList files =
      folder.entryInfoList({QStringLiteral("*.ini")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& info : files) {
    const platform::ini::IniFile ini = platform::ini::IniFile::Load(info.absoluteFilePath().toStdString());
    const std::string value = ini.Get("setting", "Language").value_or(std::string());
    // The comparison is case-sensitive: "English" does not match "english". A file without the
    // value reads as empty and is passed over, since the callers never ask for an empty language.
    if (QString::fromStdString(value) != wanted) continue;
    lang_file_ = info.absoluteFilePath();
    texts_.clear();
    for (const std::string& key : ini.Keys("String")) {
      const QString name = QString::fromStdString(key).toUpper();
      if (texts_.count(name)) continue;  // the first of a doubled key counts
      texts_[name] = QString::fromStdString(ini.Get("String", key).value_or(std::string()));
    }
    return true;
  }
  return false;
}

void PlayerTexts::SelectLanguageFile(const QString& wish) {
  const QString wanted = wish.isEmpty() ? QStringLiteral("english") : wish;
  exe_dir_ = BaseFolder();
  if (FindFile(wanted)) return;
  const QString folder = exe_dir_ + QStringLiteral("Language");
  QDir().mkpath(folder);
  const QString english = folder + QStringLiteral("/Multi_eng.ini");
  // Both files are written whichever language was wished, and a file of the same name already
  // there is replaced.
  WriteResourceFile(kEnglishResource, english);
  WriteResourceFile(kChineseResource, folder + QStringLiteral("/Multi_ch.ini"));
  // The wished language from the files just written; English when even
  // they cannot be read (no texts then: every key reads "Not found").
  if (FindFile(wanted)) return;
  lang_file_ = english;
  // FindFile clears the map only on a match, so without this the previous language's texts would
  // stay when the last search fails too.
  texts_.clear();
  FindFile(QStringLiteral("english"));
}

QString PlayerTexts::GetUiText(const QString& key) const {
  const auto it = texts_.find(key.toUpper());
  if (it == texts_.end()) return kNotFound;
  // The cut comes before the replacement, so a stored "\n" still counts as two of the 999
  // characters.
  QString text = it->second.left(kMaxText);
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  return text;
}

void PlayerTexts::RemoveFiles() {
  // The method is static and has no exe_dir_, so it works the folder out again from the
  // environment.
  const QString folder = BaseFolder() + QStringLiteral("Language");
  QFile::remove(folder + QStringLiteral("/Multi_ch.ini"));
  QFile::remove(folder + QStringLiteral("/Multi_eng.ini"));
  QDir().rmdir(folder);  // only when empty
}

PlayerTexts& Texts() {
  static PlayerTexts texts;
  return texts;
}

QString GetUiText(const QString& key) { return Texts().GetUiText(key); }

}  // namespace kvplayer
