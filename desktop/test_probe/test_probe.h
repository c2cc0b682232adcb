// Reports for end-to-end tests: with $PALOMER_TEST_PROBE set, the program
// prints one line to standard output whenever one of its windows has been
// shown, with the screen rectangles of the controls a test needs to reach:
//   shown <window>
//   at <window>.<control> <x> <y> <width> <height>
// (the controls named by the window, then each of its buttons and tabs
// that shows a text, named by its text with '_' for spaces: "at main.E-Map
// ...", the second of a text "Browse...#2"),
// and, whenever a window's list has been filled, its rows:
//   rows <window> <count>
//   row <window> <index> <cell>|<cell>|...
//   event <text>
// for something a window did that a test waits for, and for every dialog,
// window and menu of the program, Qt's own among them (a file dialog):
//   window shown <class>
//   window hidden <class>
// Without the variable nothing is printed.
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>
#include <vector>

class QWidget;

namespace palomer {

bool TestProbeEnabled();
// Reports `window` as shown, then each named control's screen rectangle.
void ReportShown(const QString& window, QWidget* top,
                 std::initializer_list<std::pair<const char*, QWidget*>> controls = {});
// The same once `top` is on the screen (exposed) and, with `active`, has
// the keyboard focus: for windows a test types into straight away.
void ReportShownWhenReady(const QString& window, QWidget* top,
                          std::vector<std::pair<const char*, QWidget*>> controls, bool active = false);
// Reports the showing and hiding of every dialog, window and menu from now on
// (once installed on the application, later calls do nothing).
void ReportEveryWindow();
// Reports an event: one line "event <text>".
void ReportEvent(const QString& text);
// Reports the rows of `window`'s list, each as its cells.
void ReportRows(const QString& window, const std::vector<QStringList>& rows);

}  // namespace palomer
