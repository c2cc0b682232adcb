// The test a command makes before it opens a window that needs a right:
// true when the logged-in operator holds any of `rights`; otherwise the
// operator is told "IDS_NOAUTH" in a message box over `parent`.
#pragma once

class QWidget;

namespace palomer {

class OperatorContext;

bool CheckRight(const OperatorContext& context, QWidget* parent, int rights);

}  // namespace palomer
