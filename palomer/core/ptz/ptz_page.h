// CPagePTZCtrl: the side panel's PTZ page. A pad of press-and-release
// buttons (pan and tilt, iris, zoom, focus), the preset number with its go
// to, set and clear buttons, and the contrast and brightness steps of the
// selected live-view window. The page turns every press and release into a
// notice (control number, 0 press or 1 release) that its host acts on; it
// holds the preset number the operator typed.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <array>

#include "core/ptz/ptz_commands.h"

class CButtonPTZ;
class CLabel;
class QLineEdit;

class CPagePTZCtrl : public QDialog {
  Q_OBJECT

 public:
  enum { kDialogId = 142, kBackgroundBitmap = 146 };
  static constexpr int kButtonCount = 17;

  // Scale factors are kept for the main window; the page does not use them.
  CPagePTZCtrl(double scale_x, double scale_y, QWidget* parent);
  ~CPagePTZCtrl() override;

  // Reads the preset number from edit 1410. A valid number becomes the
  // page's number; otherwise the page keeps the number it had.
  palomer::PresetInput ReadPresetNumber();
  // The last valid number (0 at first).
  int PresetNumber() const { return preset_; }
  void SetPresetNumber(int value);

  CButtonPTZ* Button(int id) const;
  QLineEdit* PresetEdit() const { return edit_; }
  CLabel* ColourLabel() const { return label_; }
  // The cached background (null until first painted).
  const QPixmap& Background() const { return cache_; }

  // The standard texts of a number field that holds no number or one out of
  // its range.
  static QString NotNumberMessage();
  static QString RangeMessage(int low, int high);

 signals:
  // A pad button was pressed (0, also on a double-click) or released (1).
  void ptzButtonState(int id, int state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildCache();
  void PlaceControls();

  double scale_x_, scale_y_;
  std::array<CButtonPTZ*, kButtonCount> buttons_{};
  QLineEdit* edit_ = nullptr;
  CLabel* label_ = nullptr;
  QImage picture_;
  QPixmap cache_;
  QSize cache_screen_{1024, 768};
  int preset_ = 0;
};
