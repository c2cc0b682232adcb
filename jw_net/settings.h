// Library-wide settings: the password a login uses when none is given, the
// account of the talk connection and how long a direct command waits for
// its reply. Defaults are built in; JW_NET_Init reads overrides from the
// [JWNet] section of jwnet.ini in the program's configuration folder
// ($XDG_CONFIG_HOME/palomer, else ~/.config/palomer):
//   DefaultPassword=...   TalkUser=...   TalkPassword=...
//   P2PServer=host:port   (the rendezvous service of peer-to-peer logins)
//   CommandReplyWaitMs=... (how long a direct command waits for its whole
//                          reply, from the request on; 1 to 600000; 8000
//                          when missing or out of range)
// The file holds secrets, so keep it readable by its owner only.
#pragma once

#include <string>

#include "socket_io.h"

namespace jwnet {

struct Settings {
  std::string default_password = "admin";
  std::string talk_user = "ipcam";
  std::string talk_password = "k30916";
  std::string p2p_server = "127.0.0.1:8290";
  int command_reply_wait_ms = kReceiveWaitMs;
};

// A copy of the current settings (safe from any thread).
Settings CurrentSettings();
// Replaces the settings.
void ApplySettings(const Settings& settings);
// Built-in defaults overridden by the configuration file, when present.
void LoadSettingsFromConfig();
// The configuration file's path.
std::string SettingsFilePath();

}  // namespace jwnet
