#include "vorevi/net_settings.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <string_view>

#include "ini/ini_file.h"

namespace vorevi {
namespace {

constexpr const char* kSection = "Network";

// The settings file: $XDG_CONFIG_HOME/palomer/XJ_VorEvi.ini, or
// ~/.config/palomer/XJ_VorEvi.ini.
std::string SettingsPath() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
    return std::string(xdg) + "/palomer/XJ_VorEvi.ini";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::string(home) + "/.config/palomer/XJ_VorEvi.ini";
  return {};
}

// A whole decimal number in [lo, hi], or `def`.
int ParseInt(const char* text, int lo, int hi, int def) {
  if (text == nullptr || *text == '\0') return def;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < lo || v > hi) return def;
  return static_cast<int>(v);
}

// A non-empty run of decimal digits whose value is 0 to 255 (leading zeros
// allowed, as in 010.001.002.003).
bool IsDecimalOctet(std::string_view part, unsigned* value) {
  if (part.empty()) return false;
  unsigned v = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > 255) return false;
  }
  *value = v;
  return true;
}

bool IsDottedIpv4(const std::string& text) {
  in_addr addr{};
  return ::inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

}  // namespace

NetSettings::NetSettings() {
  const std::string path = SettingsPath();
  if (!path.empty()) LoadFile(path);
}

NetSettings& NetSettings::Instance() {
  // Never destroyed: the devices' threads read it until the process ends.
  static NetSettings& settings = *new NetSettings;
  return settings;
}

void NetSettings::LoadFile(const std::string& path) {
  const auto ini = platform::ini::IniFile::Load(path);
  if (!ini.loaded()) return;
  if (auto v = ini.Get(kSection, "ConnectTimeoutMs"))
    file_timeout_ms_ = ParseInt(v->c_str(), 1, 600000, kDefaultConnectTimeoutMs);
  if (auto v = ini.Get(kSection, "OpenReplyWaitMs"))
    file_open_reply_wait_ms_ = ParseInt(v->c_str(), 1, 600000, kDefaultOpenReplyWaitMs);
  if (auto v = ini.Get(kSection, "DirectoryServers")) file_servers_ = *v;
  if (auto v = ini.Get(kSection, "DirectoryPort"))
    file_port_ = ParseInt(v->c_str(), 1, 65535, kDefaultDirectoryPort);
  if (auto v = ini.Get(kSection, "SearchAddress"); v && IsDottedIpv4(*v))
    file_search_address_ = *v;
  if (auto v = ini.Get(kSection, "SearchPort"))
    file_search_port_ = ParseInt(v->c_str(), 1, 65535, kDefaultSearchPort);
  if (auto v = ini.Get(kSection, "AlarmPort"))
    file_alarm_port_ = ParseInt(v->c_str(), 1, 65535, kDefaultAlarmPort);
  if (auto v = ini.Get(kSection, "AlarmSenderCheck"))
    file_alarm_sender_check_ = ParseInt(v->c_str(), 0, 1, 1);
}

int NetSettings::ConnectTimeoutMs() const {
  return ParseInt(std::getenv("XJ_VOREVI_CONNECT_TIMEOUT_MS"), 1, 600000, file_timeout_ms_);
}

int NetSettings::OpenReplyWaitMs() const {
  return ParseInt(std::getenv("XJ_VOREVI_OPEN_REPLY_WAIT_MS"), 1, 600000, file_open_reply_wait_ms_);
}

std::vector<DirectoryServer> NetSettings::DirectoryServers() const {
  const int port = ParseInt(std::getenv("XJ_VOREVI_DIRECTORY_PORT"), 1, 65535, file_port_);
  const char* env = std::getenv("XJ_VOREVI_DIRECTORY_SERVERS");
  return ParseServerList(env != nullptr ? std::string(env) : file_servers_,
                         static_cast<std::uint16_t>(port));
}

std::string NetSettings::SearchAddress() const {
  const char* env = std::getenv("XJ_VOREVI_SEARCH_ADDRESS");
  return env != nullptr && IsDottedIpv4(env) ? std::string(env) : file_search_address_;
}

std::uint16_t NetSettings::SearchPort() const {
  return static_cast<std::uint16_t>(
      ParseInt(std::getenv("XJ_VOREVI_SEARCH_PORT"), 1, 65535, file_search_port_));
}

std::uint16_t NetSettings::AlarmPort() const {
  return static_cast<std::uint16_t>(
      ParseInt(std::getenv("XJ_VOREVI_ALARM_PORT"), 1, 65535, file_alarm_port_));
}

bool NetSettings::AlarmSenderCheck() const {
  return ParseInt(std::getenv("XJ_VOREVI_ALARM_SENDER_CHECK"), 0, 1, file_alarm_sender_check_) != 0;
}

std::vector<DirectoryServer> NetSettings::ParseServerList(const std::string& list,
                                                          std::uint16_t port) {
  std::vector<DirectoryServer> servers;
  std::size_t pos = 0;
  while (pos <= list.size()) {
    std::size_t comma = list.find(',', pos);
    if (comma == std::string::npos) comma = list.size();
    std::string item = list.substr(pos, comma - pos);
    const auto first = item.find_first_not_of(" \t");
    const auto last = item.find_last_not_of(" \t");
    item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
    if (!item.empty()) {
      DirectoryServer s{item, port};
      const auto colon = item.rfind(':');
      if (colon != std::string::npos) {
        const int p = ParseInt(item.substr(colon + 1).c_str(), 1, 65535, -1);
        if (p > 0) s = {item.substr(0, colon), static_cast<std::uint16_t>(p)};
      }
      if (!s.host.empty()) servers.push_back(s);
    }
    pos = comma + 1;
  }
  return servers;
}

AddressKind NetSettings::ClassifyAddress(std::string& text) {
  if (const auto slashes = text.find("//"); slashes != std::string::npos)
    text = text.substr(slashes + 2);
  if (text.size() < 5 || text.size() > 64) return AddressKind::kInvalidLength;

  std::vector<std::string_view> parts;
  const std::string_view view(text);
  std::size_t pos = 0;
  while (parts.size() < 32) {
    const auto dot = view.find('.', pos);
    parts.push_back(view.substr(pos, dot == std::string_view::npos ? std::string_view::npos
                                                                   : dot - pos));
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  if (parts.size() == 4) {
    unsigned v[4];
    bool dotted = true;
    for (int i = 0; i < 4 && dotted; ++i) dotted = IsDecimalOctet(parts[i], &v[i]);
    if (dotted) {
      text = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) +
             "." + std::to_string(v[3]);
      const int zeros = (v[0] == 0) + (v[1] == 0) + (v[2] == 0) + (v[3] == 0);
      return zeros > 2 ? AddressKind::kTooManyZeros : AddressKind::kDotted;
    }
  }
  return AddressKind::kHostName;
}

}  // namespace vorevi
