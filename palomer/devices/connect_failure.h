// Why a device could not be connected, from the status a device open or a
// camera login returned, and the text that tells the operator.
#pragma once

#include <functional>
#include <string>

namespace palomer::devices {

// In rising order of how much they tell: of two attempts at one device the
// higher reason is the one shown.
enum class ConnectFailure {
  kNone = 0,
  kOther,            // nothing more telling is known
  kRefused,          // the connection was refused or timed out
  kNoSuchHost,       // the address is neither an address nor a known host name
  kNoNameServer,     // the name server gave no answer about the host name
  kNoAnswer,         // the device took the connection but sent nothing in time
  kNotSupported,     // something answered, but not as a device of ours
  kTooManyChannels,  // a camera reported more channels than a session serves
  kWrongLogin,       // the device refused the user name or password
  kNoDescriptors,    // this computer could make no connection: the program's descriptors ran out
};

// A reason with the figure its text names.
struct ConnectOutcome {
  ConnectFailure failure = ConnectFailure::kNone;
  // kNoAnswer: how long the connection waited for the device, seconds.
  int waited_seconds = 0;
  // kTooManyChannels: the channel count the camera reported.
  int channels = 0;
};

// The reason of a DVR open's error word (the login result or a status).
ConnectFailure DvrOpenFailure(int error_word);
// The reason of a camera login's status (a negative library code).
ConnectFailure CameraLoginFailure(int status);
// `failure`, the reason of an open, login or name lookup that just failed,
// leaving `error` (its errno): a connection or a lookup that could not be
// made is kNoDescriptors when the descriptors ran out.
ConnectFailure WithDescriptorShortage(ConnectFailure failure, int error);
// The more telling of two reasons (of two outcomes: with its figures).
ConnectFailure MoreTelling(ConnectFailure a, ConnectFailure b);
ConnectOutcome MoreTelling(const ConnectOutcome& a, const ConnectOutcome& b);
// The language key of a reason's text ("IDS_CONNECT_DEV_FAIL" for kOther).
const char* ConnectFailureKey(ConnectFailure failure);
// The text of an outcome: the language text of its key (`lang` gives the
// text of a key) with its figure filled in (for kNoDescriptors: the
// system's words with the limit, "Too many open files; limit 48").
std::string ConnectFailureText(const ConnectOutcome& outcome, const std::function<std::string(const char* key)>& lang);

}  // namespace palomer::devices
