#include "core/users/operator_notice.h"

#include "base_services/log_recorder.h"
#include "core/users/operator_context.h"

namespace palomer {

TextLookup TextsOf(const OperatorContext& op) {
  return [&op](std::string_view key) { return op.GetLangText(key).toStdString(); };
}

void LogForOperator(const OperatorContext& op, const std::vector<std::string>& sentences) {
  op.Log().Write(AsLogEvent(sentences), op.GetLangText("IDS_SYSTEM").toStdString(), op.CurrentUser().USERNAME);
}

int TellOperator(const OperatorContext& op, QWidget* parent, const std::vector<std::string>& sentences,
                 ui::MessageButtons buttons) {
  LogForOperator(op, sentences);
  return ui::MessageBox(parent, QString::fromStdString(AsMessage(sentences)), QStringLiteral("Palomer"), buttons,
                        buttons == ui::kMbYesNo ? ui::kIconQuestion : ui::kIconWarning);
}

}  // namespace palomer
