// Why a device could not be connected, from the status a device open or a
// camera login returned, and the language key that tells the operator.
#pragma once

namespace palomer::devices {

// In rising order of how much they tell: of two attempts at one device the
// higher reason is the one shown.
enum class ConnectFailure {
  kNone = 0,
  kOther,         // nothing more telling is known
  kRefused,       // the connection was refused or timed out
  kNoSuchHost,    // the address is neither an address nor a known host name
  kNotSupported,  // something answered, but not as a device of ours
  kWrongLogin,    // the device refused the user name or password
};

// The reason of a DVR open's error word (the login result or a status).
ConnectFailure DvrOpenFailure(int error_word);
// The reason of a camera login's status (a negative library code).
ConnectFailure CameraLoginFailure(int status);
// The more telling of two reasons.
ConnectFailure MoreTelling(ConnectFailure a, ConnectFailure b);
// The language key of a reason's text ("IDS_CONNECT_DEV_FAIL" for kOther).
const char* ConnectFailureKey(ConnectFailure failure);

}  // namespace palomer::devices
