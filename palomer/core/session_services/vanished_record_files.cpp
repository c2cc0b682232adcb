#include "core/session_services/vanished_record_files.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "base_services/log_recorder.h"
#include "core/live_view/window_launcher.h"
#include "core/users/operator_context.h"
#include "devices/device_connection.h"
#include "devices/device_paths.h"
#include "ui/message_box.h"

namespace palomer {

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
  // What went with the folder, else the files finished where they lie.
  QStringList lost, kept;
  for (const devices::VanishedRecordFile& f : files) {
    if (f.lost)
      lost << QFileInfo(QString::fromStdString(f.path)).fileName();
    else
      kept << QString::fromStdString(f.path);
  }
  lost.sort();
  kept.sort();
  const char* key = lost.isEmpty() ? "IDS_MSGRECORDFOLDERMOVED" : "IDS_MSGRECORDFOLDERGONE";
  const QString text =
      context_.GetLangText(key).arg(QString::fromStdString(gone), (lost.isEmpty() ? kept : lost).join(", "));
  const std::string stamp = devices::DeviceNotice(devices::LocalTimeNow(), "", "", "");
  launcher_.ShowNotice(QString::fromStdString(stamp).trimmed() + QLatin1Char(' ') + text);
  context_.Log().Write(context_.GetLangText("IDS_RECORD_FOLDER_GONE").toStdString(), text.toStdString(),
                       context_.CurrentUser().USERNAME);
  if (parent_) ui::MessageBox(parent_, text, QStringLiteral("Palomer"), ui::kMbOk, ui::kIconWarning);
}

}  // namespace palomer
