/*
 * Carries typed records to and from the camera library as raw bytes. A get encodes its records
 * into one temporary buffer, passes it to the library as both request and reply space, and decodes
 * the same buffer back into the records; a set only encodes and sends. Compile-time checks first
 * tie the codes and sizes of the record types to the library's own constants. The templates are
 * defined here, so other sources can link only to the instantiations listed at the end.
 */
#include "devices/records/ipc_calls.h"

#include <cstring>
#include <vector>

#include "jw_net.h"

namespace palomer::devices::records::ipc {
namespace {

// The records' codes and sizes are the library's.
template <class R>
constexpr bool Is(std::uint32_t get, std::uint32_t set, unsigned size) {
  return R::kGet == get && R::kSet == set && R::kSize == size;
}
// Spelled out because Is names R::kSet, which this get-only record does not have.
static_assert(DeviceInfo::kGet == JW_NET_GET_DEVICE_INFO && DeviceInfo::kSize == JW_NET_DEVICE_INFO_SIZE);
static_assert(Is<TimeCfg>(JW_NET_GET_TIME_CFG, JW_NET_SET_TIME_CFG, JW_NET_TIME_CFG_SIZE));
static_assert(Is<NtpCfg>(JW_NET_GET_NTP_CFG, JW_NET_SET_NTP_CFG, JW_NET_NTP_CFG_SIZE));
static_assert(Is<ColourCfg>(JW_NET_GET_COLOR_CFG, JW_NET_SET_COLOR_CFG, JW_NET_COLOR_CFG_SIZE));
static_assert(Is<ImageCfg>(JW_NET_GET_IMAGE_CFG, JW_NET_SET_IMAGE_CFG, JW_NET_IMAGE_CFG_SIZE));
static_assert(Is<VideoCfg>(JW_NET_GET_VIDEO_CFG, JW_NET_SET_VIDEO_CFG, JW_NET_VIDEO_CFG_SIZE));
static_assert(Is<StreamCfg>(JW_NET_GET_STREAM_CFG, JW_NET_SET_STREAM_CFG, JW_NET_STREAM_CFG_SIZE));
static_assert(Is<RecordCfg>(JW_NET_GET_RECORD_CFG, JW_NET_SET_RECORD_CFG, JW_NET_RECORD_CFG_SIZE));
static_assert(NvrDiskInfo::kGet == JW_NET_GET_NVR_DISK_INFO &&
              NvrDiskInfo::kSize == JW_NET_NVR_DISK_INFO_SIZE);
static_assert(Is<MotionCfg>(JW_NET_GET_MD_CFG, JW_NET_SET_MD_CFG, JW_NET_MD_CFG_SIZE));
static_assert(Is<AlarmInCfg>(JW_NET_GET_ALARMIN_CFG, JW_NET_SET_ALARMIN_CFG, JW_NET_ALARMIN_CFG_SIZE));
static_assert(Is<AlarmTimingCfg>(JW_NET_GET_CHN_ALARM_CFG, JW_NET_SET_CHN_ALARM_CFG,
                                 JW_NET_CHN_ALARM_CFG_SIZE));
static_assert(Is<ShelterCfg>(JW_NET_GET_SHELTER_CFG, JW_NET_SET_SHELTER_CFG, JW_NET_SHELTER_CFG_SIZE));
static_assert(Is<AlarmCfg>(JW_NET_GET_ALARM_CFG, JW_NET_SET_ALARM_CFG, JW_NET_ALARM_CFG_SIZE));
static_assert(Is<PtzCfg>(JW_NET_GET_PTZ_CFG, JW_NET_SET_PTZ_CFG, JW_NET_PTZ_CFG_SIZE));
static_assert(Is<UserCfg>(JW_NET_GET_USER_CFG, JW_NET_SET_USER_CFG, JW_NET_USER_CFG_SIZE));
static_assert(Is<NetCfg>(JW_NET_GET_NET_CFG, JW_NET_SET_NET_CFG, JW_NET_NET_CFG_SIZE));
static_assert(Is<EmailCfg>(JW_NET_GET_EMAIL_CFG, JW_NET_SET_EMAIL_CFG, JW_NET_EMAIL_CFG_SIZE));
static_assert(kReboot == JW_NET_SET_REBOOT && kFactoryDefaults == JW_NET_SET_FACTORY_DEFAULTS);
static_assert(kRefused == JW_NET_ERR_COMMAND);
// Matches the offset of the channels row in DeviceInfo's table; the two must change together.
static_assert(JW_NET_DEVICE_INFO_CHANNELS_OFFSET == 368);

// The bytes of records the library works on, wiped when the call is done.
class WipedBytes {
 public:
  explicit WipedBytes(std::size_t size) : bytes_(size) {}
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  // explicit_bzero is not optimised away as a plain memset before a free may be. It runs before
  // the vector releases its memory, and since the vector is never resized, no earlier allocation
  // keeps a copy.
  ~WipedBytes() { explicit_bzero(bytes_.data(), bytes_.size()); }
  std::span<std::uint8_t> Of(std::size_t i, std::size_t size) {
    return std::span(bytes_).subspan(i * size, size);
  }
  std::uint8_t* Data() { return bytes_.data(); }
  std::size_t Size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// One get of `records` back to back in one request; each record then holds
// its part of what the call left there.
template <class R>
int GetAll(void* login, std::span<R> records, unsigned* reply_size) {
  // Cleared before anything can fail, so only a successful call leaves a length here.
  if (reply_size) *reply_size = 0;
  if (records.empty()) return JW_NET_ERR_ARGUMENT;
  WipedBytes bytes(records.size() * R::kSize);
  // Each slice is exactly kSize bytes, so Encode cannot come up short. Two StreamCfg records make
  // 112 bytes, the second starting at 56.
  for (std::size_t i = 0; i < records.size(); ++i) Encode(records[i], bytes.Of(i, R::kSize));
  // Goes in as the length of the whole buffer and is read afterwards as the reply's length.
  auto size = static_cast<unsigned>(bytes.Size());
  const int result = JW_NET_GetServerConfig(static_cast<JW_NET_LOGIN>(login), R::kGet, bytes.Data(), &size);
  // Runs whatever the result: bytes the library left alone decode to the values just encoded.
  for (std::size_t i = 0; i < records.size(); ++i)
    Decode(std::span<const std::uint8_t>(bytes.Of(i, R::kSize)), records[i]);
  if (result == 0 && reply_size) *reply_size = size;
  return result;
}

}  // namespace

template <class R>
int Get(void* login, R* record, unsigned* reply_size) {
  // Checked here because a span of one over a null pointer is not empty and would pass GetAll's
  // own check.
  if (!record) {
    if (reply_size) *reply_size = 0;
    return JW_NET_ERR_ARGUMENT;
  }
  return GetAll(login, std::span<R>(record, 1), reply_size);
}

template <class R>
int Set(void* login, const R& record) {
  WipedBytes bytes(R::kSize);
  // Starts from the image kept by the last decode, so a record never read sends zeros in the bytes
  // no field covers.
  Encode(record, bytes.Of(0, R::kSize));
  return JW_NET_SetServerConfig(static_cast<JW_NET_LOGIN>(login), R::kSet, bytes.Data(), R::kSize);
}

int GetStreams(void* login, std::span<StreamCfg> records, unsigned* reply_size) {
  return GetAll(login, records, reply_size);
}

int Command(void* login, std::uint32_t code) {
  // Keeps codes that need a record, such as 264 for TimeCfg, from going out with a null buffer.
  if (code != kReboot && code != kFactoryDefaults) return JW_NET_ERR_ARGUMENT;
  return JW_NET_SetServerConfig(static_cast<JW_NET_LOGIN>(login), code, nullptr, 0);
}

// A new record type needs a line below, or its callers fail to link; get-only types take the first
// macro, as Set would not compile without kSet.
#define PALOMER_IPC_GET(R) template int Get<R>(void*, R*, unsigned*);
#define PALOMER_IPC_CALLS(R) \
  PALOMER_IPC_GET(R)         \
  template int Set<R>(void*, const R&);
PALOMER_IPC_GET(DeviceInfo)
PALOMER_IPC_GET(NvrDiskInfo)
PALOMER_IPC_CALLS(TimeCfg)
PALOMER_IPC_CALLS(NtpCfg)
PALOMER_IPC_CALLS(ColourCfg)
PALOMER_IPC_CALLS(ImageCfg)
PALOMER_IPC_CALLS(VideoCfg)
PALOMER_IPC_CALLS(StreamCfg)
PALOMER_IPC_CALLS(RecordCfg)
PALOMER_IPC_CALLS(MotionCfg)
PALOMER_IPC_CALLS(AlarmInCfg)
PALOMER_IPC_CALLS(AlarmTimingCfg)
PALOMER_IPC_CALLS(ShelterCfg)
PALOMER_IPC_CALLS(AlarmCfg)
PALOMER_IPC_CALLS(PtzCfg)
PALOMER_IPC_CALLS(UserCfg)
PALOMER_IPC_CALLS(NetCfg)
PALOMER_IPC_CALLS(EmailCfg)
#undef PALOMER_IPC_CALLS
#undef PALOMER_IPC_GET

}  // namespace palomer::devices::records::ipc
