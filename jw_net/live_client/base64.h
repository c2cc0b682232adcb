// Base64 (RFC 4648, standard alphabet with '=' padding) and the Basic
// credential of RTSP and the HTTP tunnel (RFC 7617).
#pragma once

#include <string>
#include <string_view>

namespace jwnet::live {

std::string Base64Encode(std::string_view bytes);

// "Basic " followed by the Base64 of "user:password".
std::string BasicCredential(std::string_view user, std::string_view password);

}  // namespace jwnet::live
