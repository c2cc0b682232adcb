// Dialog units: the layouts of the program's dialogs are given in the units
// of the dialog font (4 units across and 8 down per average character). One
// place turns them into pixels for every window and page.
#pragma once

#include <QRect>

namespace palomer::ui {

// The dialog font's base units: 6 x 13 pixels per 4 x 8 dialog units.
inline constexpr int DluX(int v) { return v * 6 / 4; }
inline constexpr int DluY(int v) { return v * 13 / 8; }
inline QRect DluRect(int x, int y, int w, int h) { return QRect(DluX(x), DluY(y), DluX(w), DluY(h)); }

}  // namespace palomer::ui
