// Exports of the LAN search.
#include "XJ_VorEvi.h"
#include "vorevi/lan_search.h"

extern "C" {

// Sets nothing up: the callback and start exports each fetch the search object through
// SearchObject().
QZ_DVR_NET_API int QZ_DVR_NET_CreateSearchDevRes(void) { return QZ_DVR_NET_OK; }

QZ_DVR_NET_API void QZ_DVR_NET_SetSearchDevCallback(QZ_DVR_NET_SEARCHDEV_CALLBACK callback,
                                                    void* user) {
  try {
    vorevi::SearchObject()->SetCallback(callback, user);
  } catch (...) {
  }
}

QZ_DVR_NET_API int QZ_DVR_NET_SearchDVR(void) {
  try {
    return vorevi::SearchObject()->Start();
  } catch (...) {
    // An exception is reported with the search's own failure code, not with one of the codes
    // Guarded would return.
    return vorevi::LanSearch::kFailed;
  }
}

QZ_DVR_NET_API void QZ_DVR_NET_DestroySearchDevRes(void) {
  try {
    vorevi::DestroySearch();
  } catch (...) {
  }
}

}  // extern "C"
