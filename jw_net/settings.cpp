/*
 * Keeps the process-wide settings behind a mutex and fills them from an ini file. Readers get a
 * copy, so a later load does not change what they already hold.
 */
#include "settings.h"

#include <cstdlib>
#include <mutex>

#include "ini/ini_file.h"

namespace jwnet {
namespace {

std::mutex g_mutex;
// Never destroyed: the sessions' threads read it until the process ends.
Settings& g_settings = *new Settings;

}  // namespace

Settings CurrentSettings() {
  std::lock_guard lock(g_mutex);
  return g_settings;
}

void ApplySettings(const Settings& settings) {
  std::lock_guard lock(g_mutex);
  g_settings = settings;
}

std::string SettingsFilePath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string dir;
  // An empty XDG_CONFIG_HOME counts as unset; without HOME the path starts at the current
  // directory.
  if (xdg != nullptr && xdg[0] != '\0') {
    dir = xdg;
  } else {
    const char* home = std::getenv("HOME");
    dir = std::string(home != nullptr ? home : ".") + "/.config";
  }
  return dir + "/palomer/jwnet.ini";
}

void LoadSettingsFromConfig() {
  // Starts from the defaults, so a key missing from the file falls back to its default, not to the
  // value loaded before.
  Settings s;
  const auto file = platform::ini::IniFile::Load(SettingsFilePath());
  if (auto v = file.Get("JWNet", "DefaultPassword")) s.default_password = *v;
  if (auto v = file.Get("JWNet", "TalkUser")) s.talk_user = *v;
  if (auto v = file.Get("JWNet", "TalkPassword")) s.talk_password = *v;
  if (auto v = file.Get("JWNet", "P2PServer")) s.p2p_server = *v;
  if (auto v = file.Get("JWNet", "CommandReplyWaitMs")) {
    char* end = nullptr;
    const long ms = std::strtol(v->c_str(), &end, 10);
    // The whole text must be a number from 1 to 600000; "500ms" or "0" keeps the default.
    if (end != v->c_str() && *end == '\0' && ms >= 1 && ms <= 600000) s.command_reply_wait_ms = static_cast<int>(ms);
  }
  ApplySettings(s);
}

}  // namespace jwnet
