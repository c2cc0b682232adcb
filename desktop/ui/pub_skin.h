// CpubSkin: the main window's skin object. Dialogs style their caption
// labels through it in one call: text, face, colours, weight and size.
#pragma once

#include <QColor>
#include <QString>

class CLabel;

class CpubSkin {
 public:
  CpubSkin() = default;
  virtual ~CpubSkin() = default;

  // Text, face, background, foreground, weight (bold: 700, else 400) and a
  // character height of `size` pixels, set in that order.
  void ApplyLabelStyle(CLabel& label, QString text, QString face, QColor background,
                       QColor foreground, bool bold, int size);
};

// The house look of captions and labels.
namespace palomer::ui {
inline const QColor kLabelBackground(98, 96, 141);
inline const QColor kLabelText(198, 197, 200);
inline const QColor kButtonBackground(69, 81, 95);
inline constexpr int kLabelFontSize = 14;
}  // namespace palomer::ui
