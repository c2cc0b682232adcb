// CSnapshotDlg: shows a snapshot (a 24-bit BMP file image, at most
// 1920 x 1280) stretched over its preview area and saves it as a JPEG file
// named CaptureAt_YY_MM_DD_hh_mm_ss.jpg in the capture folder. An existing
// file is never replaced: "_2", "_3" and so on go before ".jpg".
#pragma once

#include <QDateTime>
#include <vector>

#include "jpeg_encoder.h"
#include "skin_dialog.h"

class PlayerFolders;

class CSnapshotDlg : public CSkinDialog {
  Q_OBJECT

 public:
  static constexpr int kIdSave = 1024;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdPreview = 1050;
  static constexpr int kMaxBytes = 1920 * 1280 * 3 + 54;

  // `folders` (the player window) gives the capture folder; it may be null.
  explicit CSnapshotDlg(PlayerFolders* folders = nullptr);

  // Copies a BMP file image: 0, or -1 when it is refused (no data, a length
  // outside 55 to 7,372,854 bytes, a header that is not a bottom-up,
  // uncompressed 24-bit picture of at most 1920 x 1280 whose pixels lie
  // inside the data).
  int SetImage(const unsigned char* data, int length);

  // Saves the picture (the Save button); true when the file was written and
  // the dialog closed. `now` replaces the clock for tests.
  bool Save(const QDateTime& now = QDateTime::currentDateTime());
  // The file a save at `now` writes.
  QString SavePath(const QDateTime& now) const;

  int PictureWidth() const { return width_px_; }
  int PictureHeight() const { return height_px_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::vector<unsigned char> image_;
  int length_ = 0;
  bool present_ = false;
  int width_px_ = 0, height_px_ = 0;
  uint32_t offset_ = 54;
  PlayerFolders* folders_;
  CJpegEncoder encoder_;
};
