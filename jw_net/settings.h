// Library-wide settings: the password a login uses when none is given and
// the account of the talk connection. Defaults are built in; JW_NET_Init
// reads overrides from the [JWNet] section of jwnet.ini in the program's
// configuration folder ($XDG_CONFIG_HOME/palomer, else ~/.config/palomer):
//   DefaultPassword=...   TalkUser=...   TalkPassword=...
//   P2PServer=host:port   (the rendezvous service of peer-to-peer logins)
// The file holds secrets, so keep it readable by its owner only.
#pragma once

#include <string>

namespace jwnet {

struct Settings {
  std::string default_password = "admin";
  std::string talk_user = "ipcam";
  std::string talk_password = "k30916";
  std::string p2p_server = "127.0.0.1:8290";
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
