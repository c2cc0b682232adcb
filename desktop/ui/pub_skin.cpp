/*
 * Passes one set of look settings to a label through its setters, text first and font size last.
 */
#include "ui/pub_skin.h"

#include "ui/label.h"

void CpubSkin::ApplyLabelStyle(CLabel& label, QString text, QString face, QColor background,
                               QColor foreground, bool bold, int size) {
  label.SetText(text);
  label.SetFontName(face);
  label.SetBkColor(background);
  label.SetTextColor(foreground);
  label.SetFontBold(bold);
  label.SetFontSize(size);
}
