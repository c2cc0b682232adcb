// The pages of the remote configuration window: one line per page class,
// with the tabs it fills (set, tab). Tabs without a line show an empty page
// area until their page is built.
#include "config/page_table.h"

#include "config/dvr/dlg_code_video_para.h"
#include "config/dvr/dlg_channel_alarm.h"
#include "config/dvr/dlg_device_alarm.h"
#include "config/dvr/dlg_disk_manage.h"
#include "config/dvr/dlg_email_alarm_setting.h"
#include "config/dvr/dlg_ftp_setting.h"
#include "config/dvr/dlg_ip_firewall.h"
#include "config/dvr/dlg_mobile_para.h"
#include "config/dvr/dlg_network_cfg.h"
#include "config/dvr/dlg_ptz_config.h"
#include "config/dvr/dlg_record_mode.h"
#include "config/dvr/dlg_sms_setting.h"
#include "config/dvr/dlg_system_setting.h"
#include "config/dvr/dlg_password_pri.h"
#include "config/dvr/dlg_version_info.h"
#include "config/ipc_nvr/device_info_page.h"
#include "config/ipc_nvr/dlg_channel_alarm_nvr.h"
#include "config/ipc_nvr/dlg_chn_color_nvr.h"
#include "config/ipc_nvr/dlg_ipc_alarm.h"
#include "config/ipc_nvr/dlg_ipc_email.h"
#include "config/ipc_nvr/dlg_ipc_image_set.h"
#include "config/ipc_nvr/dlg_ipc_net.h"
#include "config/ipc_nvr/dlg_record_mode_nvr.h"
#include "config/ipc_nvr/dlg_shelter_ipc.h"
#include "config/ipc_nvr/dlg_user_nvr.h"
#include "config/ipc_nvr/disk_info_page.h"
#include "config/ipc_nvr/ipc_user_page.h"
#include "config/ipc_nvr/maintenance_page.h"
#include "config/ipc_nvr/mobile_page.h"
#include "config/ipc_nvr/nvr_ptz_page.h"
#include "config/ipc_nvr/time_page.h"
#include "config/ipc_nvr/video_set_page.h"

namespace palomer::config {

PageTable DefaultPageTable() {
  PageTable t = PageTable::StandardTabs();
  t.Add<CDlgCodeVideoPara>({{kSetDvr, 0}});
  t.Add<CDlgRecordMode>({{kSetDvr, 1}});
  t.Add<CDlgDeviceAlarm>({{kSetDvr, 2}});
  t.Add<CDlgChannelAlarm>({{kSetDvr, 3}});
  t.Add<CDlgPTZConfig>({{kSetDvr, 4}});
  t.Add<CDlgEmailAlarmSetting>({{kSetDvr, 7}});
  t.Add<CDlgFtpSetting>({{kSetDvr, 8}});
  t.Add<CDlgSystemSetting>({{kSetDvr, 10}});
  t.Add<CDlgPasswordPri>({{kSetDvr, 9}});
  t.Add<CDlgDiskManage>({{kSetDvr, 11}});
  t.Add<CDlgIpFirewall>({{kSetDvr, 13}});
  t.Add<CDlgSmsSetting>({{kSetDvr, 14}});
  t.Add<CDlgNetworkCfg>({{kSetDvr, 5}});
  t.Add<CDlgMobilePara>({{kSetDvr, 6}});
  t.Add<CDlgVersionInfo>({{kSetDvr, 12}});
  t.Add<CDlgIpcImageSet>({{kSetCamera, 1}});
  t.Add<CDlgChnColorNVR>({{kSetNvr, 1}});
  t.Add<CDlgChannelAlarmNVR>({{kSetCamera, 2}, {kSetNvr, 2}});
  t.Add<CDlgShelterIpc>({{kSetCamera, 3}});
  t.Add<CDlgIpcAlarm>({{kSetNvr, 3}});
  t.Add<CDlgIpcNet>({{kSetCamera, 4}, {kSetNvr, 6}});
  t.Add<CDlgIpcEmail>({{kSetCamera, 6}});
  t.Add<CDlgIpcInit>({{kSetCamera, 8}});
  t.Add<CDlgIpcDeviceInfo>({{kSetCamera, 10}});
  t.Add<CDlgMaintanceNVR>({{kSetNvr, 9}});
  t.Add<CDlgDiskManageNVR>({{kSetNvr, 11}});
  t.Add<CDlgDeviceInfoNVR>({{kSetNvr, 12}});
  t.Add<CDlgIpcMobile>({{kSetCamera, 5}, {kSetNvr, 7}});
  t.Add<CDlgPTZSettingNvrIpc>({{kSetNvr, 5}});
  t.Add<CNvrVideoSet>({{kSetCamera, 0}, {kSetNvr, 0}});
  t.Add<CDlgTimeNVR>({{kSetCamera, 7}, {kSetNvr, 8}});
  t.Add<CDlgIpcUser>({{kSetCamera, 9}});
  t.Add<CDlgUserNVR>({{kSetNvr, 10}});
  t.Add<CDlgRecordModeNVR>({{kSetNvr, 4}});
  return t;
}

}  // namespace palomer::config
