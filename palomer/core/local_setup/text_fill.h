// Language texts that carry one value: the value takes the place of the
// text's first "%s" (or "%1") as it stands, so a value holding '%' or
// another placeholder is never read as a format.
#pragma once

#include <QString>

namespace palomer {

// `text` with its first "%s" or "%1" replaced by `value`; without either,
// `text` followed by a blank and `value`.
QString FillFirstPlaceholder(const QString& text, const QString& value);

}  // namespace palomer
