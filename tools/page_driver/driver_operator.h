// The operator the page driver works as: "Admin" with the rights it is
// given, texts from a language file, the log in the data folder.
#pragma once

#include <cstring>
#include <string>

#include "base_services/lang_texts.h"
#include "base_services/log_recorder.h"
#include "base_services/state_file.h"
#include "core/users/operator_context.h"

namespace page_driver {

// Stands in for the operator wherever the driver's windows and dialogs ask who is working, what he
// may do, and where texts, logs and files are. The values are fixed at construction and handed out
// by const accessors. The folder string must end with a slash, since subfolder names are appended
// directly. It is also declared ahead of the log, which is constructed from it.
class DriverOperator : public palomer::OperatorContext {
 public:
  DriverOperator(const std::string& lang_dir, int language, std::string data_folder, int rights)
      : texts_(lang_dir, language), data_(std::move(data_folder)), log_(data_) {
    std::strncpy(user_.USERNAME, "Admin", sizeof(user_.USERNAME) - 1);
    user_.AUTH = rights;
  }
  const palomer::tagUSERINFO& CurrentUser() const override { return user_; }
  // Returns the matching bits, not 0 or 1: rights 5 with mask 4 gives 4, with mask 2 gives 0.
  // Rights of -1 have every bit set.
  int HasRight(int mask) const override { return user_.AUTH & mask; }
  QString GetLangText(std::string_view key) const override { return QString::fromStdString(texts_.Get(key)); }
  const std::string& DataFolder() const override { return data_; }
  QString GetRecordPath() const override { return QString::fromStdString(data_ + "record/"); }
  QString GetCapturePath() const override { return QString::fromStdString(data_ + "capture/"); }
  const palomer::LogRecorder& Log() const override { return log_; }
  const palomer::DriveSpace& Drives() const override { return drives_; }
  palomer::StateFileRegistry& StateFiles() const override { return state_files_; }

 private:
  palomer::LangTexts texts_;
  palomer::tagUSERINFO user_;
  std::string data_;
  palomer::LogRecorder log_;
  palomer::DriveSpace drives_;  // the drive itself
  mutable palomer::StateFileRegistry state_files_;
};

}  // namespace page_driver
