#include "core/users/right_check.h"

#include <QString>

#include "core/users/operator_context.h"
#include "ui/message_box.h"

namespace palomer {

bool CheckRight(const OperatorContext& context, QWidget* parent, int rights) {
  if (context.HasRight(rights)) return true;
  ui::MessageBox(parent, context.GetLangText("IDS_NOAUTH"), QStringLiteral("Palomer"));
  return false;
}

}  // namespace palomer
