// A file dialog opens two files the first time it runs and keeps them for
// the program's life: the icon theme's cache and the MIME database's.
// Opened at start, before the descriptor reserve is taken, they are never
// taken from the reserve when the first file dialog opens at the open-file
// limit (it could not be held again whole after). Window's thread, after
// the QApplication is made.
#pragma once

namespace palomer::ui {

void KeepFileDialogFiles();

}  // namespace palomer::ui
