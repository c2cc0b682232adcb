#include "vorevi/playback_slots.h"

#include <ctime>
#include <new>
#include <vector>

#include "vorevi/device_base.h"

namespace vorevi {

HandleRegistry<PlaybackSession>& Playbacks() {
  // Tokens 8 apart from those of the device registry: a device handle is
  // never a playback handle.
  // Never destroyed: playback threads may still look handles up while the
  // process exits.
  static HandleRegistry<PlaybackSession>& registry = *new HandleRegistry<PlaybackSession>(0x10008);
  return registry;
}

std::uint32_t PlaybackSlots::DrawIdentifier() const {
  std::uint32_t id = static_cast<std::uint32_t>(std::time(nullptr) % kIdRange);
  for (;;) {
    if (id == 0) id = 1;  // 0 would ask the request for a fresh one
    bool used = false;
    for (const Slot& slot : slots_) used = used || (slot.taken && slot.id == id);
    if (!used) return id;
    id = (id + 1) % kIdRange;
  }
}

QZ_DVR_NET_PLAYBACK_HANDLE PlaybackSlots::Open(int channel, const QZ_DVR_NET_TIME_S& start,
                                               const QZ_DVR_NET_TIME_S& end, int word) {
  if (channel < 0 || channel > kMaxChannel) return nullptr;
  int index = -1;
  std::uint32_t id = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (closing_) return nullptr;
    for (int i = 0; i < kSlots && index < 0; ++i)
      if (!slots_[i].taken) index = i;
    if (index < 0) return nullptr;
    id = DrawIdentifier();
    slots_[index].taken = true;
    slots_[index].id = id;
  }
  // The open talks to the device: the slot is reserved, the lock is free.
  void* const handle = Playbacks().NewToken();
  auto session = std::shared_ptr<PlaybackSession>(new (std::nothrow) PlaybackSession(
      handle, device_.handle(), device_.address(), device_.port()));
  const bool ok = session && session->Open(channel, start, end, word, id) == QZ_DVR_NET_OK;
  std::unique_lock<std::mutex> guard(lock_);
  if (!ok || closing_) {
    slots_[index] = Slot{};
    guard.unlock();
    if (session) session->Close();  // the device closed meanwhile
    return nullptr;
  }
  slots_[index].session = session;
  Playbacks().Add(handle, std::move(session));
  return handle;
}

int PlaybackSlots::Stop(QZ_DVR_NET_PLAYBACK_HANDLE handle) {
  std::shared_ptr<PlaybackSession> session;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (Slot& slot : slots_) {
      if (slot.session && slot.session->handle() == handle) {
        session = std::move(slot.session);
        slot = Slot{};
        break;
      }
    }
  }
  if (!session) return QZ_DVR_NET_OK;
  Playbacks().Remove(handle);
  session->Close();
  return QZ_DVR_NET_OK;
}

void PlaybackSlots::StopAll() {
  std::vector<std::shared_ptr<PlaybackSession>> sessions;
  {
    std::lock_guard<std::mutex> guard(lock_);
    closing_ = true;
    // Slots reserved by an open still in progress are freed by that open.
    for (Slot& slot : slots_) {
      if (!slot.session) continue;
      sessions.push_back(std::move(slot.session));
      slot = Slot{};
    }
  }
  for (auto& session : sessions) {
    Playbacks().Remove(session->handle());
    session->Close();
  }
}

}  // namespace vorevi
