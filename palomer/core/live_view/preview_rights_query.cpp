#include "core/live_view/preview_rights_query.h"

#include <cerrno>

#include "XJ_VorEvi.h"
#include "base_services/open_file_limit.h"

namespace palomer {

RightsQueryEnd RightsQueryEndOf(int status, int error) {
  switch (status) {
    case 0:
      return RightsQueryEnd::kAnswered;
    case QZ_ZOPT_E_CONNECT:
      return DescriptorShortageOf(error) != 0 ? RightsQueryEnd::kNoDescriptors : RightsQueryEnd::kNoConnection;
    case QZ_ZOPT_E_NOT_OPEN:
    case QZ_DVR_NET_E_ARGUMENT:  // no session's handle
      return RightsQueryEnd::kNoConnection;
    case QZ_ZOPT_E_RECEIVE_TIMEOUT:
      return RightsQueryEnd::kNoAnswer;
    case QZ_ZOPT_E_RECEIVE:
      return RightsQueryEnd::kCut;
    default:
      break;
  }
  // The device's own status or return code is a number it sent; the
  // library's failures (an answer it could not read, a call the device
  // does not know) have the high bit.
  return status > 0 ? RightsQueryEnd::kDenied : RightsQueryEnd::kUnusable;
}

std::string RightsQueryFailureReason(RightsQueryEnd end, const std::function<std::string(const char* key)>& text) {
  const char* key = nullptr;
  switch (end) {
    case RightsQueryEnd::kAnswered:
    case RightsQueryEnd::kDenied:
      return std::string();
    case RightsQueryEnd::kNoDescriptors:
      return ErrorReason(EMFILE);
    case RightsQueryEnd::kNoConnection: key = "IDS_LIVE_NO_CONNECTION"; break;
    case RightsQueryEnd::kNoAnswer: key = "IDS_LIVE_NO_ANSWER"; break;
    case RightsQueryEnd::kCut: key = "IDS_LIVE_CONNECTION_CUT"; break;
    case RightsQueryEnd::kUnusable: key = "IDS_LIVE_ANSWER_UNUSABLE"; break;
  }
  return text ? text(key) : std::string();
}

}  // namespace palomer
