// The pages of the local setup window, in tab order, each with its title,
// the right an operator needs to see it and how it is made.
#include <functional>
#include <memory>

#include "core/local_setup/dlg_local_setup.h"
#include "core/local_setup/alarm_scale_page.h"
#include "core/local_setup/path_page.h"
#include "core/local_setup/rec_schedule_page.h"
#include "core/local_setup/user_mgr_page.h"
#include "core/users/operator_context.h"
#include "core/users/user_store.h"

namespace palomer {
namespace {

// Describes a page without making it: the registry can ask for its right and title first, and the
// widget comes into being when Create runs the stored function.
class SetupPage : public ui::Page {
 public:
  SetupPage(OperatorContext& op, const char* title_key, int right, std::function<QWidget*(QWidget*)> make)
      : op_(op), title_key_(title_key), right_(right), make_(std::move(make)) {}
  // Looked up at each call. The key is kept as a bare pointer, so it must outlive the page; the
  // string literals below do.
  QString Title() const override { return op_.GetLangText(title_key_); }
  int Right() const override { return right_; }
  QWidget* Create(QWidget* parent) override { return make_(parent); }

 private:
  OperatorContext& op_;
  const char* title_key_;
  int right_;
  std::function<QWidget*(QWidget*)> make_;
};

}  // namespace

// The order of the add calls is the tab order. The stored functions hold op, directory and host by
// reference and run after this method has returned, so these objects must outlive the registry's
// use of them.
void CDlgLocalSetup::RegisterPages(OperatorContext& op, DeviceDirectory& directory, LocalSetupHost& host) {
  auto add = [&](const char* key, int right, std::function<QWidget*(QWidget*)> make) {
    registry_.Register(std::make_unique<SetupPage>(op, key, right, std::move(make)));
  };
  add("IDS_STRSAVESUCCESS", kRightLocalPaths,
      [&op, &host](QWidget* parent) { return new CDlgLocalSetup_Path(op, host, parent); });
  add("IDS_LOCALRECORD", kRightRecordSchedule, [&op, &directory, &host](QWidget* parent) {
    return new CDlgLocalSetup_Rec(op, directory, host, parent);
  });
  add("IDS_USERMGR", kRightUserManagement,
      [&op, &host](QWidget* parent) { return new CDlgUserMgr(op, host, parent); });
  // Two rights joined in one mask, 0x100 | 0x200 = 0x300, as either one admits the operator.
  add("IDS_ALARMSCALE", kRightUserManagement | kRightRemoteConfig,
      [&op, &host](QWidget* parent) { return new CDlgAlarmScale(op, host, parent); });
}

}  // namespace palomer
