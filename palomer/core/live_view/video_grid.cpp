/*
 * Arranges the live-view windows on the screen and passes toolbar actions on to them.
 * CreateWindows has to run before the actions that loop over the windows. Layout calls first
 * change the shared state (first window, count, full-screen and single-window flags) and then call
 * LayoutGrid, which places, shows and hides windows from that state. Recording and sound each keep
 * an on/off state that decides what the next press does. The window assignment saved at exit comes
 * from the windows, or from a kept copy that is dropped once an assignment changes.
 */
#include "core/live_view/video_grid.h"

#include <QMetaObject>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base_services/le_bytes.h"
#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_list_file.h"
#include "core/live_view/dlg_video_output.h"
#include "core/live_view/grid_layout.h"
#include "core/users/operator_context.h"
#include "devices/device_session.h"
#include "ui/colour_button.h"
#include "ui/descriptor_reserve.h"
#include "ui/message_box.h"

namespace palomer {
namespace {

// Channels of the group page below this identifier are real channels.
constexpr int kLargestChannelId = 16000;

}  // namespace

VideoGrid::VideoGrid(OperatorContext& context, DeviceDirectory& directory, WindowLauncher& launcher,
                     QWidget* window, Frame frame)
    : context_(context), directory_(directory), launcher_(launcher), window_(window), frame_(std::move(frame)) {}

VideoGrid::~VideoGrid() = default;

void VideoGrid::CreateWindows(QWidget* parent) {
  parent_ = parent;
  for (int i = 0; i < kWindows; ++i) {
    auto* window = new CDlgVideoOutput({context_, directory_, *this, launcher_}, i, parent);
    window->hide();
    // A change in one window is enough to drop the kept assignment, so that the exit saves what
    // the windows really show.
    connect(window, &CDlgVideoOutput::assignmentChanged, this, [this] { kept_assignment_.reset(); });
    windows_[static_cast<std::size_t>(i)] = window;
  }
}

void VideoGrid::SetToolbarButtons(CButtonST* record, CButtonST* sound) {
  record_button_ = record;
  sound_button_ = sound;
}

void VideoGrid::SetScreenSize(int width, int height) {
  screen_width_ = width;
  screen_height_ = height;
}

// --- Selection and the windows ----------------------------------------------

void VideoGrid::SetCurrentWindow(int index) {
  if (index >= 0 && index < kWindows) current_window_ = index;
}

CDlgVideoOutput* VideoGrid::VideoWindow(int index) const {
  if (index < 0 || index >= kWindows) return nullptr;
  return windows_[static_cast<std::size_t>(index)];
}

CDlgVideoOutput* VideoGrid::VideoWindowAt(const QPoint& global_point) const {
  // The visibility test matters because a hidden window keeps its old geometry and could otherwise
  // claim a point that now belongs to another window.
  for (CDlgVideoOutput* v : windows_)
    if (v && v->isVisible() && v->rect().contains(v->mapFromGlobal(global_point))) return v;
  return nullptr;
}

// --- Layout --------------------------------------------------------------------

void VideoGrid::LayoutGrid(int index, int count) {
  // In single-window mode `count` and the first shown window play no part: window `index` gets the
  // whole screen. `first_window_` is left alone, so the earlier layout can come back afterwards.
  if (maximized_) {
    for (int i = 0; i < kWindows; ++i) {
      QWidget* v = windows_[static_cast<std::size_t>(i)];
      if (!v) continue;
      if (i == index) {
        v->setGeometry(0, 0, screen_width_, screen_height_);
        v->show();
        v->raise();
      } else {
        v->hide();
      }
    }
    return;
  }
  count = NormalizedWindowCount(count);
  // 64 cells take in the whole grid, so the layout can only start at window 0.
  if (count == 64) first_window_ = 0;
  const std::vector<QRect> cells = PlaceGrid(count, first_window_, VideoArea(screen_width_, screen_height_, full_screen_));
  // The range follows the number of cells returned. With `first_window_` 16 and 4 cells, windows
  // 16 to 19 are shown, window 16 takes cell 0, and the others are hidden.
  const int first = first_window_, last = first_window_ + static_cast<int>(cells.size());
  for (int i = 0; i < kWindows; ++i) {
    QWidget* v = windows_[static_cast<std::size_t>(i)];
    if (v && (i < first || i >= last)) v->hide();
  }
  for (int i = first; i < last; ++i) {
    QWidget* v = windows_[static_cast<std::size_t>(i)];
    if (!v) continue;
    v->setGeometry(cells[static_cast<std::size_t>(i - first)]);
    v->show();
    v->update();
  }
}

void VideoGrid::RunLayoutCommand(int count) {
  if (maximized_ || full_screen_) return;
  // A negative answer means the button changes nothing, so it is tested before any layout state is
  // written.
  const int first = FirstWindowAfterLayoutButton(count, window_count_, first_window_, current_window_);
  if (first < 0) return;
  first_window_ = first;
  window_count_ = count;
  // A single window is not remembered here: this count is what FullScreen and MaximizeSelected
  // pass on as the layout to show.
  if (count != 1) last_multi_count_ = count;
  LayoutGrid(current_window_, count);
}

void VideoGrid::SetLayoutByCount(int count) {
  switch (count) {
    case 1: case 4: case 9: case 16: case 36: RunLayoutCommand(count); break;
    // A count without a button of its own, such as 25, ends up as 64.
    default: RunLayoutCommand(64); break;
  }
}

void VideoGrid::ShowLayout(int first, int count) {
  // Remembers the layout being left, not the new one: going from 16 windows to 1 stores 16. Unlike
  // RunLayoutCommand, this also works in full-screen and single-window mode.
  if (window_count_ != 1) last_multi_count_ = window_count_;
  first_window_ = std::clamp(first, 0, kWindows - 1);
  window_count_ = count;
  LayoutGrid(first_window_, count);
}

void VideoGrid::RestoreLayout(int count) { SetLayoutByCount(count); }

void VideoGrid::FullScreen() {
  if (!full_screen_) ToggleFullScreen(current_window_, last_multi_count_);
}

void VideoGrid::MaximizeSelected() {
  if (!maximized_) ToggleMaximizeWindow(current_window_, last_multi_count_);
}

// The flags must change before LayoutGrid runs, as it reads both of them. Leaving full screen
// clears both modes and brings the chrome back.
void VideoGrid::ToggleFullScreen(int index, int count) {
  if (full_screen_) {
    full_screen_ = false;
    maximized_ = false;
    LayoutGrid(index, count);
    if (frame_.show_chrome) frame_.show_chrome(true);
    return;
  }
  full_screen_ = true;
  // A maximized window has already hidden the chrome, so switching from that mode to full screen
  // only swaps the flags.
  if (maximized_) {
    maximized_ = false;
  } else if (frame_.show_chrome) {
    frame_.show_chrome(false);
  }
  LayoutGrid(index, count);
}

// Leaving selects window `index` and lays out `count` windows; entering ignores `count`.
// `window_count_` is not touched either way, so WindowCount() goes on giving the layout's count
// while one window fills the screen.
void VideoGrid::ToggleMaximizeWindow(int index, int count) {
  if (maximized_) {
    SetCurrentWindow(index);
    maximized_ = false;
    full_screen_ = false;
    LayoutGrid(index, count);
    if (frame_.show_chrome) frame_.show_chrome(true);
    return;
  }
  maximized_ = true;
  if (full_screen_) {
    full_screen_ = false;
  } else if (frame_.show_chrome) {
    frame_.show_chrome(false);
  }
  if (parent_) parent_->update();
  LayoutGrid(index, 1);
}

// `last_multi_count_` stays as it was, so the last layout of several windows is still known.
void VideoGrid::ShowAlone(int index) {
  SetCurrentWindow(index);
  first_window_ = index;
  window_count_ = 1;
  LayoutGrid(index, 1);
}

// Only sets the values and places nothing; a LayoutGrid call has to follow to show them. That call
// also returns `first_window_` to 0, as the count is 64.
void VideoGrid::ResetLayoutState() {
  current_window_ = 0;
  window_count_ = 64;
  last_multi_count_ = 64;
}

// --- Drags -----------------------------------------------------------------------

void VideoGrid::BeginDrag(int index) {
  // EndDrag clears only this flag, so DragSource() still names the last source after the drag is
  // over.
  dragging_ = true;
  drag_source_ = index;
}

void VideoGrid::PostVideoWindowSelect(int index) {
  // Queued, so the selection is handled from the event loop after the caller has returned. With
  // the grid as context object, Qt drops the call if the grid is destroyed first.
  QMetaObject::invokeMethod(this, [this, index] { OnVideoWindowSelect(0, index); }, Qt::QueuedConnection);
}

int VideoGrid::OnVideoWindowSelect(int, int lparam) {
  if (lparam < 0 || lparam >= kWindows) return -1;
  last_select_ = lparam;
  return 0;
}

// --- Sound and recording -------------------------------------------------------

void VideoGrid::SetSoundTooltip(int on) {
  if (sound_button_) sound_button_->SetTooltipText(context_.GetLangText(on ? "IDS_STRMUTE" : "IDS_STRMUTEOFF"), true);
}

void VideoGrid::WindowSoundOn(int index) {
  if (CDlgVideoOutput* v = VideoWindow(index)) v->SoundOn();
}

void VideoGrid::WindowSoundOff(int index) {
  if (CDlgVideoOutput* v = VideoWindow(index)) v->SoundOff();
}

bool VideoGrid::AnyWindowRecords() const {
  for (const CDlgVideoOutput* v : windows_)
    if (v && v->IsRecording()) return true;
  return false;
}

void VideoGrid::UpdateRecordButton() {
  // Only ever switches the state off, and only once the last recording has ended; switching it on
  // is left to RecordAll.
  if (!record_state_ || AnyWindowRecords()) return;
  record_state_ = 0;
  if (record_button_) record_button_->SetTooltipText(QStringLiteral("RECORD START"));
}

void VideoGrid::RecordAll() {
  // The direction is fixed once for the whole pass, so windows that start or stop on the way
  // cannot change it for the rest.
  const bool start = !record_state_;
  // Windows that could not start say why in one box, each reason once: a
  // record folder that takes no file is named once, with the system's
  // reason, and written to the log once; a channel the system gave no file
  // for is named with the reason.
  QStringList problems;
  // Holds the first window that gave each distinct line. Writing to the log waits until after the
  // loop, when the descriptor reserve is on loan.
  std::vector<std::pair<CDlgVideoOutput*, const char*>> logged;
  for (int i = 0; i < kWindows; ++i) {
    if (!start) {
      VideoWindow(i)->StopRecord();
      continue;
    }
    if (const char* problem = VideoWindow(i)->ToolbarStartRecord()) {
      const QString line = VideoWindow(i)->RecordProblemLine(problem);
      if (problems.contains(line)) continue;
      problems.append(line);
      logged.emplace_back(VideoWindow(i), problem);
    }
  }
  // On while anything records (or waits for its folder to record), so
  // that the next press stops it; off when nothing could start.
  record_state_ = start && AnyWindowRecords();
  if (record_button_)
    record_button_->SetTooltipText(
        context_.GetLangText(record_state_ ? "IDS_MENU_VIDEO_LOCALRECORD_STOP" : "IDS_MENU_VIDEO_LOCALRECORD"), true);
  if (problems.isEmpty()) return;
  // Told with the descriptors held back: the reason may be that the
  // recordings took every other one.
  const ui::DescriptorReserveLoan reserve;
  for (const auto& [window, problem] : logged) window->LogRecordProblem(problem);
  ui::MessageBox(window_, problems.join(QLatin1Char('\n')), QStringLiteral("Palomer"));
}

bool VideoGrid::HasSound(int index) const {
  const CDlgVideoOutput* window = VideoWindow(index);
  const int id = window->ChannelKey();
  // Identifiers from 0 to 15999 pass; -1 and 16000 do not.
  if (id < 0 || id >= kLargestChannelId) return false;
  const _devInfo* device = directory_.FindDeviceOfChannel(directory_.FindChannelByKey(id));
  if (!device) return false;
  // A camera counts as having sound even without a session, while a DVR needs an open session that
  // grants the right.
  if (device->kind == kDeviceKindCamera) return true;
  return device->session && device->session->Permits(SessionRight::kDeviceSound);
}

// Windows without sound are passed over in both directions, but the state and the tooltip change
// even if no window has sound.
void VideoGrid::ToggleSound() {
  if (sound_state_) {
    for (int i = 0; i < kWindows; ++i)
      if (HasSound(i)) WindowSoundOff(i);
    sound_state_ = 0;
    SetSoundTooltip(0);
  } else {
    for (int i = 0; i < kWindows; ++i)
      if (HasSound(i)) WindowSoundOn(i);
    sound_state_ = 1;
    SetSoundTooltip(1);
  }
}

void VideoGrid::SnapshotSelected() {
  if (CDlgVideoOutput* w = VideoWindow(current_window_)) w->OnSnapshot();
}

// --- Channels of the windows ------------------------------------------------------

int VideoGrid::ReleaseWindowOfChannel(int channel_id) {
  // Only the first window showing the channel is asked. One that shows it but is not active gives
  // 0 and keeps its channel.
  if (channel_id < 0) return -1;
  for (CDlgVideoOutput* v : windows_) {
    if (!v || v->ChannelKey() != channel_id) continue;
    if (!v->IsActive()) return 0;
    return v->RemoveChannel(channel_id);
  }
  return -1;
}

void VideoGrid::CloseEveryWindow() {
  // The operator replaces the whole assignment: a kept one goes too.
  kept_assignment_.reset();
  for (int i = 0; i < kWindows; ++i) {
    CDlgVideoOutput* window = VideoWindow(i);
    window->ClearWindow();
    window->update();
  }
}

void VideoGrid::SaveWindowAssignments() {
  for (int i = 0; i < kWindows; ++i) {
    WndAssignRecord& r = directory_.Lists().windows[static_cast<std::size_t>(i)];
    const CDlgVideoOutput* v = windows_[static_cast<std::size_t>(i)];
    r.window = i;
    // A missing window is written as channel -1 with an empty caption, so nothing stale stays in
    // its record.
    r.channel_id = v ? v->ChannelKey() : -1;
    le::SetText(r.caption, v ? v->SavedCaption().toStdString() : std::string());
  }
}

// Takes a copy of the records, so later changes to the lists do not alter what is put back at
// exit.
void VideoGrid::KeepSavedAssignment() { kept_assignment_ = directory_.Lists().windows; }

void VideoGrid::SaveWindowAssignmentsAtExit() {
  if (kept_assignment_)
    directory_.Lists().windows = *kept_assignment_;
  else
    SaveWindowAssignments();
}

}  // namespace palomer
