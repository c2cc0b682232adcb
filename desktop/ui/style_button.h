// StyleButton: a push button drawn from one picture of the program's "PNG"
// resources on an opaque background colour, with its caption centred over
// it. It shows three looks: the normal picture, a brighter "hot" picture
// while the pointer rests on it, and the picture moved one pixel right and
// down while it is pressed. The looks are rendered once, at the size the
// button has when it first paints, and kept; every paint afterwards copies
// one look and draws the caption.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>

#include <memory>

#include "ui/dlg_ctrl_id.h"
#include "ui/gdiplus_bitmap.h"

class StyleButton : public QAbstractButton, public DlgCtrlId {
  Q_OBJECT

 public:
  enum class Look { None, Normal, Hot, Pressed };

  explicit StyleButton(QWidget* parent = nullptr);
  ~StyleButton() override;

  // Loads picture `id` of `type`; background mode 1 takes the opaque colour
  // (red, green, blue), other modes keep the offset (x, y), which this
  // program does not use. Returns whether the picture loaded; a button
  // without picture shows only its background and caption.
  bool LoadImage(int id, const QString& type, int red, int green, int blue, int mode = 1, int x = 0,
                 int y = 0);
  // Returns the previous caption colour; takes effect at the next paint.
  QColor SetTextColor(QColor colour);

  bool IsBuilt() const { return built_; }
  Look Current() const { return current_; }
  // A rendered look (null before the first paint).
  QImage LookImage(Look look) const;

  // The hot look's colour change of one channel value (0 to 255).
  static int HotChannel(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void BuildLooks();

  std::unique_ptr<GResource> picture_;
  QColor caption_;
  QColor background_{26, 33, 41};
  int mode_ = 1;
  QPoint offset_;
  bool hover_ = false;
  bool built_ = false;
  QImage normal_, hot_, pressed_;
  Look current_ = Look::None;
};
