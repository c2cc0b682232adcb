#include "config/page/dvr_config_page.h"

#include "devices/dvr_session.h"

namespace palomer::config {

void CDvrConfigPage::SetSession(DeviceSession* session) { session_ = dynamic_cast<CDevice*>(session); }

bool CDvrConfigPage::CanWrite() const {
  if (!session_) return false;
  std::uint32_t caps[4] = {};
  session_->GetDeviceCaps(caps);
  return (caps[3] & 8u) != 0;
}

}  // namespace palomer::config
