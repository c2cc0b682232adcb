#include "core/users/operator_services.h"

#include "base_services/le_bytes.h"
#include "base_services/local_paths.h"
#include "core/users/app_context.h"

namespace palomer {

OperatorServices::OperatorServices(const AppContext& app, int language_index)
    : app_(app), texts_(app.ProgramFolder(), language_index), log_(app.DataFolder()) {}

void OperatorServices::ReportLogFailuresTo(std::function<void(const QString& line)> show) {
  if (!show) {
    log_.SetFailureSink({});
    return;
  }
  // The text is made now: the sink may be called on another thread.
  const QString text = GetLangText("IDS_MSGLOGNOTWRITTEN");
  log_.SetFailureSink([text, show = std::move(show)](const std::string& path, const std::string& reason) {
    show(text.arg(QString::fromStdString(path), QString::fromStdString(reason)));
  });
}

const tagUSERINFO& OperatorServices::CurrentUser() const { return app_.CurrentUser(); }

int OperatorServices::HasRight(int mask) const { return app_.HasRight(mask); }

QString OperatorServices::GetLangText(std::string_view key) const { return QString::fromStdString(texts_.Get(key)); }

const std::string& OperatorServices::DataFolder() const { return app_.DataFolder(); }

QString OperatorServices::GetRecordPath() const {
  return paths_ ? QString::fromStdString(le::Text(paths_->record)) : QString();
}

QString OperatorServices::GetCapturePath() const {
  return paths_ ? QString::fromStdString(le::Text(paths_->capture)) : QString();
}

QString OperatorServices::GetDownloadPath() const {
  return paths_ ? QString::fromStdString(le::Text(paths_->download)) : QString();
}

const DriveSpace& OperatorServices::Drives() const { return app_.Drives(); }

DataFolderSaves* OperatorServices::Saves() const { return app_.Saves(); }

}  // namespace palomer
