#include "devices/connect_failure.h"

#include "XJ_VorEvi.h"
#include "jw_net.h"

namespace palomer::devices {

ConnectFailure DvrOpenFailure(int error_word) {
  switch (error_word) {
    case QZ_DVR_NET_LOGIN_OK_9:
    case QZ_DVR_NET_LOGIN_OK_10:
    case QZ_DVR_NET_LOGIN_OK_11:
      return ConnectFailure::kNone;
    case QZ_DVR_NET_E_ADDRESS:
    case QZ_DVR_NET_E_RESOLVE:
      return ConnectFailure::kNoSuchHost;
    case QZ_DVR_NET_E_PROBE_NO_CONNECTION:
    case QZ_DVR_NET_E_PROBE_CONNECT:
    case QZ_DVR_NET_E_CONNECT:
      return ConnectFailure::kRefused;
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
    case JW_NET_ERR_COMMAND:
    case JW_NET_ERR_STATUS_LINE:
      return ConnectFailure::kNotSupported;
    default:
      return ConnectFailure::kOther;
  }
}

ConnectFailure MoreTelling(ConnectFailure a, ConnectFailure b) { return a > b ? a : b; }

const char* ConnectFailureKey(ConnectFailure failure) {
  switch (failure) {
    case ConnectFailure::kRefused: return "IDS_CONNECT_REFUSED";
    case ConnectFailure::kNoSuchHost: return "IDS_CONNECT_NO_HOST";
    case ConnectFailure::kNotSupported: return "IDS_CONNECT_NOT_SUPPORTED";
    case ConnectFailure::kWrongLogin: return "IDS_CONNECT_WRONG_LOGIN";
    case ConnectFailure::kNone:
    case ConnectFailure::kOther: break;
  }
  return "IDS_CONNECT_DEV_FAIL";
}

}  // namespace palomer::devices
