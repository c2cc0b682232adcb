// The motion area editor: a small modal dialog showing a grid of cells over
// a still picture of a channel, in which the operator marks the cells that
// take part in motion detection. The page passes the channel's 32-byte mask
// in and, after Set (Accepted), reads it back; Cancel leaves it alone.
//
// CDlgLocaleDVR: DVR pages, 15 columns, 12 rows (10 on NTSC), 16-bit row
// masks, picture from the DVR session. CDlgLocale: camera and NVR pages,
// 20 columns, 12 rows, 32-bit row masks, picture from the camera session
// (kind 2) or a DVR session (kind 0). Without a picture (the channel is not
// on live view) the grid is drawn on the plain background.
#pragma once

#include <QDialog>
#include <cstdint>

#include "config/dvr/motion_mask.h"

class CDevice;
class CDeviceIpcam;
class QPushButton;

namespace palomer {
class OperatorContext;
}

namespace palomer::config {

class AreaSelector;
class CSelectStatic;
class CSelectStaticDVR;

// What both variants share: the template, its buttons and the mask.
class MotionAreaEditor : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kIdClear = 226;
  static constexpr int kIdSet = 227;
  static constexpr int kIdCancel = 228;
  static constexpr int kIdArea = 370;

  void SetChannel(int channel) { channel_ = channel; }
  // Mode 1 (a grid of cells) is the only mode; reserved is unused.
  void SetGrid(int mode, int columns, int rows, int reserved);
  void SetAreaMask(const std::uint8_t mask[kMotionMaskBytes]);
  void GetAreaMask(std::uint8_t mask[kMotionMaskBytes]) const;

  // What the modal run does before it runs: grid, selection, title,
  // picture and captions.
  void Prepare();
  int DoModal();

  QPushButton* Button(int id) const;
  virtual AreaSelector* Area() const = 0;
  int Channel() const { return channel_; }

 protected:
  MotionAreaEditor(const OperatorContext* op, int stride, QWidget* parent);
  void Build(AreaSelector* area);
  // The channel's snapshot as tight bottom-up B, G, R rows; false without.
  virtual bool Capture(std::vector<std::uint8_t>* pixels, unsigned* width, unsigned* height) = 0;
  virtual void ShowSelection(const MotionRows& rows) = 0;
  virtual MotionRows TakeSelection() const = 0;

 private:
  void LoadPicture();
  void OnSet();
  QString Text(const char* key) const;

  const OperatorContext* op_;
  const int stride_;
  MotionRows rows_{};
  int mode_ = 1;
  int columns_;
  int grid_rows_ = kMotionRows;
  int channel_ = 0;
  QPushButton* clear_ = nullptr;
  QPushButton* set_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

class CDlgLocaleDVR : public MotionAreaEditor {
  Q_OBJECT

 public:
  static constexpr int kColumns = 15;
  explicit CDlgLocaleDVR(const OperatorContext* op, QWidget* parent = nullptr);
  void SetSession(CDevice* session) { session_ = session; }
  AreaSelector* Area() const override;

 protected:
  bool Capture(std::vector<std::uint8_t>* pixels, unsigned* width, unsigned* height) override;
  void ShowSelection(const MotionRows& rows) override;
  MotionRows TakeSelection() const override;

 private:
  CSelectStaticDVR* area_;
  CDevice* session_ = nullptr;
};

class CDlgLocale : public MotionAreaEditor {
  Q_OBJECT

 public:
  static constexpr int kColumns = 20;
  static constexpr int kKindDvr = 0;
  static constexpr int kKindCamera = 2;
  explicit CDlgLocale(const OperatorContext* op, QWidget* parent = nullptr);
  void SetDeviceKind(int kind) { kind_ = kind; }
  void SetCameraSession(CDeviceIpcam* session) { camera_ = session; }
  AreaSelector* Area() const override;

 protected:
  bool Capture(std::vector<std::uint8_t>* pixels, unsigned* width, unsigned* height) override;
  void ShowSelection(const MotionRows& rows) override;
  MotionRows TakeSelection() const override;

 private:
  CSelectStatic* area_;
  int kind_ = -1;
  CDevice* dvr_ = nullptr;
  CDeviceIpcam* camera_ = nullptr;
};

}  // namespace palomer::config
