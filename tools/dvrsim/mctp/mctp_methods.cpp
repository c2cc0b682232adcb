#include "mctp_methods.h"

#include <algorithm>

namespace dvrsim {
namespace {

using enum MctpPart;

// In the order of the device's configuration areas: media and display,
// recording, alarms, device and storage, tuner, network, system, users, then
// the services. Records travel as opaque blocks; only their sizes matter here.
// clang-format off
constexpr MctpMethod kMethods[] = {
    // Media, display, recording and alarms.
    {"QZ_ZOPT_MEDIA_SetStreamEncryptAttr", {kIndex, kRecords, kCount}, {}, "QZ_ZOPT_STREAM_ENCRYPT_ATTR_S", 48},
    {"QZ_ZOPT_MEDIA_GetStreamEncryptAttr", {kIndex, kCapacity}, {kRecords, kCount}, "QZ_ZOPT_STREAM_ENCRYPT_ATTR_S", 48},
    {"QZ_ZOPT_MEDIA_SetVideoAttr", {kIndex, kRecords, kCount}, {}, "QZ_ZOPT_VIDEO_ATTR_S", 72},
    {"QZ_ZOPT_MEDIA_GetVideoAttr", {kIndex, kCapacity}, {kRecords, kCount}, "QZ_ZOPT_VIDEO_ATTR_S", 72},
    {"QZ_ZOPT_MEDIA_SetAudioAttr", {kIndex, kRecords, kCount}, {}, "QZ_ZOPT_AUDIO_ATTR_S", 56},
    {"QZ_ZOPT_MEDIA_GetAudioAttr", {kIndex, kCapacity}, {kRecords, kCount}, "QZ_ZOPT_AUDIO_ATTR_S", 56},
    {"QZ_ZOPT_MEDIA_SetWaterMarkAttr", {kIndex, kRecords, kCount}, {}, "QZ_ZOPT_WATERMARK_ATTR_S", 64},
    {"QZ_ZOPT_MEDIA_GetWaterMarkAttr", {kIndex, kCapacity}, {kRecords, kCount}, "QZ_ZOPT_WATERMARK_ATTR_S", 64},
    {"QZ_ZOPT_MEDIA_SetAVBindAttr", {kRecords, kCount}, {}, "QZ_ZOPT_AVBIND_ATTR_S", 40},
    {"QZ_ZOPT_MEDIA_GetAVBindAttr", {kCapacity}, {kRecords, kCount}, "QZ_ZOPT_AVBIND_ATTR_S", 40},
    {"QZ_ZOPT_MEDIA_SetOsd", {kRecords, kCount}, {}, "QZ_ZOPT_OSD_S", 5664},
    {"QZ_ZOPT_MEDIA_GetOsd", {kCapacity}, {kRecords, kCount}, "QZ_ZOPT_OSD_S", 5664},
    {"QZ_ZOPT_GUI_SetAttr", {kRecord}, {}, "QZ_ZOPT_GUI_ATTR_S", 40},
    {"QZ_ZOPT_GUI_GetAttr", {}, {kRecord}, "QZ_ZOPT_GUI_ATTR_S", 40},
    {"QZ_ZOPT_MEDIA_SetDevDisplayerAttr", {kRecords, kCount}, {}, "QZ_ZOPT_DEV_DISPLAYER_ATTR_S", 1136},
    {"QZ_ZOPT_MEDIA_GetDevDisplayerAttr", {kCapacity}, {kRecords, kCount}, "QZ_ZOPT_DEV_DISPLAYER_ATTR_S", 1136},
    {"QZ_ZOPT_MEDIA_SetChnDisp", {kRecords, kCount}, {}, "QZ_ZOPT_CHN_DISP_S", 104},
    {"QZ_ZOPT_MEDIA_GetChnDisp", {kCapacity}, {kRecords, kCount}, "QZ_ZOPT_CHN_DISP_S", 104},
    {"QZ_ZOPT_MEDIA_SetAoAttr", {kRecords, kCount}, {}, "QZ_ZOPT_AO_ATTR_S", 48},
    {"QZ_ZOPT_MEDIA_GetAoAttr", {kCapacity}, {kRecords, kCount}, "QZ_ZOPT_AO_ATTR_S", 48},
    {"QZ_ZOPT_RECORDER_SetRecordAttr", {kRecords, kCount}, {}, "QZ_ZOPT_RECORD_ATTR_S", 56},
    {"QZ_ZOPT_RECORDER_GetRecordAttr", {kCapacity}, {kRecords, kCount}, "QZ_ZOPT_RECORD_ATTR_S", 56},
    {"QZ_ZOPT_RECORDER_SetRecordSchedule", {kRecords, kCount}, {}, "QZ_ZOPT_RECORD_SCHEDULE_S", 208},
    {"QZ_ZOPT_RECORDER_GetRecordSchedule", {kCapacity}, {kRecords, kCount}, "QZ_ZOPT_RECORD_SCHEDULE_S", 208},
    {"QZ_ZOPT_RECORDER_SetPlaybackAttr", {kRecords, kCount}, {}, "QZ_ZOPT_PLAYBACK_ATTR_S", 48},
    {"QZ_ZOPT_RECORDER_GetPlaybackAttr", {kCapacity}, {kRecords, kCount}, "QZ_ZOPT_PLAYBACK_ATTR_S", 48},
    {"QZ_ZOPT_ALARM_SetAlarmInAttr", {kRecord}, {}, "QZ_ZOPT_ALARMIN_ATTR_S", 88},
    {"QZ_ZOPT_ALARM_GetAlarmInAttr", {}, {kRecord}, "QZ_ZOPT_ALARMIN_ATTR_S", 88},
    {"QZ_ZOPT_ALARM_SetAlarmOutAttr", {kRecord}, {}, "QZ_ZOPT_ALARMOUT_ATTR_S", 192},
    {"QZ_ZOPT_ALARM_GetAlarmOutAttr", {}, {kRecord}, "QZ_ZOPT_ALARMOUT_ATTR_S", 192},
    {"QZ_ZOPT_ALARM_SetAlarmInSchedule", {kIndex, kRecord}, {}, "QZ_ZOPT_ALARMIN_SCHEDULE_S", 96},
    {"QZ_ZOPT_ALARM_GetAlarmInSchedule", {kIndex}, {kRecord}, "QZ_ZOPT_ALARMIN_SCHEDULE_S", 96},
    {"QZ_ZOPT_ALARM_SetAlarmOutSchedule", {kIndex, kRecord}, {}, "QZ_ZOPT_ALARMOUT_SCHEDULE_S", 96},
    {"QZ_ZOPT_ALARM_GetAlarmOutSchedule", {kIndex}, {kRecord}, "QZ_ZOPT_ALARMOUT_SCHEDULE_S", 96},
    {"QZ_ZOPT_ALARM_SetMDAttr", {kRecords, kCount}, {}, "QZ_ZOPT_MD_ATTR_S", 112},
    {"QZ_ZOPT_ALARM_GetMDAttr", {kCapacity}, {kRecords, kCount}, "QZ_ZOPT_MD_ATTR_S", 112},
    // Device, storage and tuner.
    {"QZ_ZOPT_DEV_GetUsbDiskInfo", {}, {kRecord}, "QZ_ZOPT_USBDISK_INFO_S", 232},
    {"QZ_ZOPT_DEV_GetHddInfo", {}, {kRecord}, "QZ_ZOPT_HDD_INFO_S", 712},
    {"QZ_ZOPT_DEV_SetHddAttr", {kRecord}, {}, "QZ_ZOPT_HDD_ATTR_S", 56},
    {"QZ_ZOPT_DEV_GetHddAttr", {}, {kRecord}, "QZ_ZOPT_HDD_ATTR_S", 56},
    {"QZ_ZOPT_DEV_GetDeviceInfo", {}, {kRecord}, "QZ_ZOPT_DEVICE_INFO_S", 472},
    {"QZ_ZOPT_DEV_SetPtzAttr", {kRecords, kCount}, {}, "QZ_ZOPT_PTZ_ATTR_S", 48},
    {"QZ_ZOPT_DEV_GetPtzAttr", {kCapacity}, {kRecords, kCount}, "QZ_ZOPT_PTZ_ATTR_S", 48},
    {"QZ_ZOPT_DEV_GetDevCaps", {}, {kRecord}, "QZ_ZOPT_DEV_CAPS_S", 128},
    {"QZ_ZOPT_DEV_SaveFlash", {}, {}},
    {"QZ_ZOPT_DEV_RestartMachine", {}, {}},
    {"QZ_ZOPT_DEV_ResetParameter", {}, {}},
    {"QZ_ZOPT_DVR_GetStatus", {}, {kRecord}, "QZ_ZOPT_DVR_STATUS_S", 88},
    {"QZ_ZOPT_SD_GetDeviceInfo", {}, {kRecord}, "QZ_ZOPT_SD_INFO_S", 32},
    {"QZ_ZOPT_SD_SetFormat", {}, {}},
    {"QZ_ZOPT_TV_GetTVAttr", {}, {kRecord}, "QZ_ZOPT_TV_ATTR_S", 40},
    {"QZ_ZOPT_TV_SetTVAttr", {kHead}, {}, "QZ_ZOPT_TV_ATTR_S", 40},
    {"QZ_ZOPT_TV_ProgramInc", {}, {kValue}, "int", 4},
    {"QZ_ZOPT_TV_ProgramDec", {}, {kValue}, "int", 4},
    {"QZ_ZOPT_TV_AutoSearch", {}, {}},
    {"QZ_ZOPT_TV_OutPutSwitch", {}, {kValue}, "char", 1},
    {"QZ_ZOPT_TV_GetTVState", {}, {kValue}, "char", 1},
    // Network.
    {"QZ_ZOPT_NET_SetWebServerPort", {kValue}, {}, "uint16_t", 2},
    {"QZ_ZOPT_NET_GetWebServerPort", {}, {kValue}, "uint16_t", 2},
    {"QZ_ZOPT_NET_SetMctpServerPort", {kValue}, {}, "uint16_t", 2},
    {"QZ_ZOPT_NET_GetMctpServerPort", {}, {kValue}, "uint16_t", 2},
    {"QZ_ZOPT_NET_SetPppoeAttr", {kRecord}, {}, "QZ_ZOPT_PPPOE_ATTR_S", 200},
    {"QZ_ZOPT_NET_GetPppoeAttr", {}, {kRecord}, "QZ_ZOPT_PPPOE_ATTR_S", 200},
    {"QZ_ZOPT_NET_SetDdnsAttr", {kRecords, kCount}, {}, "QZ_ZOPT_DDNS_ATTR_S", 336},
    {"QZ_ZOPT_NET_GetDdnsAttr", {kCapacity}, {kRecords, kCount}, "QZ_ZOPT_DDNS_ATTR_S", 336},
    {"QZ_ZOPT_NET_SetIppreviewVodAttr", {kRecords, kCount}, {}, "QZ_ZOPT_IPPREVIEW_VOD_ATTR_S", 408},
    {"QZ_ZOPT_NET_GetIppreviewVodAttr", {kCapacity}, {kRecords, kCount}, "QZ_ZOPT_IPPREVIEW_VOD_ATTR_S", 408},
    {"QZ_ZOPT_NET_SetEmailAttr", {kRecord}, {}, "QZ_ZOPT_EMAIL_ATTR_S", 3376},
    {"QZ_ZOPT_NET_GetEmailAttr", {}, {kRecord}, "QZ_ZOPT_EMAIL_ATTR_S", 3376},
    {"QZ_ZOPT_NET_MOBILE_SetAttr", {kRecord}, {}, "QZ_ZOPT_MOBILE_ATTR_S", 48},
    {"QZ_ZOPT_NET_MOBILE_GetAttr", {}, {kRecord}, "QZ_ZOPT_MOBILE_ATTR_S", 48},
    {"QZ_ZOPT_NET_MOBILE_SetOwspAttr", {kRecord}, {}, "QZ_ZOPT_MOBILE_OWSP_ATTR_S", 40},
    {"QZ_ZOPT_NET_MOBILE_GetOwspAttr", {}, {kRecord}, "QZ_ZOPT_MOBILE_OWSP_ATTR_S", 40},
    {"QZ_ZOPT_NET_Network_SetDNSList", {kRecord}, {}, "QZ_ZOPT_DNS_LIST_S", 8},
    {"QZ_ZOPT_NET_Network_GetDNSList", {}, {kRecord}, "QZ_ZOPT_DNS_LIST_S", 8},
    {"QZ_ZOPT_NET_Network_GetNetdevName", {kIndex, kCapacity}, {kRecords, kCount}, "QZ_ZOPT_NETDEV_NAME_S", 64},
    {"QZ_ZOPT_NET_Network_DHCP_Client_SetAttr", {kRecord}, {}, "QZ_ZOPT_DHCP_CLIENT_ATTR_S", 104},
    {"QZ_ZOPT_NET_Network_DHCP_Client_GetAttr", {}, {kRecord}, "QZ_ZOPT_DHCP_CLIENT_ATTR_S", 104},
    {"QZ_ZOPT_NET_Network_SetNetdevAttr", {kName, kRecord}, {}, "QZ_ZOPT_NETDEV_ATTR_S", 112},
    {"QZ_ZOPT_NET_Network_GetNetdevAttr", {kName}, {kRecord}, "QZ_ZOPT_NETDEV_ATTR_S", 112},
    {"QZ_ZOPT_SetUpnpStat", {kValue}, {}, "char", 1},
    {"QZ_ZOPT_GetUpnpStat", {}, {kValue}, "char", 1},
    {"QZ_ZOPT_NET_WifiSetting_SetPara", {kRecord}, {}, "QZ_ZOPT_WIFI_ATTR_S", 60},
    {"QZ_ZOPT_NET_WifiSetting_GetPara", {}, {kRecord}, "QZ_ZOPT_WIFI_ATTR_S", 60},
    {"QZ_ZOPT_NET_Network_SetDefaultGateway", {kRecord}, {}, "QZ_ZOPT_DEFAULT_GATEWAY_S", 72},
    {"QZ_ZOPT_NET_Network_GetDefaultGateway", {}, {kRecord}, "QZ_ZOPT_DEFAULT_GATEWAY_S", 72},
    {"QZ_ZOPT_NET_Network_3GWireless_Client_GetAttr", {}, {kRecord}, "QZ_ZOPT_3GWIRELESS_CLIENT_ATTR_S", 40},
    {"QZ_ZOPT_NET_Network_3GWireless_Client_SetAttr", {kRecord}, {}, "QZ_ZOPT_3GWIRELESS_CLIENT_ATTR_S", 40},
    // System, users and rights.
    {"QZ_ZOPT_SYS_SetSystemAttr", {kRecord}, {}, "QZ_ZOPT_SYSTEM_ATTR_S", 56},
    {"QZ_ZOPT_SYS_GetSystemAttr", {}, {kRecord}, "QZ_ZOPT_SYSTEM_ATTR_S", 56},
    {"QZ_ZOPT_SYS_SetDaylightAttr", {kRecord}, {}, "QZ_ZOPT_DAYLIGHT_ATTR_S", 48},
    {"QZ_ZOPT_SYS_GetDaylightAttr", {}, {kRecord}, "QZ_ZOPT_DAYLIGHT_ATTR_S", 48},
    {"QZ_ZOPT_SYS_SetSysMaintainAttr", {kRecord}, {}, "QZ_ZOPT_SYS_MAINTAIN_ATTR_S", 48},
    {"QZ_ZOPT_SYS_GetSysMaintainAttr", {}, {kRecord}, "QZ_ZOPT_SYS_MAINTAIN_ATTR_S", 48},
    {"QZ_ZOPT_SYS_USERMNG_Enable", {}, {}},
    {"QZ_ZOPT_SYS_USERMNG_Disable", {}, {}},
    {"QZ_ZOPT_SYS_USERMNG_AddUser", {kRecord}, {kAnswer}, "QZ_ZOPT_ADD_USER_S", 728, "QZ_ZOPT_USER_LIST_S", 240},
    {"QZ_ZOPT_SYS_USERMNG_DelUser", {kRecord}, {kAnswer}, "QZ_ZOPT_DEL_USER_S", 248, "QZ_ZOPT_USER_LIST_S", 240},
    {"QZ_ZOPT_SYS_USERMNG_ModifyUserInfo", {kRecord}, {kAnswer}, "QZ_ZOPT_USER_LIST_S", 240, "QZ_ZOPT_USER_LIST_S", 240},
    {"QZ_ZOPT_SYS_USERMNG_GetUserList", {}, {kRecord}, "QZ_ZOPT_USER_LIST_S", 240},
    {"QZ_ZOPT_SYS_USERMNG_AddGroup", {kRecord}, {kAnswer}, "QZ_ZOPT_GROUP_INFO_S", 72, "int", 4},
    {"QZ_ZOPT_SYS_USERMNG_DelGroup", {kValue}, {}, "int", 4},
    {"QZ_ZOPT_SYS_USERMNG_ModifyGroupInfo", {kRecords, kCount}, {}, "QZ_ZOPT_GROUP_INFO_S", 72},
    {"QZ_ZOPT_SYS_USERMNG_GetGroupList", {kCapacity}, {kRecords, kCount}, "QZ_ZOPT_GROUP_INFO_S", 72},
    {"QZ_ZOPT_SYS_USERMNG_GetAuthorityList", {}, {kRecords, kCount}, "QZ_ZOPT_AUTHORITY_S", 128},
    {"QZ_ZOPT_SYS_GetUserPrewPri", {kRecord}, {kAnswer}, "QZ_ZOPT_USER_LIST_S", 240, "QZ_ZOPT_USER_LIST_S", 240},
    {"QZ_ZOPT_SYS_SetUserPrewPri", {kRecord}, {kAnswer}, "QZ_ZOPT_USER_LIST_S", 240, "QZ_ZOPT_USER_LIST_S", 240},
    // Services.
    {"QZ_ZOPT_PHONE_SetAttr", {kRecord}, {}, "QZ_ZOPT_PHONE_ATTR_S", 300},
    {"QZ_ZOPT_PHONE_GetAttr", {}, {kRecord}, "QZ_ZOPT_PHONE_ATTR_S", 300},
    {"QZ_ZOPT_BWIP_GetAttr", {}, {kRecord}, "QZ_ZOPT_BWIP_ATTR_S", 520},
    {"QZ_ZOPT_BWIP_SetAttr", {kRecord}, {}, "QZ_ZOPT_BWIP_ATTR_S", 520},
    {"QZ_ZOPT_FTP_GetAttr", {}, {kRecord}, "QZ_ZOPT_FTP_ATTR_S", 124},
    {"QZ_ZOPT_FTP_SetAttr", {kRecord}, {}, "QZ_ZOPT_FTP_ATTR_S", 124},
    {"QZ_ZOPT_NETSMS_GetAttr", {}, {kRecord}, "QZ_ZOPT_NETSMS_ATTR_S", 160},
    {"QZ_ZOPT_NETSMS_SetAttr", {kRecord}, {}, "QZ_ZOPT_NETSMS_ATTR_S", 160},
    {"QZ_ZOPT_RTSP_GetAttr", {}, {kRecord}, "QZ_ZOPT_RTSP_ATTR_S", 44},
    {"QZ_ZOPT_RTSP_SetAttr", {kRecord}, {}, "QZ_ZOPT_RTSP_ATTR_S", 44},
    {"QZ_ZOPT_NTP_GetAttr", {}, {kRecord}, "QZ_ZOPT_NTP_ATTR_S", 76},
    {"QZ_ZOPT_NTP_SetAttr", {kRecord}, {}, "QZ_ZOPT_NTP_ATTR_S", 76},
};
// clang-format on

// Every part's place is fixed by its kind: counts follow their records, a
// name or an index comes first.
constexpr bool WellFormed(const MctpMethod& m) {
  if (m.takes.Has(kRecords) != m.takes.Has(kCount)) return false;
  if (m.answers.Has(kRecords) != m.answers.Has(kCount)) return false;
  if (m.answers.Has(kAnswer) != (m.answer_size > 0)) return false;
  const bool carries = m.takes.Has(kRecord) || m.takes.Has(kRecords) || m.takes.Has(kHead) ||
                       m.takes.Has(kValue) || m.answers.Has(kRecord) || m.answers.Has(kRecords) ||
                       m.answers.Has(kValue);
  return carries == (m.size > 0);
}

constexpr bool AllWellFormed() {
  for (const auto& m : kMethods)
    if (!WellFormed(m)) return false;
  return true;
}
static_assert(AllWellFormed(), "a method's parts and sizes disagree");

}  // namespace

std::span<const MctpMethod> MctpMethods() { return kMethods; }

const MctpMethod* FindMctpMethod(std::string_view name) {
  const auto it = std::find_if(std::begin(kMethods), std::end(kMethods),
                               [name](const MctpMethod& m) { return m.name == name; });
  return it == std::end(kMethods) ? nullptr : &*it;
}

}  // namespace dvrsim
