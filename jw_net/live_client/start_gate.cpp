#include "jw_net/live_client/start_gate.h"

namespace jwnet::live {

void StartGate::Open() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    open_.store(true, std::memory_order_release);
  }
  opened_.notify_all();
}

void StartGate::WaitOpen() {
  if (open()) return;
  std::unique_lock<std::mutex> lock(lock_);
  opened_.wait(lock, [this] { return open(); });
}

void StartGate::OnData(int type, const uint8_t* data, std::size_t size, uint32_t timestamp,
                       const LiveMediaInfo& info) {
  WaitOpen();
  target_->OnData(type, data, size, timestamp, info);
}

void StartGate::OnMessage(int type, const uint8_t* data, std::size_t size, uint32_t timestamp) {
  WaitOpen();
  target_->OnMessage(type, data, size, timestamp);
}

void StartGate::OnLost() {
  WaitOpen();
  target_->OnLost();
}

void StartGate::OnNotify(int state, bool for_session, const LiveMediaInfo* info) {
  WaitOpen();
  target_->OnNotify(state, for_session, info);
}

}  // namespace jwnet::live
