// The command line of the page driver: which device to open, what to show,
// the actions to apply in order and where the screenshot goes.
#pragma once

#include <string>
#include <vector>

namespace page_driver {

enum class ActionKind { kSelect, kText, kClick, kCheck };

// One action on a control named by its number (or name).
struct Action {
  ActionKind kind = ActionKind::kClick;
  std::string control;
  std::string value;     // select: index; text: the text; check: 0 or 1
  bool at_point = false; // click: at (x, y) of the control, else its middle
  int x = 0, y = 0;
};

enum class Show { kList, kPage, kPicker, kEditor };

struct Options {
  std::string address = "127.0.0.1";
  int port = 0;       // DVR: media port; camera: its port
  int rpc_port = 0;   // DVR: command (text-RPC) port
  std::string user = "admin";
  std::string password;
  bool camera = false;  // a camera or NVR through the camera connection
  Show show = Show::kPage;
  int tab = 0;
  int channel = 0;           // picker: the source channel; editor: the channel
  std::string mask_hex;      // editor: the 32-byte mask in hex
  bool ntsc = false;         // editor: 10 rows
  bool live = false;         // editor: the channel's live picture behind the grid
  std::vector<Action> actions;
  std::string screenshot;    // PNG file; none when empty
  std::string lang_dir;      // language files (folder ending with '/')
  int language = 0;
  std::string data_folder = ".";
  int rights = -1;
  bool help = false;  // --help: the usage, nothing else
};

// Parses argv; false with `error` set on a bad command line.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);
const char* Usage();

}  // namespace page_driver
