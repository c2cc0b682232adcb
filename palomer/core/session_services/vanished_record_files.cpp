#include "core/session_services/vanished_record_files.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "base_services/drive_space.h"
#include "base_services/log_recorder.h"
#include "base_services/open_file_limit.h"
#include "core/live_view/window_launcher.h"
#include "core/users/operator_context.h"
#include "devices/device_connection.h"
#include "devices/device_paths.h"
#include "ui/message_box.h"

namespace palomer {
namespace {

// The deepest folder that holds every one of `paths`.
QString CommonFolder(const QStringList& paths) {
  QStringList common = QFileInfo(paths.front()).path().split(QLatin1Char('/'));
  for (const QString& path : paths) {
    const QStringList folders = QFileInfo(path).path().split(QLatin1Char('/'));
    qsizetype same = 0;
    while (same < common.size() && same < folders.size() && common[same] == folders[same]) ++same;
    common = common.mid(0, same);
  }
  const QString folder = common.join(QLatin1Char('/'));
  if (!folder.isEmpty()) return folder;
  return paths.front().startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral(".");
}

}  // namespace

VanishedRecordFiles::VanishedRecordFiles(const OperatorContext& context, WindowLauncher& launcher, QObject& owner,
                                         QWidget* parent)
    : context_(context), launcher_(launcher), owner_(owner), parent_(parent) {}

void VanishedRecordFiles::Report(const devices::VanishedRecordFile& what) {
  Gathering& gathering = gathering_[what.gone];
  gathering.files.push_back(what);
  gathering.last = ++reports_;
  QTimer::singleShot(kGather, &owner_, [this, gone = what.gone, report = reports_] { Tell(gone, report); });
}

void VanishedRecordFiles::Tell(const std::string& gone, int report) {
  const auto it = gathering_.find(gone);
  if (it == gathering_.end() || it->second.last != report) return;
  const std::vector<devices::VanishedRecordFile> files = std::move(it->second.files);
  gathering_.erase(it);
  const QString text = WhatWent(gone, files) + QLatin1Char(' ') + WhatFollows(files);
  const std::string stamp = devices::DeviceNotice(devices::LocalTimeNow(), "", "", "");
  launcher_.ShowNotice(QString::fromStdString(stamp).trimmed() + QLatin1Char(' ') + text);
  const bool folder = files.front().went == devices::VanishedRecordFile::Went::kFolder;
  context_.Log().Write(
      context_.GetLangText(folder ? "IDS_RECORD_FOLDER_GONE" : "IDS_RECORD_FILE_GONE").toStdString(),
      text.toStdString(), context_.CurrentUser().USERNAME);
  if (parent_) ui::MessageBox(parent_, text, QStringLiteral("Palomer"), ui::kMbOk, ui::kIconWarning);
}

QString VanishedRecordFiles::WhatWent(const std::string& gone,
                                      const std::vector<devices::VanishedRecordFile>& files) const {
  using Went = devices::VanishedRecordFile::Went;
  const QString went = QString::fromStdString(gone);
  // A folder's files by what became of them; a file, or its index, alone.
  QStringList lost, moved, hidden, sentences;
  for (const devices::VanishedRecordFile& f : files) {
    const QFileInfo name(QString::fromStdString(f.name));
    const QString path = QString::fromStdString(f.path);
    if (f.hidden) {
      hidden << path;
    } else if (f.went == Went::kFolder) {
      (f.lost ? lost : moved) << (f.lost ? name.fileName() : path);
    } else if (f.lost) {
      sentences << context_.GetLangText("IDS_MSGRECORDFILEGONE").arg(name.fileName(), name.path());
    } else if (f.went == Went::kFile) {
      sentences << context_.GetLangText("IDS_MSGRECORDFILEMOVED").arg(name.fileName(), name.path(), path);
    } else {
      sentences << context_.GetLangText("IDS_MSGRECORDINDEXGONE").arg(name.fileName(), name.path());
    }
  }
  lost.sort();
  moved.sort();
  hidden.sort();
  if (!lost.isEmpty())
    sentences << context_.GetLangText("IDS_MSGRECORDFOLDERGONE").arg(went, lost.join(", "));
  if (!moved.isEmpty())
    sentences << context_.GetLangText("IDS_MSGRECORDFOLDERMOVED").arg(went, moved.join(", "));
  if (!hidden.isEmpty()) {
    // Files that keep names no path leads to: most often a drive was
    // mounted on the folder that went, told as such when it is a mount
    // point now.
    const bool mounted = MountPointOf(gone) == gone;
    const char* key = mounted ? "IDS_MSGRECORDFOLDERCOVERED" : "IDS_MSGRECORDFOLDERUNREACHABLE";
    sentences << context_.GetLangText(key).arg(went, hidden.join(", "));
  }
  return sentences.join(QLatin1Char(' '));
}

QString VanishedRecordFiles::WhatFollows(const std::vector<devices::VanishedRecordFile>& files) const {
  QStringList made, waiting;
  int error = 0;
  for (const devices::VanishedRecordFile& f : files) {
    (f.next_made ? made : waiting) << QString::fromStdString(f.next_path);
    if (!f.next_made && error == 0) error = f.error;
  }
  QStringList sentences;
  if (!made.isEmpty()) sentences << context_.GetLangText("IDS_MSGRECORDGOESON").arg(CommonFolder(made));
  if (!waiting.isEmpty())
    sentences << context_.GetLangText("IDS_MSGRECORDWAITSFORFOLDER")
                     .arg(CommonFolder(waiting), QString::fromStdString(ErrorReason(error)));
  return sentences.join(QLatin1Char(' '));
}

}  // namespace palomer
