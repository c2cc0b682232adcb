/*
 * Turns the status words of the DVR and camera libraries into one ranked set of reasons, and a
 * reason into the operator's text. A status passes first through DvrOpenFailure or
 * CameraLoginFailure, then through WithDescriptorShortage with the errno of the same attempt.
 * MoreTelling picks between two attempts, and ConnectFailureText words the result.
 */
#include "devices/connect_failure.h"

#include <cerrno>

#include "XJ_VorEvi.h"
#include "base_services/lang_texts.h"
#include "base_services/open_file_limit.h"
#include "jw_net.h"

namespace palomer::devices {

// The listed codes are matched before the sign is tested, so a success code is not taken for a
// refusal. Of the unlisted words, zero and above become kWrongLogin and negative ones kOther.
ConnectFailure DvrOpenFailure(int error_word) {
  switch (error_word) {
    case QZ_DVR_NET_LOGIN_OK_9:
    case QZ_DVR_NET_LOGIN_OK_10:
    case QZ_DVR_NET_LOGIN_OK_11:
      return ConnectFailure::kNone;
    case QZ_DVR_NET_E_ADDRESS:
    case QZ_DVR_NET_E_RESOLVE:
      return ConnectFailure::kNoSuchHost;
    case QZ_DVR_NET_E_NAME_SERVER:
      return ConnectFailure::kNoNameServer;
    case QZ_DVR_NET_E_PROBE_NO_CONNECTION:
    case QZ_DVR_NET_E_PROBE_CONNECT:
    case QZ_DVR_NET_E_CONNECT:
      return ConnectFailure::kRefused;
    case QZ_DVR_NET_E_NO_REPLY:
      return ConnectFailure::kNoAnswer;
    case QZ_DVR_NET_E_UNKNOWN_TYPE:
    case QZ_DVR_NET_E_RECEIVE:
      return ConnectFailure::kNotSupported;
    default:
      break;
  }
  // A login result the device gave that does not admit the user.
  if (error_word >= 0) return ConnectFailure::kWrongLogin;
  return ConnectFailure::kOther;
}

ConnectFailure CameraLoginFailure(int status) {
  switch (status) {
    case 0:
      return ConnectFailure::kNone;
    case JW_NET_ERR_UNAUTHORIZED:
      return ConnectFailure::kWrongLogin;
    case JW_NET_ERR_CONNECT:
      return ConnectFailure::kRefused;
    case JW_NET_ERR_NO_REPLY:
      return ConnectFailure::kNoAnswer;
    case JW_NET_ERR_COMMAND:
    case JW_NET_ERR_STATUS_LINE:
      return ConnectFailure::kNotSupported;
    default:
      return ConnectFailure::kOther;
  }
}

// Reasons that show a device or server was reached, such as kWrongLogin, pass through unchanged
// whatever `error` holds, so a stale errno cannot replace them.
ConnectFailure WithDescriptorShortage(ConnectFailure failure, int error) {
  // Only a connection or a name lookup that was never made can have failed
  // for want of a descriptor.
  if (failure != ConnectFailure::kRefused && failure != ConnectFailure::kNoNameServer &&
      failure != ConnectFailure::kOther)
    return failure;
  return DescriptorShortageOf(error) != 0 ? ConnectFailure::kNoDescriptors : failure;
}

ConnectFailure MoreTelling(ConnectFailure a, ConnectFailure b) { return a > b ? a : b; }

// On a tie `a` wins with its own figures: two kNoAnswer outcomes of 3 and 5 seconds give the 3
// when it is passed first.
ConnectOutcome MoreTelling(const ConnectOutcome& a, const ConnectOutcome& b) {
  return a.failure >= b.failure ? a : b;
}

const char* ConnectFailureKey(ConnectFailure failure) {
  switch (failure) {
    case ConnectFailure::kRefused: return "IDS_CONNECT_REFUSED";
    case ConnectFailure::kNoSuchHost: return "IDS_CONNECT_NO_HOST";
    case ConnectFailure::kNoNameServer: return "IDS_CONNECT_NO_NAME_SERVER";
    case ConnectFailure::kNoAnswer: return "IDS_CONNECT_NO_ANSWER";
    case ConnectFailure::kNotSupported: return "IDS_CONNECT_NOT_SUPPORTED";
    case ConnectFailure::kTooManyChannels: return "IDS_CONNECT_TOO_MANY_CHANNELS";
    case ConnectFailure::kWrongLogin: return "IDS_CONNECT_WRONG_LOGIN";
    case ConnectFailure::kNoDescriptors: return "IDS_CONNECT_NO_DESCRIPTORS";
    case ConnectFailure::kNone:
    case ConnectFailure::kOther: break;
  }
  return "IDS_CONNECT_DEV_FAIL";
}

// An empty `lang` gives an empty text. Three reasons have a figure or words to fill in; the others
// return the language text as it is.
std::string ConnectFailureText(const ConnectOutcome& outcome, const std::function<std::string(const char* key)>& lang) {
  if (!lang) return std::string();
  const std::string text = lang(ConnectFailureKey(outcome.failure));
  switch (outcome.failure) {
    case ConnectFailure::kNoAnswer: return FillFormat(text, {static_cast<long long>(outcome.waited_seconds)});
    case ConnectFailure::kTooManyChannels: return FillFormat(text, {static_cast<long long>(outcome.channels)});
    // The outcome carries no errno, so the system's words are taken from EMFILE.
    case ConnectFailure::kNoDescriptors: return FillFormat(text, {ErrorReason(EMFILE)});
    default: return text;
  }
}

}  // namespace palomer::devices
