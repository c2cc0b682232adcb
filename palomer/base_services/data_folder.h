// Where Palomer finds its files: the program folder (read-only files beside
// the executable), the data folder (every file the program writes; made the
// current folder at start so files opened by bare name land there) and the
// configuration folder (the private profile). Folder texts end with '/'.
#pragma once

#include <string>

namespace palomer {

// $PALOMER_HOME, else $XDG_DATA_HOME/palomer, else ~/.local/share/palomer.
std::string ResolveDataFolder();
// $XDG_CONFIG_HOME/palomer, else ~/.config/palomer.
std::string ResolveConfigFolder();
// The folder of the running program.
std::string ProgramFolder();
// The private profile file in the configuration folder.
std::string ProfilePath(const std::string& config_folder);

// Creates `folder` (and its parents) readable by the user only when
// missing and makes it the current folder. False with `error` set when it
// cannot be made or entered.
bool EnterDataFolder(const std::string& folder, std::string* error);

// Creates every missing folder of `path` up to its last '/' (the text after
// it is a file name or nothing), parents first; false when one of them
// cannot be made.
bool MakeFolders(const std::string& path, unsigned mode = 0755);

// Appends '/' when missing.
std::string WithSlash(std::string folder);

}  // namespace palomer
