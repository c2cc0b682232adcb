#include "core/users/save_failure_notice.h"

#include <QString>
#include <cstdio>
#include <vector>

#include "base_services/lang_texts.h"
#include "core/users/operator_notice.h"

namespace palomer {

void SaveFailureNotice::Tell(const OperatorContext* op, QWidget* parent, const NoticeLine& notice,
                             const std::string& path, const std::string& reason, When when) {
  const std::string file = FullPath(path);
  std::fprintf(stderr, "palomer: %s was not saved: %s\n", file.c_str(), reason.c_str());
  if (!op) return;
  const TextLookup text = TextsOf(*op);
  std::vector<std::string> lines{FillFormat(text("IDS_MSGFILENOTSAVED"), {file, reason})};
  if (when == When::kAtExit)
    lines.push_back(text("IDS_MSGFILELOSTATEXIT"));
  else if (retry_key_)
    lines.push_back(text(retry_key_));
  if (notice) notice(QString::fromStdString(AsLogEvent(lines)));
  if (boxed_ && notice) {
    LogForOperator(*op, lines);
    return;
  }
  boxed_ = true;
  TellOperator(*op, parent, lines);
}

}  // namespace palomer
