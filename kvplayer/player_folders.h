// The player window's two folders, as its dialogs read and change them:
// the capture folder (where snapshots go) and the watermark folder.
#pragma once

#include <QString>

class PlayerFolders {
 public:
  virtual QString GetCapturePath() const = 0;
  // -1 for an empty path, else 0.
  virtual int SetCapturePath(const QString& path) = 0;
  virtual QString GetWatermarkPath() const = 0;
  virtual int SetWatermarkPath(const QString& path) = 0;

 protected:
  ~PlayerFolders() = default;
};
