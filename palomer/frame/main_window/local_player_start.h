// Starting the local file player (kvplayer, a program of its own beside
// Palomer) and telling why it could not start: a start that failed for want
// of descriptors names the open-file limit, as a channel that could not
// start does.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace palomer {

// Starts kvplayer of `program_folder` (ending with a slash) as a detached
// process, with no arguments and that folder as its working folder. True
// when it started; else a box on `parent` says that it could not start
// (`text` gives the language text of a key): "IDS_LOCAL_PLAY_FAILED", or,
// when the descriptors ran out, "IDS_LOCAL_PLAY_NOT_STARTED" with the
// system's reason and the limit ("... (Too many open files; limit 48)").
bool StartLocalPlayer(QWidget* parent, const QString& program_folder,
                      const std::function<QString(const char* key)>& text);

}  // namespace palomer
