// Captions that keep their control's size: a caption wider than the room
// its control gives it is drawn in a smaller font, down to a smallest pixel
// size, rather than cut off. Labels, check boxes, radio buttons and push
// buttons are measured each by the room its style leaves for the text.
#pragma once

#include <QString>

class QWidget;

namespace palomer::ui {

constexpr int kSmallestCaptionSize = 9;

// The width `control` gives its caption: a label's contents, a check box's
// or radio button's beside its indicator, a push button's inside its frame.
int CaptionRoom(const QWidget& control);

// The pixel size, from the control's own down to `smallest`, at which
// `text` fits the control's room (its own size when it fits or the control
// has no room yet).
int FittingCaptionSize(const QWidget& control, const QString& text, int smallest = kSmallestCaptionSize);

// Draws the control's own caption (a label's or a button's text) at its
// fitting size; returns that size.
int FitCaption(QWidget* control, int smallest = kSmallestCaptionSize);

}  // namespace palomer::ui
