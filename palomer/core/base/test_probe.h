// Reports for end-to-end tests: with $PALOMER_TEST_PROBE set, the program
// prints one line to standard output whenever one of its windows has been
// shown, with the screen rectangles of the controls a test needs to reach:
//   shown <window>
//   at <window>.<control> <x> <y> <width> <height>
// Without the variable nothing is printed.
#pragma once

#include <QString>
#include <initializer_list>
#include <utility>

class QWidget;

namespace palomer {

bool TestProbeEnabled();
// Reports `window` as shown, then each named control's screen rectangle.
void ReportShown(const QString& window, QWidget* top,
                 std::initializer_list<std::pair<const char*, QWidget*>> controls = {});

}  // namespace palomer
