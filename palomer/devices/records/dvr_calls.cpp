/*
 * Carries typed DVR records to and from the device library, whose calls take fixed-size byte
 * records. Calls ties a record type to its library struct and its get and set functions, and the
 * Read, Write, ReadList and WriteList templates pick them from there. A write encodes the record
 * and hands back the library's status; a read decodes the reply only when that status is 0. Calls
 * that also need a stream, an interface name or a separate reply record have functions of their
 * own. The library record buffers are wiped when their function ends.
 */
#include "devices/records/dvr_calls.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "XJ_VorEvi.h"

namespace palomer::devices::records::dvr {
namespace {

// The library's record type and calls of each record type.
template <class R>
struct Calls;

// The size check stops the build when a record's encoded size and the library's struct drift
// apart, which would otherwise shift or cut fields at run time. The primary template has no body,
// so a record type without an entry here does not compile either.
#define PALOMER_DVR_CALLS(Record, Library, get, set)                            \
  template <>                                                                   \
  struct Calls<Record> {                                                        \
    using Bytes = Library;                                                      \
    static constexpr auto kGet = get;                                           \
    static constexpr auto kSet = set;                                           \
    static_assert(sizeof(Library) == Record::kSize, "record size of " #Record); \
  };

// A null setter marks a record that Write cannot send: instantiating Write for it fails to
// compile, as nullptr cannot be called. UserList has one too, because its table goes out through
// WriteUsers, whose library call also takes a reply record.
PALOMER_DVR_CALLS(DevCaps, QZ_ZOPT_DEV_CAPS_S, &QZ_ZOPT_DEV_GetDevCaps, nullptr)
PALOMER_DVR_CALLS(DeviceInfo, QZ_ZOPT_DEVICE_INFO_S, &QZ_ZOPT_DEV_GetDeviceInfo, nullptr)
PALOMER_DVR_CALLS(HddInfo, QZ_ZOPT_HDD_INFO_S, &QZ_ZOPT_DEV_GetHddInfo, nullptr)
PALOMER_DVR_CALLS(SystemAttr, QZ_ZOPT_SYSTEM_ATTR_S, &QZ_ZOPT_SYS_GetSystemAttr, &QZ_ZOPT_SYS_SetSystemAttr)
PALOMER_DVR_CALLS(DaylightAttr, QZ_ZOPT_DAYLIGHT_ATTR_S, &QZ_ZOPT_SYS_GetDaylightAttr,
                  &QZ_ZOPT_SYS_SetDaylightAttr)
PALOMER_DVR_CALLS(AlarmInAttr, QZ_ZOPT_ALARMIN_ATTR_S, &QZ_ZOPT_ALARM_GetAlarmInAttr,
                  &QZ_ZOPT_ALARM_SetAlarmInAttr)
PALOMER_DVR_CALLS(AlarmOutAttr, QZ_ZOPT_ALARMOUT_ATTR_S, &QZ_ZOPT_ALARM_GetAlarmOutAttr,
                  &QZ_ZOPT_ALARM_SetAlarmOutAttr)
PALOMER_DVR_CALLS(IpFilterAttr, QZ_ZOPT_BWIP_ATTR_S, &QZ_ZOPT_BWIP_GetAttr, &QZ_ZOPT_BWIP_SetAttr)
PALOMER_DVR_CALLS(FtpAttr, QZ_ZOPT_FTP_ATTR_S, &QZ_ZOPT_FTP_GetAttr, &QZ_ZOPT_FTP_SetAttr)
PALOMER_DVR_CALLS(SmsAttr, QZ_ZOPT_NETSMS_ATTR_S, &QZ_ZOPT_NETSMS_GetAttr, &QZ_ZOPT_NETSMS_SetAttr)
PALOMER_DVR_CALLS(EmailAttr, QZ_ZOPT_EMAIL_ATTR_S, &QZ_ZOPT_NET_GetEmailAttr, &QZ_ZOPT_NET_SetEmailAttr)
PALOMER_DVR_CALLS(DhcpClientAttr, QZ_ZOPT_DHCP_CLIENT_ATTR_S, &QZ_ZOPT_NET_Network_DHCP_Client_GetAttr,
                  &QZ_ZOPT_NET_Network_DHCP_Client_SetAttr)
PALOMER_DVR_CALLS(DnsList, QZ_ZOPT_DNS_LIST_S, &QZ_ZOPT_NET_Network_GetDNSList,
                  &QZ_ZOPT_NET_Network_SetDNSList)
PALOMER_DVR_CALLS(DefaultGateway, QZ_ZOPT_DEFAULT_GATEWAY_S, &QZ_ZOPT_NET_Network_GetDefaultGateway,
                  &QZ_ZOPT_NET_Network_SetDefaultGateway)
PALOMER_DVR_CALLS(PppoeAttr, QZ_ZOPT_PPPOE_ATTR_S, &QZ_ZOPT_NET_GetPppoeAttr, &QZ_ZOPT_NET_SetPppoeAttr)
PALOMER_DVR_CALLS(MobileAttr, QZ_ZOPT_MOBILE_ATTR_S, &QZ_ZOPT_NET_MOBILE_GetAttr, &QZ_ZOPT_NET_MOBILE_SetAttr)
PALOMER_DVR_CALLS(MobileOwspAttr, QZ_ZOPT_MOBILE_OWSP_ATTR_S, &QZ_ZOPT_NET_MOBILE_GetOwspAttr,
                  &QZ_ZOPT_NET_MOBILE_SetOwspAttr)
PALOMER_DVR_CALLS(UserList, QZ_ZOPT_USER_LIST_S, &QZ_ZOPT_SYS_USERMNG_GetUserList, nullptr)
PALOMER_DVR_CALLS(MotionAttr, QZ_ZOPT_MD_ATTR_S, &QZ_ZOPT_ALARM_GetMDAttr, &QZ_ZOPT_ALARM_SetMDAttr)
PALOMER_DVR_CALLS(PtzAttr, QZ_ZOPT_PTZ_ATTR_S, &QZ_ZOPT_DEV_GetPtzAttr, &QZ_ZOPT_DEV_SetPtzAttr)
PALOMER_DVR_CALLS(RecordAttr, QZ_ZOPT_RECORD_ATTR_S, &QZ_ZOPT_RECORDER_GetRecordAttr,
                  &QZ_ZOPT_RECORDER_SetRecordAttr)
PALOMER_DVR_CALLS(RecordSchedule, QZ_ZOPT_RECORD_SCHEDULE_S, &QZ_ZOPT_RECORDER_GetRecordSchedule,
                  &QZ_ZOPT_RECORDER_SetRecordSchedule)
PALOMER_DVR_CALLS(DdnsAttr, QZ_ZOPT_DDNS_ATTR_S, &QZ_ZOPT_NET_GetDdnsAttr, &QZ_ZOPT_NET_SetDdnsAttr)
PALOMER_DVR_CALLS(VideoAttr, QZ_ZOPT_VIDEO_ATTR_S, &QZ_ZOPT_MEDIA_GetVideoAttr, &QZ_ZOPT_MEDIA_SetVideoAttr)
#undef PALOMER_DVR_CALLS

static_assert(sizeof(QZ_ZOPT_ADD_USER_S) == AddUser::kSize && sizeof(QZ_ZOPT_DEL_USER_S) == DelUser::kSize &&
              sizeof(QZ_ZOPT_USER_LIST_S) == PreviewRights::kSize);
// The interface name goes to the library as the bare bytes of a TextField<64>, so the library's
// name field must have that very size.
static_assert(QZ_ZOPT_NAME_FIELD_SIZE == 64);

// A library record that wipes itself when done.
template <class S>
struct Wiped {
  // Starts zeroed, so no stack leftovers reach the library in a request.
  S s{};
  // Must be spelled out, because declaring the deleted copy constructor removes the implicit
  // default one.
  Wiped() = default;
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  // A plain memset just before the object dies may be optimised away; explicit_bzero is not. As a
  // destructor it runs on each way out of the calling function.
  ~Wiped() { explicit_bzero(s.bytes, sizeof s.bytes); }
};

// Library records of a list, wiped when done.
template <class S>
struct WipedList {
  // Sized once in the constructor and not grown afterwards: a reallocation would free the old
  // block without wiping it.
  std::vector<S> items;
  explicit WipedList(std::size_t n) : items(n) {}
  WipedList(const WipedList&) = delete;
  WipedList& operator=(const WipedList&) = delete;
  ~WipedList() {
    for (S& s : items) explicit_bzero(s.bytes, sizeof s.bytes);
  }
};

template <class R, class S>
void ToLibrary(const R& r, S* s) {
  Encode(r, std::span<std::uint8_t>(s->bytes, sizeof s->bytes));
}
template <class R, class S>
void FromLibrary(const S& s, R* r) {
  Decode(std::span<const std::uint8_t>(s.bytes, sizeof s.bytes), *r);
}

// The caller's records are encoded into the buffer before the call, so a slot the library leaves
// alone is decoded from the caller's own bytes and not from zeros. The count is only tested for
// null here; the get callable hands it to the library itself.
template <class R>
int ReadListWith(const auto& get, std::span<R> records, int* count) {
  using S = typename Calls<R>::Bytes;
  if (!count) return QZ_DVR_NET_E_ARGUMENT;
  // At least one element, since data() of an empty vector may be null and the library would then
  // get no buffer.
  WipedList<S> buffer(std::max<std::size_t>(records.size(), 1));
  for (std::size_t i = 0; i < records.size(); ++i) ToLibrary(records[i], &buffer.items[i]);
  const int result = get(buffer.items.data());
  // Every slot is decoded, whatever count came back. On failure the caller's records stay
  // untouched.
  if (result == 0)
    for (std::size_t i = 0; i < records.size(); ++i) FromLibrary(buffer.items[i], &records[i]);
  return result;
}

// Encodes the whole span but tells the library only the clamped count, so the set callable must
// use the number it is given.
template <class R>
int WriteListWith(const auto& set, std::span<const R> records, int count) {
  using S = typename Calls<R>::Bytes;
  // Keeps the library inside the buffer: with 16 records a count of 40 becomes 16, and -3 becomes
  // 0.
  count = std::clamp(count, 0, static_cast<int>(records.size()));
  WipedList<S> buffer(std::max<std::size_t>(records.size(), 1));
  for (std::size_t i = 0; i < records.size(); ++i) ToLibrary(records[i], &buffer.items[i]);
  return set(buffer.items.data(), count);
}

}  // namespace

const int kNotOpen = QZ_ZOPT_E_NOT_OPEN;

// Tells a failed connection or receive from an answer that refuses the request. Any code not
// listed gives false, so a new transport code of the library has to be added here.
bool IsTransportFailure(int result) {
  switch (result) {
    case QZ_ZOPT_E_CONNECT:
    case QZ_ZOPT_E_NOT_OPEN:
    case QZ_ZOPT_E_RECEIVE_TIMEOUT:
    case QZ_ZOPT_E_RECEIVE:
      return true;
    default:
      return false;
  }
}

template <class R>
int Read(void* handle, R* record) {
  // Refused before the device is asked, so a null record costs no network call.
  if (!record) return QZ_DVR_NET_E_ARGUMENT;
  Wiped<typename Calls<R>::Bytes> reply;
  const int result = Calls<R>::kGet(handle, &reply.s);
  // On failure the record keeps what the caller had in it.
  if (result == 0) FromLibrary(reply.s, record);
  return result;
}

template <class R>
int Write(void* handle, const R& record) {
  Wiped<typename Calls<R>::Bytes> request;
  ToLibrary(record, &request.s);
  return Calls<R>::kSet(handle, &request.s);
}

template <class R>
int ReadList(void* handle, std::span<R> records, int* count) {
  // Lowers the count to what the span holds before the library sees it: 32 asked for with 16
  // records becomes 16. A null count passes by here and is refused in ReadListWith.
  if (count) *count = std::min(*count, static_cast<int>(records.size()));
  return ReadListWith<R>([&](auto* bytes) { return Calls<R>::kGet(handle, bytes, count); }, records, count);
}

template <class R>
int WriteList(void* handle, std::span<const R> records, int count) {
  // The lambda passes on n, the count after clamping, and not the outer count, which may exceed
  // the records.
  return WriteListWith<R>([&](const auto* bytes, int n) { return Calls<R>::kSet(handle, bytes, n); }, records,
                          count);
}

// The template bodies are visible only in this source, so other sources can link only to the
// instantiations listed below. A new record type needs its line here as well as its Calls entry.
#define PALOMER_DVR_READ(R) template int Read<R>(void*, R*);
#define PALOMER_DVR_WRITE(R) template int Write<R>(void*, const R&);
// Makes both directions at once, so a list record needs a getter and a setter that take a count.
#define PALOMER_DVR_LIST(R)                            \
  template int ReadList<R>(void*, std::span<R>, int*); \
  template int WriteList<R>(void*, std::span<const R>, int);
PALOMER_DVR_READ(DevCaps)
PALOMER_DVR_READ(DeviceInfo)
PALOMER_DVR_READ(HddInfo)
PALOMER_DVR_READ(UserList)
PALOMER_DVR_READ(SystemAttr)
PALOMER_DVR_WRITE(SystemAttr)
PALOMER_DVR_READ(DaylightAttr)
PALOMER_DVR_WRITE(DaylightAttr)
PALOMER_DVR_READ(AlarmInAttr)
PALOMER_DVR_WRITE(AlarmInAttr)
PALOMER_DVR_READ(AlarmOutAttr)
PALOMER_DVR_WRITE(AlarmOutAttr)
PALOMER_DVR_READ(IpFilterAttr)
PALOMER_DVR_WRITE(IpFilterAttr)
PALOMER_DVR_READ(FtpAttr)
PALOMER_DVR_WRITE(FtpAttr)
PALOMER_DVR_READ(SmsAttr)
PALOMER_DVR_WRITE(SmsAttr)
PALOMER_DVR_READ(EmailAttr)
PALOMER_DVR_WRITE(EmailAttr)
PALOMER_DVR_READ(DhcpClientAttr)
PALOMER_DVR_WRITE(DhcpClientAttr)
PALOMER_DVR_READ(DnsList)
PALOMER_DVR_WRITE(DnsList)
PALOMER_DVR_READ(DefaultGateway)
PALOMER_DVR_WRITE(DefaultGateway)
PALOMER_DVR_READ(PppoeAttr)
PALOMER_DVR_WRITE(PppoeAttr)
PALOMER_DVR_READ(MobileAttr)
PALOMER_DVR_WRITE(MobileAttr)
PALOMER_DVR_READ(MobileOwspAttr)
PALOMER_DVR_WRITE(MobileOwspAttr)
PALOMER_DVR_LIST(MotionAttr)
PALOMER_DVR_LIST(PtzAttr)
PALOMER_DVR_LIST(RecordAttr)
PALOMER_DVR_LIST(RecordSchedule)
PALOMER_DVR_LIST(DdnsAttr)
#undef PALOMER_DVR_READ
#undef PALOMER_DVR_WRITE
#undef PALOMER_DVR_LIST

int ReadVideo(void* handle, int stream, std::span<VideoAttr, kMaxChannels> records, int* count) {
  // The video calls take a stream number that the ReadList template has no place for, so the
  // lambda adds it. The Calls entry of VideoAttr still supplies the buffer type and the size
  // check.
  return ReadListWith<VideoAttr>(
      [&](QZ_ZOPT_VIDEO_ATTR_S* bytes) { return QZ_ZOPT_MEDIA_GetVideoAttr(handle, stream, bytes, count); },
      std::span<VideoAttr>(records), count);
}

int WriteVideo(void* handle, int stream, std::span<const VideoAttr> records, int count) {
  // WriteListWith has already clamped the count when it arrives here as n.
  return WriteListWith<VideoAttr>([&](const QZ_ZOPT_VIDEO_ATTR_S* bytes,
                                      int n) { return QZ_ZOPT_MEDIA_SetVideoAttr(handle, stream, bytes, n); },
                                  records, count);
}

int ReadNetdev(void* handle, const TextField<64>& interface_name, NetdevAttr* record) {
  if (!record) return QZ_DVR_NET_E_ARGUMENT;
  Wiped<QZ_ZOPT_NETDEV_ATTR_S> reply;
  // The name is passed as raw field bytes, without a length.
  const int result = QZ_ZOPT_NET_Network_GetNetdevAttr(handle, interface_name.bytes.data(), &reply.s);
  if (result == 0) FromLibrary(reply.s, record);
  return result;
}

int WriteNetdev(void* handle, const TextField<64>& interface_name, const NetdevAttr& record) {
  Wiped<QZ_ZOPT_NETDEV_ATTR_S> request;
  ToLibrary(record, &request.s);
  return QZ_ZOPT_NET_Network_SetNetdevAttr(handle, interface_name.bytes.data(), &request.s);
}

// A port is a bare 16-bit number, so the four port calls need no encoding or wiping and return the
// library's status as it is.
int ReadWebPort(void* handle, std::uint16_t* port) { return QZ_ZOPT_NET_GetWebServerPort(handle, port); }
int WriteWebPort(void* handle, std::uint16_t port) { return QZ_ZOPT_NET_SetWebServerPort(handle, port); }
int ReadMediaPort(void* handle, std::uint16_t* port) { return QZ_ZOPT_NET_GetMctpServerPort(handle, port); }
int WriteMediaPort(void* handle, std::uint16_t port) { return QZ_ZOPT_NET_SetMctpServerPort(handle, port); }

// Preview rights travel in the library's user list struct, whose size is checked against
// PreviewRights above. The request is encoded before the reply is decoded, so both arguments may
// be the same object.
int ReadPreviewRights(void* handle, const PreviewRights& request, PreviewRights* rights) {
  if (!rights) return QZ_DVR_NET_E_ARGUMENT;
  Wiped<QZ_ZOPT_USER_LIST_S> in, out;
  ToLibrary(request, &in.s);
  const int result = QZ_ZOPT_SYS_GetUserPrewPri(handle, &in.s, &out.s);
  if (result == 0) FromLibrary(out.s, rights);
  return result;
}

int WritePreviewRights(void* handle, const PreviewRights& rights) {
  // The library wants a reply record here as well; it is not decoded, only wiped. The three user
  // calls below do the same, so a caller that needs the resulting table reads it again.
  Wiped<QZ_ZOPT_USER_LIST_S> in, out;
  ToLibrary(rights, &in.s);
  return QZ_ZOPT_SYS_SetUserPrewPri(handle, &in.s, &out.s);
}

int WriteUsers(void* handle, const UserList& table) {
  Wiped<QZ_ZOPT_USER_LIST_S> in, out;
  ToLibrary(table, &in.s);
  return QZ_ZOPT_SYS_USERMNG_ModifyUserInfo(handle, &in.s, &out.s);
}

int AddUserTo(void* handle, const AddUser& request) {
  Wiped<QZ_ZOPT_ADD_USER_S> in;
  Wiped<QZ_ZOPT_USER_LIST_S> out;
  ToLibrary(request, &in.s);
  return QZ_ZOPT_SYS_USERMNG_AddUser(handle, &in.s, &out.s);
}

int DeleteUsers(void* handle, const DelUser& request) {
  Wiped<QZ_ZOPT_DEL_USER_S> in;
  Wiped<QZ_ZOPT_USER_LIST_S> out;
  ToLibrary(request, &in.s);
  return QZ_ZOPT_SYS_USERMNG_DelUser(handle, &in.s, &out.s);
}

// None of the writes above calls this; a caller that wants the flash saved has to ask for it.
int SaveFlash(void* handle) { return QZ_ZOPT_DEV_SaveFlash(handle); }

}  // namespace palomer::devices::records::dvr
