// CDlgNIDALARM: the alarm pop-up. One object lives for the whole run
// (g_NidAlarmDlg); its window is made once, by the main window, the first
// time the main window goes to the tray. The window sits on top of every
// other window in the bottom-right corner of the screen and shows the
// latest alarm's device, type and time until the operator closes it.
//
// The object is no widget: it exists before the program's first window and
// keeps the last texts it was given, so texts set before the window exists
// show once it is made.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class CButtonST;
class CLabel;

class CDlgNIDALARM {
 public:
  enum {
    kDialogId = 30027, kTitleLabel = 30028, kDeviceCaption = 30029, kTypeCaption = 30030,
    kTimeCaption = 30031, kDeviceValue = 30032, kTypeValue = 30033, kTimeValue = 30034, kCloseButton = 30035,
  };
  // The window's size in dialog units and the face its labels use.
  static constexpr int kWidthDlu = 155;
  static constexpr int kHeightDlu = 90;

  CDlgNIDALARM() = default;
  CDlgNIDALARM(const CDlgNIDALARM&) = delete;
  CDlgNIDALARM& operator=(const CDlgNIDALARM&) = delete;

  // Makes the window (hidden) as a child of `parent`; false when it already
  // has one.
  bool Create(QWidget* parent);
  // Destroys the window (it is made again by the next Create).
  void DestroyWindow();
  bool HasWindow() const { return !window_.isNull(); }
  QDialog* Window() const { return window_.data(); }

  // The three values; the text is shown as it is.
  void SetDevice(const QString& text);
  void SetAlarmType(const QString& text);
  void SetAlarmTime(const QString& text);
  QString Device() const { return device_; }
  QString AlarmType() const { return type_; }
  QString AlarmTime() const { return time_; }

  // Shows the window on top of the others (nothing without a window).
  void Show();
  // Command 30035: hides the window.
  void OnClose();
  bool IsVisible() const { return window_ && window_->isVisible(); }
  // A label or the close button of the window, by control number.
  QWidget* Control(int id) const;

 private:
  void ApplyValue(int id, const QString& text);
  void PlaceInCorner();

  QPointer<QDialog> window_;
  QString device_, type_, time_;
};

// The one alarm pop-up of the program.
extern CDlgNIDALARM g_NidAlarmDlg;
