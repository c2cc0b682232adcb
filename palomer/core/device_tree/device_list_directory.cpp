/*
 * Holds the device lists in memory, answers lookups by searching them from the front, and moves
 * them to and from list.dat. Load comes first, as it sets the context and parent window that later
 * saves and notices use. Save then takes one of two ways: written on the spot when there is no
 * save queue or the file is held, otherwise serialized here and posted, with the outcome coming
 * back in a callback. left_as_read_, given_ and failed_at_exit_ carry the state between these
 * calls.
 */
#include "core/device_tree/device_list_directory.h"

#include <QString>
#include <ctime>

#include "base_services/data_folder_saves.h"
#include "base_services/lang_texts.h"
#include "base_services/state_file.h"
#include "core/device_tree/device_list_file.h"
#include "core/device_tree/device_list_start.h"
#include "core/device_tree/device_tree_ctrl.h"
#include "core/device_tree/page_device.h"
#include "core/users/operator_context.h"
#include "core/users/operator_notice.h"

namespace palomer {
namespace {

constexpr const char kListFile[] = "list.dat";

}  // namespace

DeviceListDirectory::DeviceListDirectory() = default;
DeviceListDirectory::~DeviceListDirectory() = default;

CDoubleClkTreeCtrl* DeviceListDirectory::DeviceTree() const {
  return device_page_ ? device_page_->Tree() : nullptr;
}

bool DeviceListDirectory::Load(const OperatorContext& context, QWidget* parent) {
  context_ = &context;
  parent_ = parent;
  DeviceListStart start = OpenDeviceList(context.StateFiles(), kListFile, &lists_, std::time(nullptr));
  // Only this path can return false, for a start without a file; a damaged list still counts as
  // one that was there.
  if (start.check.whole) return start.check.exists;
  const bool offer = start.last_good_whole;
  const int answer = TellOperator(context, parent, DamagedListNotice(start, TextsOf(context)),
                                  offer ? ui::kMbYesNo : ui::kMbOk);
  if (offer && answer == ui::kIdYes) {
    // left_as_read_ stays empty here, so the next Save is not held back by the comparison with
    // what was read.
    lists_ = std::move(start.last_good);
    return true;
  }
  if (offer) TellOperator(context, parent, LastGoodStaysNotice(start, TextsOf(context)));
  // The snapshot covers areas, devices and channels but no window records, so a changed window
  // assignment alone does not make Save write over the file left as it was.
  if (offer || context.StateFiles().IsHeld(kListFile)) left_as_read_ = SerializeDeviceRecords(lists_);
  return true;
}

bool DeviceListDirectory::Save(SaveFailureNotice::When when, std::function<void(bool saved)> told) {
  // Nothing of the operator's making to save: list.dat stays as it was.
  if (left_as_read_ && *left_as_read_ == SerializeDeviceRecords(lists_)) {
    if (told) told(true);
    return true;
  }
  std::string error;
  DataFolderSaves* saves = context_ ? context_->Saves() : nullptr;
  // A file held since the start is refused at once, without the drive.
  if (!saves || context_->StateFiles().IsHeld(kListFile)) {
    // Before Load nothing of list.dat was read at start.
    StateFileRegistry not_read;
    const bool saved =
        SaveDeviceListKeepingLastGood(context_ ? context_->StateFiles() : not_read, kListFile, lists_, &error);
    if (!saved) not_saved_.Tell(context_, parent_, calls_.show_notice, kListFile, error, when);
    if (saved) left_as_read_.reset();
    if (told) told(saved);
    return saved;
  }
  // The bytes are made on the window's thread, so the posted job works on its own copy and never
  // reads lists_ while the operator changes them.
  std::string bytes = SerializeDeviceList(lists_);
  if (given_ && *given_ == bytes) {
    // What the file holds or is about to hold already.
    if (told) told(true);
    return true;
  }
  // Set before the outcome is known, so that an equal save asked for meanwhile is not posted
  // twice; a failure clears it again.
  given_ = bytes;
  left_as_read_.reset();
  // A newer save tells its own outcome.
  failed_at_exit_.reset();
  long long shown = 0;
  // Channel -1 marks an empty window: with 60 of the 64 at -1 the text gets 4.
  for (const auto& w : lists_.windows) shown += w.channel_id != -1;
  std::string what =
      FillFormat(TextsOf(*context_)("IDS_WHATLISTDAT"), {shown, static_cast<long long>(lists_.devices.size())});
  // The current folder is the data folder: the file's name is its path.
  saves->PostFile(
      {kListFile,
       [&files = context_->StateFiles(), bytes = std::move(bytes)](const platform::files::ReplaceTurn& turn,
                                                                   std::string* failure) {
         return SaveDeviceListBytesKeepingLastGood(files, kListFile, bytes, failure, &turn);
       },
       std::move(what)},
      [this, alive = std::weak_ptr<int>(alive_), when, told = std::move(told)](bool saved, const std::string& why) {
        // Must stay ahead of every use of a member, since the directory may be gone by now; told
        // is then not called either.
        if (!alive.lock()) return;
        // The next save writes it again.
        if (!saved) {
          given_.reset();
          if (when == SaveFailureNotice::When::kAtExit)
            failed_at_exit_ = why;
          else
            not_saved_.Tell(context_, parent_, calls_.show_notice, kListFile, why, when);
        } else {
          failed_at_exit_.reset();
        }
        if (told) told(saved);
      });
  return true;
}

void DeviceListDirectory::TellFailureLeftAtExit() {
  if (!failed_at_exit_) return;
  // Taken out and cleared before telling, so a second call has nothing left to tell.
  const std::string why = std::move(*failed_at_exit_);
  failed_at_exit_.reset();
  not_saved_.Tell(context_, parent_, calls_.show_notice, kListFile, why, SaveFailureNotice::When::kAtExit);
}

_ChnlInfo* DeviceListDirectory::FindChannelByKey(int key) const {
  if (key < 0) return nullptr;
  for (const auto& c : lists_.channels)
    if (c && c->id == key) return c.get();
  return nullptr;
}

// Matches by device_id and not by the pointer TieChannelsToDevices sets, so it also works for
// channels not tied yet.
_devInfo* DeviceListDirectory::FindDeviceOfChannel(const _ChnlInfo* channel) const {
  if (!channel) return nullptr;
  for (const auto& d : lists_.devices)
    if (d && d->id == channel->device_id) return d.get();
  return nullptr;
}

_devInfo* DeviceListDirectory::FindDeviceBySession(const DeviceSession* session) const {
  // A device without a connection has a null session too, so a null argument would otherwise match
  // the first such device.
  if (!session) return nullptr;
  for (const auto& d : lists_.devices)
    if (d && d->session == session) return d.get();
  return nullptr;
}

void DeviceListDirectory::ReloadDeviceTree() {
  CDoubleClkTreeCtrl* tree = DeviceTree();
  if (!tree) return;
  tree->RebuildTree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) tree->topLevelItem(i)->setExpanded(true);
  tree->UpdateItemStates();
}

void DeviceListDirectory::RefreshTree(int kind) {
  // Higher bits are ignored: 0x102 gives 2 and refreshes the area page's tree.
  switch (kind & 0xFF) {
    case 0: case 1:
      if (CDoubleClkTreeCtrl* tree = DeviceTree()) tree->RebuildTree();
      break;
    case 2:
      if (calls_.refresh_area_tree) calls_.refresh_area_tree();
      break;
    default: break;
  }
}

void DeviceListDirectory::SyncTreeToSelectedWindow() {
  // A missing call counts as no channel selected, and the tree keeps its selection.
  const int key = calls_.selected_channel_key ? calls_.selected_channel_key() : -1;
  if (key < 0) return;
  if (lists_.device_page_mode) {
    CDoubleClkTreeCtrl* tree = DeviceTree();
    if (tree && tree->isVisible()) tree->SelectChannel(key);
  }
  // The group page's tree follows here once it holds the user groups.
}

}  // namespace palomer
