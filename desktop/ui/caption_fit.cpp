/*
 * Measures a control's caption against the width its style leaves for text and steps the font down
 * a pixel at a time until it fits. FitCaption reads the text, has FittingCaptionSize find the size
 * with the help of CaptionRoom, and touches the control's font only when that size differs from
 * the present one.
 */
#include "ui/caption_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "ui/label.h"

namespace palomer::ui {
namespace {

QString CaptionOf(const QWidget& control) {
  if (const auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
  return QString();
}

}  // namespace

int CaptionRoom(const QWidget& control) {
  if (qobject_cast<const QLabel*>(&control)) return control.contentsRect().width();
  QStyle::SubElement contents;
  if (qobject_cast<const QCheckBox*>(&control))
    contents = QStyle::SE_CheckBoxContents;
  else if (qobject_cast<const QRadioButton*>(&control))
    contents = QStyle::SE_RadioButtonContents;
  else if (qobject_cast<const QPushButton*>(&control))
    contents = QStyle::SE_PushButtonContents;
  else
    return control.width();
  QStyleOptionButton option;
  option.initFrom(&control);
  const QStyle* style = control.style();
  int room = style->subElementRect(contents, &option, &control).width();
  // Half the button margin on either side of a push button's text; a check
  // box or radio button draws its text one pixel into its room.
  if (contents == QStyle::SE_PushButtonContents) room -= style->pixelMetric(QStyle::PM_ButtonMargin, &option, &control);
  return room - 1;
}

int FittingCaptionSize(const QWidget& control, const QString& text, int smallest) {
  QFont font = control.font();
  int size = QFontInfo(font).pixelSize();
  const int room = CaptionRoom(control);
  // No width yet, as before a layout: shrinking would run down to the smallest size for nothing.
  // Otherwise a caption 120, 109 and 98 pixels wide at sizes 13, 12 and 11 gets 11 in a room of
  // 100.
  if (room <= 0) return size;
  while (size > smallest && QFontMetrics(font).horizontalAdvance(text) > room) font.setPixelSize(--size);
  return size;
}

int FitCaption(QWidget* control, int smallest) {
  if (!control) return 0;
  // The search starts from the present font, so a repeated call can shrink the caption further but
  // never enlarges it.
  const int size = FittingCaptionSize(*control, CaptionOf(*control), smallest);
  if (size == QFontInfo(control->font()).pixelSize()) return size;
  if (auto* label = qobject_cast<CLabel*>(control)) {
    label->SetFontSize(size);
  } else {
    QFont font = control->font();
    font.setPixelSize(size);
    control->setFont(font);
  }
  return size;
}

}  // namespace palomer::ui
