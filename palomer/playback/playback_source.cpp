/*
 * Adapts the two device libraries to the one PlaybackSource interface. Each source borrows a
 * DeviceSession, uses its login handle for every request and keeps the playback date in it, so
 * sources of the same session share that date. Data come back through the free callback functions,
 * which recover the target from the user pointer and translate each library's end marker into the
 * same call: a null block of length -1 for a playback, OnFileEnd for a download. A target must
 * therefore live until its playback or download has been stopped. An earlier download has to be
 * stopped before the next one starts.
 */
#include "playback/playback_source.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "XJ_VorEvi.h"
#include "devices/device_session.h"
#include "jw_net.h"

namespace palomer::playback {
namespace {

// The device network library's data callbacks: kind 255 (no bytes) ends a
// playback; a download block of length -1 ends a download.
void DvrPlaybackData(QZ_DVR_NET_PLAYBACK_HANDLE, int kind, const char* bytes, int length, void* user) {
  // The cast must name the type the pointer had when StartPlayback registered it; a pointer to a
  // derived class passed as void* might not convert back correctly.
  auto* target = static_cast<PlaybackDataTarget*>(user);
  if (!target) return;
  if (kind == 0xFF) {
    target->OnPlaybackData(nullptr, -1);
    return;
  }
  // Empty blocks and negative lengths of other kinds are dropped, so the target sees -1 only as
  // the end.
  if (length > 0 && bytes) target->OnPlaybackData(bytes, length);
}

// A running download of the device network library: its device, which
// says at the end block what ended it, and where its blocks go.
struct DvrDownload {
  QZ_DVR_NET_HANDLE device = nullptr;
  // Null until the first StartDownload; DvrFileData ignores blocks while it is.
  DownloadDataTarget* target = nullptr;
};

DownloadEnd DvrDownloadEnd(QZ_DVR_NET_HANDLE device) {
  int how = 0, wait_seconds = 0;
  // A device that is being closed is no longer known to the library.
  if (QZ_DVR_NET_GetDownloadEnd(device, &how, &wait_seconds) != 0) return {DownloadEnd::Cause::kStopped, 0};
  // Only silence carries the wait: a silent end after 30 seconds becomes {kSilence, 30}. A code
  // not listed here counts as ended by the device.
  switch (how) {
    case QZ_DVR_NET_DOWNLOAD_SILENT:
      return {DownloadEnd::Cause::kSilence, wait_seconds};
    case QZ_DVR_NET_DOWNLOAD_STOPPED:
      return {DownloadEnd::Cause::kStopped, 0};
    default:
      return {DownloadEnd::Cause::kDevice, 0};
  }
}

void DvrFileData(void* user, const QZ_DVR_NET_FILE_DATA_S* block) {
  auto* download = static_cast<DvrDownload*>(user);
  if (!download || !download->target || !block) return;
  // The end is asked for here, inside the callback, because the block itself does not say what
  // caused it.
  if (block->length < 0) {
    download->target->OnFileEnd(DvrDownloadEnd(download->device));
    return;
  }
  // The tag is the size the device answered the request with (32 bits).
  download->target->OnFileData(block->length, static_cast<std::uint32_t>(block->tag), block->bytes);
}

// This library marks the end by a negative length, not by a kind. It is passed on as the same null
// and -1 that DvrPlaybackData sends, so a target needs no knowledge of the library behind it.
int CameraPlaybackData(JW_NET_PLAYBACK, int, const char* data, int length, void* user) {
  auto* target = static_cast<PlaybackDataTarget*>(user);
  if (!target) return 0;
  if (length < 0)
    target->OnPlaybackData(nullptr, -1);
  else if (length > 0 && data)
    target->OnPlaybackData(data, length);
  return 0;
}

int CameraFileData(void* user, const JW_NET_FILE_DATA_S* block) {
  auto* target = static_cast<DownloadDataTarget*>(user);
  if (!target || !block) return 0;
  if (block->length < 0) {
    // The camera library does not say why it ended.
    target->OnFileEnd(DownloadEnd{});
    return 0;
  }
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 0 give 4294967296 bytes.
  const std::uint64_t total = static_cast<std::uint64_t>(block->total_high) << 32 | block->total_low;
  target->OnFileData(block->length, total, block->data);
  return 0;
}

// A library status as the operator may quote it: "0x80010003".
std::string StatusText(int status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

// Clock bytes are copied from the device's record unchecked, so this is where a bad time is
// stopped before a request. The year range is narrower than IsValidDate's because CameraTime
// stores year - 2000 in one byte: 1999 would wrap to 255.
bool ValidSpan(const PlaybackRequest& r) {
  return IsValidDate(r.date) && r.date.year >= 2000 && r.date.year <= 2099 && r.row.start.Valid() &&
         r.row.end.Valid();
}

// Holds the DvrDownload record the library is given a pointer to, so the object must stay alive
// while a download's callback is registered.
class DvrSource final : public PlaybackSource {
 public:
  explicit DvrSource(DeviceSession& session) : s_(session) {}

  Kind kind() const override { return kDvr; }
  std::string Address() const override { return s_.Identity().address; }
  int ChannelCount() const override { return s_.GetChannelCount(); }
  std::uint32_t WriterCode() const override { return s_.StreamTypeCode(); }
  int MediaMode() const override { return 0; }
  // The index the window chose is used as it is; the row's mask plays no part, unlike in
  // CameraSource.
  int PlayChannel(const RecordingRow&, int channel_index) const override { return channel_index; }
  Date GetPlaybackDate() const override {
    return {s_.playback_date.year, s_.playback_date.month, s_.playback_date.day};
  }
  void SetPlaybackDate(const Date& d) override { s_.playback_date = {d.year, d.month, d.day}; }

  int Calendar(int year, int month, std::uint32_t* day_mask) override {
    QZ_DVR_NET_DATE_S date{};
    // The year goes out as an offset from 2000, so 2024 is sent as 24; the month stays 1 to 12.
    date.bytes[0] = static_cast<unsigned char>(year - 2000);
    date.bytes[1] = static_cast<unsigned char>(month);
    unsigned mask = 0;
    const int status = QZ_DVR_NET_GetVideoFileCalendar(s_.GetLoginHandle(), date, 0, &mask);
    *day_mask = status == 0 ? mask : 0;
    return status;
  }

  int Search(const Date& day, std::uint32_t channel_mask, int type_choice, std::vector<RecordingRow>* rows) override {
    // Cleared before the request, so a failed search leaves an empty list and not the rows of the
    // previous day.
    rows->clear();
    std::tm start{}, end{};
    // std::tm counts years from 1900 and months from 0: 5 March 2024 becomes 124, 2, 5. The span
    // runs from 00:00:00 to 23:59:59 of that day.
    start.tm_year = end.tm_year = day.year - 1900;
    start.tm_mon = end.tm_mon = day.month - 1;
    start.tm_mday = end.tm_mday = day.day;
    end.tm_hour = 23;
    end.tm_min = 59;
    end.tm_sec = 59;
    QZ_DVR_NET_FILE_LIST_S list{};
    const int status = QZ_DVR_NET_SearchAVFileList(s_.GetLoginHandle(), static_cast<int>(channel_mask), &start,
                                                   &end, 0, 0, static_cast<int>(DvrSearchType(type_choice)), &list);
    if (status != 0) return status;
    // The null test stands in the loop condition, so a count that comes without an array gives no
    // rows.
    for (int i = 0; i < list.count && list.files; ++i) rows->push_back(RowFromDvrRecord(list.files[i].bytes));
    return 0;
  }

  void* StartPlayback(const PlaybackRequest& r, PlaybackDataTarget* target) override {
    // Refused before the device is asked; the channel must be one of the 16 a mask can name.
    if (!ValidSpan(r) || r.channel < 0 || r.channel > 15) return nullptr;
    const QZ_DVR_NET_TIME_S start{r.date.year, r.date.month, r.date.day, r.row.start.hour, r.row.start.minute,
                                  r.row.start.second};
    const QZ_DVR_NET_TIME_S end{r.date.year, r.date.month, r.date.day, r.row.end.hour, r.row.end.minute,
                                r.row.end.second};
    QZ_DVR_NET_PLAYBACK_HANDLE h = QZ_DVR_NET_PlayBackByTime(s_.GetLoginHandle(), r.channel, &start, &end, 0);
    if (!h) return nullptr;
    // The callback needs the handle, so it can be set only once the session is open.
    QZ_DVR_NET_SetPlayBackDataCallBack(h, DvrPlaybackData, target);
    return h;
  }
  void StopPlayback(void* session) override {
    if (session) QZ_DVR_NET_StopPlayBack(session);
  }

  int StartDownload(const std::string& name, DownloadDataTarget* target) override {
    // The callback of an earlier download has been removed (StopDownload)
    // before this one starts, so nothing reads `download_` meanwhile.
    download_ = {s_.GetLoginHandle(), target};
    // Registered before the request, so that the first block already finds its target. The library
    // keeps the address of download_, not a copy of the target alone.
    QZ_DVR_NET_SetFileDataCallBackVMS(s_.GetLoginHandle(), &download_, DvrFileData);
    return QZ_DVR_NET_VodDownloadClipVMS(s_.GetLoginHandle(), name.c_str(), 0, 0, 0, 0);
  }
  StartFailure DownloadStartFailure(int status) const override {
    // Failures to reach the device share one text. The value stays empty where the text takes
    // none; the two last returns fill it with the status.
    switch (status) {
      case QZ_DVR_NET_E_CONNECT:
      case QZ_DVR_NET_E_SEND:
      case QZ_DVR_NET_E_ADDRESS:
      case QZ_DVR_NET_E_RESOLVE:
        return {"IDS_DOWN_UNREACHABLE", {}};
      case QZ_DVR_NET_E_RECEIVE:
        return {"IDS_DOWN_NOANSWER", {}};
      case QZ_DVR_NET_E_FORMAT_RUNNING:
        return {"IDS_MSGPARASEND", {}};
      case 0x20016:  // the device is sending another download
        return {"IDS_MSGDOWNLOADING", {}};
      default:
        break;
    }
    // A failure of the library has the high bit; anything else is the code
    // the device answered with.
    if (status < 0) return {"IDS_DOWN_NOTSTARTED_STATUS", StatusText(status)};
    return {"IDS_DOWN_DEVICEERROR", std::to_string(status)};
  }
  // The stop comes first because its end block must still reach the target; with the callback
  // removed earlier, OnFileEnd would not be called for this download.
  void StopDownload() override {
    if (QZ_DVR_NET_StopDownLoadVideoFile(s_.GetLoginHandle()) == 0)
      QZ_DVR_NET_SetFileDataCallBackVMS(s_.GetLoginHandle(), nullptr, nullptr);
  }

 private:
  DeviceSession& s_;
  DvrDownload download_;
};

// Narrows a date and a clock time to the library's byte fields, so the year must lie in 2000 to
// 2255. StartPlayback makes sure of this through ValidSpan; Search relies on its caller.
JW_NET_TIME_S CameraTime(const Date& d, const ClockTime& t) {
  JW_NET_TIME_S out{};
  out.year = static_cast<std::uint8_t>(d.year - 2000);
  out.month = static_cast<std::uint8_t>(d.month);
  out.day = static_cast<std::uint8_t>(d.day);
  out.hour = t.hour;
  out.minute = t.minute;
  out.second = t.second;
  return out;
}

// Needs no download record of its own: the end block gives no cause to look up, so the target
// itself is the user pointer.
class CameraSource final : public PlaybackSource {
 public:
  explicit CameraSource(DeviceSession& session) : s_(session) {}

  Kind kind() const override { return kCamera; }
  std::string Address() const override { return s_.Identity().address; }
  int ChannelCount() const override { return s_.GetChannelCount(); }
  std::uint32_t WriterCode() const override { return s_.StreamTypeCode(); }
  int MediaMode() const override { return 3; }
  // The camera's record names its channels by mask: the playing calls take
  // the index of its lowest bit.
  int PlayChannel(const RecordingRow& row, int) const override { return ChannelIndexOf(row); }
  Date GetPlaybackDate() const override {
    return {s_.playback_date.year, s_.playback_date.month, s_.playback_date.day};
  }
  void SetPlaybackDate(const Date& d) override { s_.playback_date = {d.year, d.month, d.day}; }

  int Calendar(int year, int month, std::uint32_t* day_mask) override {
    JW_NET_CALENDAR_REQ_S request{};
    request.year = static_cast<std::uint8_t>(year - 2000);
    request.month = static_cast<std::uint8_t>(month);
    std::uint32_t mask = 0;
    const int status = JW_NET_GetVideoFileCalendar(s_.GetLoginHandle(), request, &mask);
    *day_mask = status == 0 ? mask : 0;
    return status;
  }

  int Search(const Date& day, std::uint32_t channel_mask, int type_choice, std::vector<RecordingRow>* rows) override {
    rows->clear();
    JW_NET_TIME_SPAN_S span{};
    // The span takes the whole channel mask here, not an index, so one search can cover several
    // channels.
    span.channel = channel_mask;
    span.start = CameraTime(day, {0, 0, 0});
    span.end = CameraTime(day, {23, 59, 59});
    span.type = CameraSearchType(type_choice);
    JW_NET_FILE_LIST_S list{};
    const int status = JW_NET_SearchAVFileList(s_.GetLoginHandle(), span, &list);
    if (status != 0) return status;
    // RowFromCameraRecord reads the record by byte offsets up to 164, so the library's struct must
    // keep exactly that layout.
    for (int i = 0; i < list.count && list.records; ++i)
      rows->push_back(RowFromCameraRecord(reinterpret_cast<const unsigned char*>(&list.records[i])));
    return 0;
  }

  void* StartPlayback(const PlaybackRequest& r, PlaybackDataTarget* target) override {
    if (!ValidSpan(r)) return nullptr;
    JW_NET_TIME_SPAN_S span{};
    // The mask and type go back as the device listed them; r.channel is not used, which is why its
    // range is not checked here.
    span.channel = r.row.channel_mask;
    span.start = CameraTime(r.date, r.row.start);
    span.end = CameraTime(r.date, r.row.end);
    span.type = r.row.record_type;
    JW_NET_PLAYBACK session = nullptr;
    // Both the status and the handle must be good before the callback is attached.
    if (JW_NET_PlayBackByTime(&session, s_.GetLoginHandle(), span) != 0 || !session) return nullptr;
    JW_NET_SetPlayBackDataCallBack(session, target, CameraPlaybackData);
    return session;
  }
  void StopPlayback(void* session) override {
    if (!session) return;
    // Detached before the stop, the reverse of StopDownload: a stopped playback needs no end
    // marker, and the target may be gone once this returns.
    JW_NET_SetPlayBackDataCallBack(session, nullptr, nullptr);
    JW_NET_StopPlayBack(session);
  }

  int StartDownload(const std::string& name, DownloadDataTarget* target) override {
    JW_NET_SetFileDataCallBackVMS(s_.GetLoginHandle(), target, CameraFileData);
    JW_NET_CLIP_REQ_S request{};
    // The request was zeroed and the copy leaves its last byte alone, so the name stays
    // terminated; a longer name is cut.
    std::strncpy(request.file_name, name.c_str(), sizeof request.file_name - 1);
    return JW_NET_VodDownloadClipVMS(s_.GetLoginHandle(), request);
  }
  StartFailure DownloadStartFailure(int status) const override {
    switch (status) {
      case JW_NET_ERR_CONNECT:
      case JW_NET_ERR_ARGUMENT:
      case JW_NET_ERR_SEND:
        return {"IDS_DOWN_UNREACHABLE", {}};
      case JW_NET_ERR_COMMAND:
      case JW_NET_ERR_FAILED:
        return {"IDS_DOWN_NOTACCEPTED", {}};
      default:
        // Shown in decimal whatever its sign, while DvrSource writes negative statuses in
        // hexadecimal.
        return {"IDS_DOWN_NOTSTARTED_STATUS", std::to_string(status)};
    }
  }
  void StopDownload() override {
    // Same order as in DvrSource: the end block is let through before the callback goes.
    if (JW_NET_StopDownLoadVideoFile(s_.GetLoginHandle()) == 0)
      JW_NET_SetFileDataCallBackVMS(s_.GetLoginHandle(), nullptr, nullptr);
  }

 private:
  DeviceSession& s_;
};

}  // namespace

std::unique_ptr<PlaybackSource> MakePlaybackSource(DeviceSession& session) {
  // Any kind other than kCamera is served through the device network library.
  if (session.Kind() == DeviceKind::kCamera) return std::make_unique<CameraSource>(session);
  return std::make_unique<DvrSource>(session);
}

}  // namespace palomer::playback
