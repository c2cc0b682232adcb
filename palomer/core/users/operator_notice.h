// Telling the operator something the operation log keeps too: a message
// box of the sentences, one a line, and one log line of them by the
// logged-in user (object: the text of "IDS_SYSTEM").
#pragma once

#include <string>
#include <vector>

#include "base_services/state_file_notice.h"
#include "ui/message_box.h"

class QWidget;

namespace palomer {

class OperatorContext;

// The operator's language texts as a lookup (the context must outlive it).
TextLookup TextsOf(const OperatorContext& op);

// Writes the sentences to the operation log as one line, by the logged-in
// user (what TellOperator logs, without the message box).
void LogForOperator(const OperatorContext& op, const std::vector<std::string>& sentences);

// Returns the button the operator chose.
int TellOperator(const OperatorContext& op, QWidget* parent, const std::vector<std::string>& sentences,
                 ui::MessageButtons buttons = ui::kMbOk);

}  // namespace palomer
