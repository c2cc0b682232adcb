// CLabel: the static text of the program's dialogs, drawn in its own colour
// and font on its own background colour. With the notify style on, a left
// click opens the label's text (a folder, a file or an address) with the
// desktop's handler.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

#include "ui/dlg_ctrl_id.h"

class CLabel : public QLabel, public DlgCtrlId {
  Q_OBJECT

 public:
  explicit CLabel(QWidget* parent = nullptr);
  CLabel(const QString& text, QWidget* parent = nullptr);

  // Setters return the label, so calls can be chained.
  CLabel& SetText(const QString& text);
  // Stores the colour and redraws at once.
  CLabel& SetTextColor(QColor colour);
  // Replaces the background colour; it shows at the next repaint.
  CLabel& SetBkColor(QColor colour);
  // Weight 700 when set, 400 otherwise; redraws.
  CLabel& SetFontBold(bool bold);
  // A character height of `size` pixels; redraws.
  CLabel& SetFontSize(int size);
  // The face name, at most 31 characters; redraws.
  CLabel& SetFontName(const QString& face);

  // The notify style: whether a left click opens the text.
  void SetNotify(bool notify) { notify_ = notify; }

  QColor TextColor() const { return textColour_; }
  QColor BkColor() const { return bkColour_; }
  int FontWeight() const { return weight_; }
  int FontHeight() const { return -size_; }
  QString FontName() const { return face_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void RebuildFont();

  QColor textColour_;
  QColor bkColour_;
  QString face_;
  int weight_ = 400;
  int size_ = 0;  // 0: the default font's own size
  bool notify_ = false;
};
