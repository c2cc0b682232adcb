/*
 * Runs a disk format as a background conversation with the device: Start launches one worker,
 * which sends the start request and then polls until the state is no longer in progress, a request
 * fails or it is stopped. Progress and failures go to the sink, and `running_` keeps a second
 * format from starting meanwhile.
 */
#include "vorevi/disk_format.h"

#include <array>

#include "vorevi/byte_order.h"
#include "vorevi/device_base.h"
#include "vorevi/exchange.h"
#include "vorevi/request_packet.h"
#include "vorevi/worker_stop.h"

namespace vorevi {
namespace {

constexpr std::uint32_t kCommandFormat = 20;
constexpr std::uint32_t kStepStart = 283;
constexpr std::uint32_t kStepProgress = 284;
constexpr std::uint32_t kInProgress = 8;

int StateNotice(std::uint32_t state) {
  switch (state) {
    case 1: return QZ_DVR_NET_FORMAT_STATE_1;
    case 2: return QZ_DVR_NET_FORMAT_STATE_2;
    case 4: return QZ_DVR_NET_FORMAT_STATE_4;
    case kInProgress: return QZ_DVR_NET_FORMAT_IN_PROGRESS;
    default: return QZ_DVR_NET_FORMAT_STATE_OTHER;
  }
}

}  // namespace

int DiskFormat::Start(const int* params) {
  std::lock_guard<std::mutex> guard(lock_);
  if (running_.load(std::memory_order_acquire)) return QZ_DVR_NET_E_FORMAT_RUNNING;
  params_[0] = params[0];
  params_[1] = params[1];
  // A worker that ended by itself is stopped before its object is reused, and an abort left on the
  // shared connection is cleared for the new run.
  worker_.Stop();
  conn_.ClearAbort();
  conn_.SetAddress(device_.address(), device_.port());
  // Set before the worker starts, because Run clears it at its end: set afterwards, it could
  // overwrite a quick worker's clear and refuse later formats.
  running_.store(true, std::memory_order_release);
  if (!worker_.Start("vv-format", device_.handle(), [this] { Run(); })) {
    running_.store(false, std::memory_order_release);
    return QZ_DVR_NET_E_THREAD;
  }
  return QZ_DVR_NET_OK;
}

bool DiskFormat::Ask(std::uint32_t step, std::uint8_t answer[4]) {
  if (!conn_.Connect()) {
    sink_.Report(worker_, QZ_DVR_NET_FORMAT_NO_CONNECTION, 0);
    return false;
  }
  std::array<std::uint8_t, 8> body{};
  PutBe32(body.data(), step);
  PutBe32(body.data() + 4, 8);
  RequestPacket packet(kCommandFormat, 28 - kRequestHeaderSize, body);
  if (!conn_.SendAll(packet.data(), packet.size())) {
    conn_.Close();
    sink_.Report(worker_, QZ_DVR_NET_TASK_SEND_FAILED, 0);
    return false;
  }
  const bool answered = ReceiveWithin(conn_, answer, 4, kAnswerWaitMs);
  conn_.Close();
  if (!answered) sink_.Report(worker_, QZ_DVR_NET_FORMAT_STATE, QZ_DVR_NET_FORMAT_NO_ANSWER);
  return answered;
}

void DiskFormat::Run() {
  std::uint8_t answer[4] = {};
  if (Ask(kStepStart, answer)) {
    // The arrival of four bytes counts as acceptance; their content is not examined here.
    sink_.Report(worker_, QZ_DVR_NET_FORMAT_STATE, QZ_DVR_NET_FORMAT_ACCEPTED);
    bool going = worker_.Pause(std::chrono::milliseconds(kFirstPollDelayMs));
    while (going && Ask(kStepProgress, answer)) {
      const std::uint32_t state = GetLe32(answer);
      sink_.Report(worker_, QZ_DVR_NET_FORMAT_STATE, StateNotice(state));
      // Bytes 08 00 00 00 give state 8 and another poll after a second; another state ends the
      // loop after its notice, as does a pause that returns false.
      going = state == kInProgress && worker_.Pause(std::chrono::milliseconds(kPollDelayMs));
    }
  }
  running_.store(false, std::memory_order_release);
}

void DiskFormat::Stop() {
  StopConnectionWorker(conn_, worker_);
  running_.store(false, std::memory_order_release);
}

}  // namespace vorevi
