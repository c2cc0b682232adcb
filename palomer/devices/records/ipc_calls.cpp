#include "devices/records/ipc_calls.h"

#include "devices/records/ipc_records.h"
#include "jw_net.h"

namespace palomer::devices::records::ipc {
namespace {

// The records' codes and sizes are the library's.
template <class R>
constexpr bool Is(std::uint32_t get, std::uint32_t set, unsigned size) {
  return R::kGet == get && R::kSet == set && R::kSize == size;
}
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
static_assert(JW_NET_DEVICE_INFO_CHANNELS_OFFSET == 368);

}  // namespace

int GetConfig(void* login, std::uint32_t code, std::uint8_t* bytes, unsigned* size) {
  return JW_NET_GetServerConfig(static_cast<JW_NET_LOGIN>(login), code, bytes, size);
}

int SetConfig(void* login, std::uint32_t code, const std::uint8_t* bytes, unsigned size) {
  return JW_NET_SetServerConfig(static_cast<JW_NET_LOGIN>(login), code, bytes, size);
}

}  // namespace palomer::devices::records::ipc
