/*
 * Implements what the setup pages ask of the program by passing each request to the part that does
 * the work: the application context for the database, the schedule recorder, the alarm switching,
 * or a function supplied in Calls. Its own state is the block of local paths, which LoadLocalPaths
 * has to fill before the pages see the stored values.
 */
#include "core/local_setup/local_setup_services.h"

#include "core/alarms/alarm_switching.h"
#include "base_services/state_file_notice.h"
#include "core/schedule/schedule_recording.h"
#include "core/users/app_context.h"
#include "core/users/operator_context.h"
#include "core/users/operator_notice.h"

namespace palomer {
namespace {

constexpr const char kPathsFile[] = "config.dat";

}  // namespace

LocalSetupServices::LocalSetupServices(const AppContext& app, ScheduleRecording& schedule, AlarmSwitching& alarms,
                                       Calls calls)
    : app_(app), schedule_(schedule), alarms_(alarms), calls_(std::move(calls)) {}

void LocalSetupServices::LoadLocalPaths(const OperatorContext& context, QWidget* parent) {
  StateFileCheck check;
  // The qualified name reaches the free function, which the member of the same name hides. The
  // result is taken over before the check, so the program runs with what was loaded even when the
  // file was damaged and the operator gets a notice.
  paths_ = palomer::LoadLocalPaths(context.StateFiles(), kPathsFile, context.DataFolder(), &check);
  if (check.whole) return;
  const TextLookup text = TextsOf(context);
  TellOperator(context, parent, DamagedFileNotice(text, kPathsFile, check, text("IDS_MSGPATHSRECOVERED")));
}

void LocalSetupServices::RestartDiskRecycling() {
  // The function is optional; without it the request does nothing.
  if (calls_.restart_disk_recycling) calls_.restart_disk_recycling();
}

CADOInterface* LocalSetupServices::Database() const { return app_.Database(); }

DatabaseWriter* LocalSetupServices::DatabaseWrites() const { return app_.DatabaseWrites(); }

int LocalSetupServices::StartScheduleRecord() { return schedule_.Start(); }
void LocalSetupServices::StopScheduleRecord() { schedule_.Stop(); }
bool LocalSetupServices::IsScheduleRecording() const { return schedule_.Running(); }

// Without a save function, told still gets its answer, false, so a page waiting for the result is
// not left hanging.
void LocalSetupServices::SaveDeviceList(std::function<void(bool saved)> told) {
  if (calls_.save_device_list)
    calls_.save_device_list(std::move(told));
  else if (told)
    told(false);
}

void LocalSetupServices::SetAlarmPollMd(int on) { alarms_.SetAlarmPollMd(on); }
void LocalSetupServices::SetAlarmPollIo(int on) { alarms_.SetAlarmPollIo(on); }
void LocalSetupServices::SetAlarmPollInterval(int milliseconds) { alarms_.SetAlarmPollInterval(milliseconds); }
bool LocalSetupServices::IsAlarmPolling() const { return alarms_.IsAlarmPolling(); }

}  // namespace palomer
