/*
 * Puts a value into a text at the earlier of its first "%s" and "%1", both two characters long,
 * without scanning the value itself.
 */
#include "core/local_setup/text_fill.h"

namespace palomer {

QString FillFirstPlaceholder(const QString& text, const QString& value) {
  qsizetype at = -1;
  for (const QLatin1String mark : {QLatin1String("%s"), QLatin1String("%1")}) {
    const qsizetype i = text.indexOf(mark);
    if (i >= 0 && (at < 0 || i < at)) at = i;
  }
  if (at < 0) return text.isEmpty() ? value : text + QLatin1Char(' ') + value;
  QString out = text;
  out.replace(at, 2, value);
  return out;
}

}  // namespace palomer
