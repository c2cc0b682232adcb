// The text of the main window's status field: "<time label>:HH:MM:SS  CPU: n%".
#pragma once

#include <QString>
#include <ctime>

namespace palomer {

QString FormatStatusText(const QString& time_label, const std::tm& local_time, int cpu_load);

}  // namespace palomer
