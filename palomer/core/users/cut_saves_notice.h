// Saves that a stop's deadline cut: the file keeps what it held before
// them. The stop's end tells each (its file and what the save held) on the
// standard error and in the operation log, and notes them in the data
// folder; the next start tells them once, as the state its files hold.
#pragma once

#include <string>
#include <vector>

#include "base_services/data_folder_saves.h"

class QWidget;

namespace palomer {

class OperatorContext;

// Where the stop notes the saves it cut, in the data folder `data_folder`.
std::string CutSavesNoteOf(const std::string& data_folder);

// Tells the saves still under way at the stop's end and notes them for
// the next start. Nothing flushes the note: a drive that loses it loses
// only the next start's sentence.
void TellSavesCutAtStop(const OperatorContext& op, const std::vector<DataFolderSaves::UnderWaySave>& cut);

// Tells, over `parent`, what the last run's stop cut (its note), once:
// the note is removed.
void TellSavesCutLastRun(const OperatorContext& op, QWidget* parent);

}  // namespace palomer
