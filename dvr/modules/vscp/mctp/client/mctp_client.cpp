#include "modules/vscp/mctp/client/mctp_client.h"

#include <string.h>

namespace mctp {
namespace {

void ClearString(std::string& s) {
  if (!s.empty()) ::explicit_bzero(s.data(), s.size());
  s.clear();
}

}  // namespace

MctpClientConfig::~MctpClientConfig() { Wipe(); }

void MctpClientConfig::Wipe() {
  ClearString(user);
  ClearString(password);
}

std::int32_t MctpClient::Open(const MctpClientConfig* config) {
  if (open_) return kErrAlreadyOpen;
  if (config == nullptr || config->mode > 2 || config->options[0] >= 2 ||
      config->options[1] >= 4 || config->options[2] >= 2 ||
      config->user.size() > MctpClientConfig::kMaxCredential ||
      config->password.size() > MctpClientConfig::kMaxCredential)
    return kErrBadArgument;
  config_ = *config;
  open_ = true;
  return kOk;
}

std::int32_t MctpClient::Close() {
  config_.Wipe();
  config_ = MctpClientConfig{};
  open_ = false;
  return kOk;
}

}  // namespace mctp
