// Which user name and password the simulated DVR accepts: the configured
// pair, or, for a device that takes passwords only scrambled, the user with
// the scrambled form of the configured password (each byte XOR (key byte +
// offset), the key repeated along the text, bytes that come out zero left
// out).
#pragma once

#include <string>

#include "dvr_sim.h"

namespace dvrsim {

std::string ScrambledPassword(const std::string& password, const std::string& key, std::uint8_t offset);
bool CredentialsAccepted(const DvrSimConfig& config, const std::string& user, const std::string& password);

}  // namespace dvrsim
