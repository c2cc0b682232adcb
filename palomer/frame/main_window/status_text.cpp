/*
 * Joins the caller's label, clock fields and load into one line; 9:05:07 reads 09:05:07.
 */
#include "frame/main_window/status_text.h"

namespace palomer {

QString FormatStatusText(const QString& time_label, const std::tm& t, int cpu_load) {
  // The label is added after the substitution, so a "%1" in it stays as text.
  return time_label + QStringLiteral(":%1:%2:%3  CPU: %4%")
                          .arg(t.tm_hour, 2, 10, QLatin1Char('0'))
                          .arg(t.tm_min, 2, 10, QLatin1Char('0'))
                          .arg(t.tm_sec, 2, 10, QLatin1Char('0'))
                          .arg(cpu_load);
}

}  // namespace palomer
