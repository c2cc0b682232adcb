// What the page driver does to the controls of a page or dialog: finds a
// control by its number (its object name), applies an action as the
// operator would (choose a list entry, type a text and leave the field,
// click, tick or untick) and prints every named control's state. A
// password edit's text is never printed.
#pragma once

#include <QString>
#include <cstdio>

#include "driver_options.h"

class QWidget;

namespace page_driver {

// The control named `name` inside `root` (or `root` itself); a shown one
// before a hidden one. Null when there is none.
QWidget* FindControl(QWidget* root, const QString& name);

// Applies `action` to its control inside `root`; false with `error` set when
// the control is missing, hidden or of a kind the action does not fit.
bool ApplyAction(QWidget* root, const Action& action, QString* error);

// What `action` did, for the driver's output (a password edit's text left out).
QString DescribeAction(QWidget* root, const Action& action);

// One line per named control inside `root`, in creation order:
//   control <name> <class> <shown|hidden> <enabled|disabled> <state>
void PrintControls(QWidget* root, std::FILE* out);

// A text on one line: line breaks as \n, quotes as \".
QString OneLine(const QString& text);

}  // namespace page_driver
