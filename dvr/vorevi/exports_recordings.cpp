// Exports of the recording calendar, file search and download.
#include <cstring>

#include "XJ_VorEvi.h"
#include "vorevi/export_guard.h"
#include "vorevi/recording_search.h"

using vorevi::DeviceBase;
using vorevi::WithDevice;

namespace {

// Highest accepted type, inclusive: 0 to 3 pass, 4 is refused.
constexpr int kMaxDownloadType = 3;

}  // namespace

extern "C" {

QZ_DVR_NET_API int QZ_DVR_NET_SearchAVFileList(QZ_DVR_NET_HANDLE device, int channel,
                                               const struct tm* start, const struct tm* end, int,
                                               int, int file_type,
                                               QZ_DVR_NET_FILE_LIST_S* list) {
  // The null tests must come first, since ValidSearchTime is given the dereferenced times. Each
  // time is checked by itself; whether start lies before end is not compared here.
  if (start == nullptr || end == nullptr || list == nullptr || !vorevi::ValidSearchTime(*start) ||
      !vorevi::ValidSearchTime(*end))
    return QZ_DVR_NET_E_ARGUMENT;
  return WithDevice(device, [&](DeviceBase& d) {
    return d.SearchAVFileList(channel, *start, *end, file_type, list);
  });
}

QZ_DVR_NET_API int QZ_DVR_NET_FreeFileList(QZ_DVR_NET_FILE_LIST_S* list) {
  // A null list is accepted, and a second call on the same list only stores the same zero and null
  // again, so callers may clean up without tracking whether they already did.
  if (list != nullptr) {
    list->count = 0;
    list->files = nullptr;
  }
  return QZ_DVR_NET_OK;
}

QZ_DVR_NET_API int QZ_DVR_NET_GetVideoFileCalendar(QZ_DVR_NET_HANDLE device,
                                                   QZ_DVR_NET_DATE_S date, int,
                                                   unsigned* day_mask) {
  // The first date byte may be 0 to 99 and the second, the month, 1 to 12; the other date bytes
  // are handed on without a test. day_mask is required because it is the only way the result gets
  // back.
  if (date.bytes[0] >= 100 || date.bytes[1] < 1 || date.bytes[1] > 12 || day_mask == nullptr)
    return QZ_DVR_NET_E_ARGUMENT;
  return WithDevice(device,
                    [&](DeviceBase& d) { return d.GetVideoFileCalendar(date, day_mask); });
}

QZ_DVR_NET_API int QZ_DVR_NET_SetFileDataCallBackVMS(QZ_DVR_NET_HANDLE device, void* user,
                                                     QZ_DVR_NET_FILEDATA_CALLBACK callback) {
  // A null callback is passed on like any other value.
  return WithDevice(device,
                    [&](DeviceBase& d) { return d.SetFileDataCallBackVMS(user, callback); });
}

QZ_DVR_NET_API int QZ_DVR_NET_VodDownloadClipVMS(QZ_DVR_NET_HANDLE device, const char* name,
                                                 int type, int word_a, int word_b,
                                                 int word_c) {
  // word_a and word_c must not be negative, while word_b may be and is passed on as it is. The
  // null test on the name guards the read of its first character. The length of the name is not
  // limited here; FileDownload::Start compares it with kMaxName.
  if (name == nullptr || name[0] == '\0' || type < 0 || type > kMaxDownloadType || word_a < 0 ||
      word_c < 0)
    return QZ_DVR_NET_E_ARGUMENT;
  return WithDevice(device, [&](DeviceBase& d) {
    return d.VodDownloadClipVMS(name, type, word_a, word_b, word_c);
  });
}

QZ_DVR_NET_API int QZ_DVR_NET_StopDownLoadVideoFile(QZ_DVR_NET_HANDLE device) {
  return WithDevice(device, [&](DeviceBase& d) { return d.StopDownLoadVideoFile(); });
}

QZ_DVR_NET_API int QZ_DVR_NET_GetDownloadEnd(QZ_DVR_NET_HANDLE device, int* how, int* wait_seconds) {
  // Both outputs are required: FileDownload::EndCause writes through the two pointers without
  // testing them.
  if (how == nullptr || wait_seconds == nullptr) return QZ_DVR_NET_E_ARGUMENT;
  return WithDevice(device, [&](DeviceBase& d) { return d.GetDownloadEnd(how, wait_seconds); });
}

}  // extern "C"
