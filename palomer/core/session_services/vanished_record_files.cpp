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
  std::vector<devices::VanishedRecordFile>& gathered = gathering_[what.gone];
  gathered.push_back(what);
  if (gathered.size() > 1) return;
  QTimer::singleShot(kGather, &owner_, [this, gone = what.gone] { Tell(gone); });
}

void VanishedRecordFiles::Tell(const std::string& gone) {
  const auto it = gathering_.find(gone);
  if (it == gathering_.end()) return;
  const std::vector<devices::VanishedRecordFile> files = std::move(it->second);
  gathering_.erase(it);
  // What went with the folder, else the files finished where they lie.
  QStringList lost, kept;
  for (const devices::VanishedRecordFile& f : files) {
    if (f.lost)
      lost << QFileInfo(QString::fromStdString(f.path)).fileName();
    else
      kept << QString::fromStdString(f.path);
  }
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
