// OperatorServices: the operator's context of the running program, as the
// main window composes it for the windows: the logged-in user and their
// rights (the program's), the language texts of the operator's language,
// the data folder, the record, capture and download folders of the local
// paths block, the operation log in the data folder and the start reads
// of the program's state files (kept for as long as it lives).
#pragma once

#include <QString>

#include <functional>

#include "base_services/lang_texts.h"
#include "base_services/log_recorder.h"
#include "base_services/state_file.h"
#include "core/users/operator_context.h"

namespace palomer {

class AppContext;
struct LocalPathConfig;

class OperatorServices : public OperatorContext {
 public:
  // The texts of language `language_index` in the program folder.
  OperatorServices(const AppContext& app, int language_index);

  // The local paths block the folders are read from (not owned); until
  // one is given the folders are empty.
  void SetLocalPaths(const LocalPathConfig* paths) { paths_ = paths; }
  int LanguageIndex() const { return texts_.index(); }
  // Tells `show`, once in the run and in the operator's language, that a
  // line did not reach log.txt (empty: no one). Called on the thread that
  // wrote the line.
  void ReportLogFailuresTo(std::function<void(const QString& line)> show);

  const tagUSERINFO& CurrentUser() const override;
  int HasRight(int mask) const override;
  QString GetLangText(std::string_view key) const override;
  const std::string& DataFolder() const override;
  QString GetRecordPath() const override;
  QString GetCapturePath() const override;
  QString GetDownloadPath() const override;
  const LogRecorder& Log() const override { return log_; }
  const DriveSpace& Drives() const override;
  StateFileRegistry& StateFiles() const override { return state_files_; }
  DataFolderSaves* Saves() const override;

 private:
  const AppContext& app_;
  LangTexts texts_;
  LogRecorder log_;
  mutable StateFileRegistry state_files_;
  const LocalPathConfig* paths_ = nullptr;
};

}  // namespace palomer
