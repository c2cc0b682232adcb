// Library-wide exports: version texts and socket start-up.
#include <atomic>

#include "XJ_VorEvi.h"

namespace {

constexpr char kVersionText[] = "1.1.1.3";
// POSIX sockets need no start-up; the flag keeps the calls' contract.
std::atomic<bool> g_sockets_started{false};

}  // namespace

extern "C" {

QZ_DVR_NET_API const char* QZ_DVR_NET_GetSDKVersion(void) { return kVersionText; }

QZ_DVR_NET_API const char* QZ_DVR_NET_GetZOPTVersion(void) { return QZ_DVR_NET_GetSDKVersion(); }

QZ_DVR_NET_API int QZ_DVR_NET_Init(void) {
  g_sockets_started.store(true);
  return QZ_DVR_NET_OK;
}

QZ_DVR_NET_API int QZ_DVR_NET_Cleanup(void) {
  g_sockets_started.store(false);
  return QZ_DVR_NET_OK;
}

}  // extern "C"

// The records that cross the interface keep their sizes.
static_assert(sizeof(QZ_DVR_NET_TIME_S) == 24);
static_assert(sizeof(QZ_DVR_NET_FILE_INFO_S) == 148);
static_assert(sizeof(QZ_DVR_NET_SEARCH_DEV_S) == 36);
static_assert(sizeof(QZ_DVR_NET_ALARM_INFO_S) == 88);
static_assert(sizeof(QZ_DVR_NET_LOGIN_INFO_S) == 16);
static_assert(sizeof(QZ_DVR_NET_DATE_S) == 8);
static_assert(sizeof(QZ_DVR_NET_DVR_ADDR_S) == 72);
