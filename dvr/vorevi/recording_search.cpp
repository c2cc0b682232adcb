/*
 * Asks a device for its recordings, either as a list of files for a time span or as a day mask for
 * a month. Each request opens a connection of its own, so neither disturbs the device's other
 * traffic. A file search keeps its reply in a buffer owned by the object and returns a list
 * pointing into it, while the calendar reads its reply into the request packet.
 */
#include "vorevi/recording_search.h"

#include <array>
#include <new>

#include "vorevi/byte_order.h"
#include "vorevi/device_base.h"
#include "vorevi/exchange.h"
#include "vorevi/request_packet.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandSearch = 9;
constexpr std::uint32_t kCommandCalendar = 17;
constexpr std::uint32_t kSearchDeclaredBody = 40 - kRequestHeaderSize;
constexpr std::uint32_t kCalendarDeclaredBody = 24 - kRequestHeaderSize;
constexpr std::size_t kCalendarReplySize = 12;

std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v); }

}  // namespace

bool ValidSearchTime(const struct tm& t) {
  // tm_year counts from 1900, so 100 to 199 is 2000 to 2099 and the year less 100 fits one byte;
  // second 60 admits a leap second.
  return t.tm_year >= 100 && t.tm_year <= 199 && t.tm_mon >= 0 && t.tm_mon <= 11 &&
         t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_hour >= 0 && t.tm_hour <= 23 &&
         t.tm_min >= 0 && t.tm_min <= 59 && t.tm_sec >= 0 && t.tm_sec <= 60;
}

int RecordingSearch::Search(int channel, const struct tm& start, const struct tm& end,
                            int file_type, QZ_DVR_NET_FILE_LIST_S* list) {
  std::array<std::uint8_t, 20> body{};
  PutLe32(body.data() + 0, static_cast<std::uint32_t>(file_type));
  PutLe32(body.data() + 4, static_cast<std::uint32_t>(channel));
  // For 5 March 2024, tm_year 124 and tm_mon 2 go out as 24, 3, 5.
  body[8] = Byte(start.tm_year - 100);
  body[9] = Byte(start.tm_mon + 1);
  body[10] = Byte(start.tm_mday);
  body[11] = Byte(start.tm_hour);
  body[12] = Byte(start.tm_min);
  body[13] = Byte(start.tm_sec);
  body[14] = Byte(end.tm_hour);
  body[15] = Byte(end.tm_min);
  body[16] = Byte(end.tm_sec);
  RequestPacket packet(kCommandSearch, kSearchDeclaredBody, body);

  // Held through the whole exchange, because every search fills the same buffer. The lock ends
  // with the call, so a returned list holds only until the next search or the end of this object.
  std::lock_guard<std::mutex> guard(lock_);
  if (!buffer_) buffer_.reset(new (std::nothrow) std::uint8_t[kSearchBufferSize]);
  if (!buffer_) return QZ_DVR_NET_E_NO_MEMORY;
  DevConnection conn;
  conn.SetAddress(device_.address(), device_.port());
  if (!conn.Connect()) return QZ_DVR_NET_E_CONNECT;
  if (!conn.SendAll(packet.data(), packet.size())) return QZ_DVR_NET_E_CONNECT;

  ReplyReader reader(buffer_.get(), kSearchBufferSize, kReplyHeadSize, kSearchBufferSize);
  while (reader.state() == ReplyReader::State::kNeedMore) {
    const ReceiveResult r = conn.Receive(reader.next(), reader.want(), kSearchWaitSeconds);
    // A timeout or a closed connection ends the search; a partial list is never returned.
    if (r.status != osadpt::RecvStatus::kData) return QZ_DVR_NET_E_RECEIVE;
    reader.Received(r.length);
  }
  if (reader.state() != ReplyReader::State::kComplete) return QZ_DVR_NET_E_RECEIVE;
  const std::uint32_t error = GetLe32(buffer_.get() + 4);
  if (error != 0) return static_cast<int>(error);
  // A total of 304 bytes gives (304 - 8) / 148 = 2 files; a remainder shorter than a record is not
  // counted.
  list->count = static_cast<int>((reader.total() - kReplyHeadSize) / kFileRecordSize);
  list->files = reinterpret_cast<QZ_DVR_NET_FILE_INFO_S*>(buffer_.get() + kReplyHeadSize);
  return QZ_DVR_NET_OK;
}

int RecordingSearch::Calendar(QZ_DVR_NET_DATE_S date, unsigned* day_mask) {
  const std::uint8_t body[4] = {date.bytes[0], date.bytes[1], 0, 0};
  RequestPacket packet(kCommandCalendar, kCalendarDeclaredBody, body);
  DevConnection conn;
  conn.SetAddress(device_.address(), device_.port());
  std::size_t length = 0;
  // The reply overwrites the request in the packet, which is why the error word and the mask are
  // read from there.
  const int rc = ExchangeRequest(conn, packet, &length, true, kCalendarWaitSeconds);
  conn.Close();
  if (rc != QZ_DVR_NET_OK) return rc;
  const std::uint32_t error = GetLe32(packet.data() + 4);
  if (error != 0) return static_cast<int>(error);
  // A reply without the mask is not an empty month.
  if (length < kCalendarReplySize) return QZ_DVR_NET_E_RECEIVE;
  *day_mask = GetLe32(packet.data() + 8);
  return QZ_DVR_NET_OK;
}

}  // namespace vorevi
