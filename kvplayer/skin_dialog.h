// CSkinDialog: the base of the player's dialogs (snapshot, settings). No
// caption: its size, rounded outline and picture come from a skin picture,
// it is dragged by its top 30 pixels, and neither Escape nor Enter closes
// it. Control 1 is its close button, control 1019 its title.
#pragma once

#include <QDialog>
#include <QImage>
#include <map>

class CxSkinButton;
class QLabel;

class CSkinDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kIdClose = 1;
  static constexpr int kIdTitle = 1019;
  enum Kind { kSnapshotSkin = 1, kSettingsSkin = 2 };

  explicit CSkinDialog(QWidget* owner = nullptr);

  // The skin picture and the window's size: kind 1 picture 241 at 432 x 421,
  // kind 2 picture 248 at 428 x 216, another kind that picture at its size.
  void ApplySkin(int kind);
  void PlaceCloseButton();
  void SetTitle(const QString& text);
  void LayoutFrame(int kind);
  void InitSkin(int kind);

  QWidget* Control(int id) const;
  CxSkinButton* Button(int id) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  void AddControl(int id, QWidget* control) { controls_[id] = control; }

  QImage skin_;
  int width_ = 0, height_ = 0;

 private:
  QWidget* owner_;
  std::map<int, QWidget*> controls_;
  bool moving_ = false;
  QPoint move_offset_;
};
