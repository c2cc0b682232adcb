#include "ui/file_dialog_files.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

namespace palomer::ui {

void KeepFileDialogFiles() {
  // A folder's icon and type, as a file dialog's list asks them.
  QFileIconProvider icons;
  icons.icon(QFileIconProvider::Folder);
  icons.icon(QFileInfo(QDir::homePath()));
  QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory"));
}

}  // namespace palomer::ui
