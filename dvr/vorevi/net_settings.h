// The library settings: the connect time-out, the reply wait of device
// open, the directory servers, where the LAN search sends its probe and the
// UDP alarm listener's port and sender check, read from the settings file
// when the library is loaded; an environment variable of the same meaning
// overrides the file each time the value is used. Also the address
// classifier of device open and directory lookup.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorevi {

enum class AddressKind {
  kInvalidLength = 0,  // shorter than 5 or longer than 64 characters
  kTooManyZeros = 1,   // dotted address with more than two zero octets
  kDotted = 3,         // dotted IPv4 address (text rewritten to plain decimal)
  kHostName = 4,
};

struct DirectoryServer {
  std::string host;
  std::uint16_t port = 0;
};

class NetSettings {
 public:
  static constexpr int kDefaultConnectTimeoutMs = 10000;
  static constexpr int kDefaultOpenReplyWaitMs = 5000;
  static constexpr std::uint16_t kDefaultDirectoryPort = 8888;
  static constexpr const char* kDefaultSearchAddress = "255.255.255.255";
  static constexpr std::uint16_t kDefaultSearchPort = 5555;
  static constexpr std::uint16_t kDefaultAlarmPort = 9627;

  // The one instance, made when the library is loaded.
  static NetSettings& Instance();

  int ConnectTimeoutMs() const;
  // How long each read of device open (the type answer, the administrator
  // check's reply) waits for the device.
  int OpenReplyWaitMs() const;
  std::vector<DirectoryServer> DirectoryServers() const;
  // Destination of the LAN search probe (dotted IPv4 text) and its port.
  std::string SearchAddress() const;
  std::uint16_t SearchPort() const;
  // The UDP alarm listener's port, and whether it takes datagrams only from
  // the addresses of open devices (the default).
  std::uint16_t AlarmPort() const;
  bool AlarmSenderCheck() const;

  // Classifies `text` and rewrites it: the part after the first "//" is kept
  // and dotted addresses become plain decimal (010.001.002.003 -> 10.1.2.3).
  static AddressKind ClassifyAddress(std::string& text);

  // Parses "host[:port],host[:port]"; a server without port gets `port`.
  static std::vector<DirectoryServer> ParseServerList(const std::string& list,
                                                      std::uint16_t port);

  // Values from the settings file, for tests that load one explicitly.
  void LoadFile(const std::string& path);

 private:
  NetSettings();
  int file_timeout_ms_ = kDefaultConnectTimeoutMs;
  int file_open_reply_wait_ms_ = kDefaultOpenReplyWaitMs;
  std::string file_servers_;
  int file_port_ = kDefaultDirectoryPort;
  std::string file_search_address_ = kDefaultSearchAddress;
  int file_search_port_ = kDefaultSearchPort;
  int file_alarm_port_ = kDefaultAlarmPort;
  int file_alarm_sender_check_ = 1;
};

}  // namespace vorevi
