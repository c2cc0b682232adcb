#include "maintenance_state.h"

namespace dvrsim {
namespace {

constexpr std::size_t kDefaultConfigBlock = 65536;

}  // namespace

MaintenanceState::MaintenanceState() {
  config_block_.resize(kDefaultConfigBlock);
  for (std::size_t i = 0; i < config_block_.size(); ++i)
    config_block_[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  format_states_ = {8, 1};
}

std::vector<std::uint8_t> MaintenanceState::TalkReceived() const {
  std::lock_guard<std::mutex> guard(lock_);
  return talk_received_;
}

std::size_t MaintenanceState::ToneSent() const {
  std::lock_guard<std::mutex> guard(lock_);
  return tone_sent_;
}

int MaintenanceState::TalkStops(std::uint32_t command) const {
  std::lock_guard<std::mutex> guard(lock_);
  return talk_stops_[command == 28 ? 1 : 0];
}

void MaintenanceState::SetConfigBlock(std::vector<std::uint8_t> block) {
  std::lock_guard<std::mutex> guard(lock_);
  config_block_ = std::move(block);
}

std::vector<std::uint8_t> MaintenanceState::ConfigBlock() const {
  std::lock_guard<std::mutex> guard(lock_);
  return config_block_;
}

void MaintenanceState::SetFormatStates(std::vector<std::uint32_t> states) {
  std::lock_guard<std::mutex> guard(lock_);
  format_states_.assign(states.begin(), states.end());
}

std::vector<UpgradeLog> MaintenanceState::Upgrades() const {
  std::lock_guard<std::mutex> guard(lock_);
  return upgrades_;
}

void MaintenanceState::AddTalkReceived(const std::uint8_t* data, std::size_t n) {
  std::lock_guard<std::mutex> guard(lock_);
  talk_received_.insert(talk_received_.end(), data, data + n);
}

void MaintenanceState::AddToneSent(std::size_t n) {
  std::lock_guard<std::mutex> guard(lock_);
  tone_sent_ += n;
}

void MaintenanceState::CountTalkStop(std::uint32_t command) {
  std::lock_guard<std::mutex> guard(lock_);
  ++talk_stops_[command == 28 ? 1 : 0];
}

std::uint32_t MaintenanceState::NextFormatState() {
  std::lock_guard<std::mutex> guard(lock_);
  if (format_states_.empty()) return 1;
  const std::uint32_t state = format_states_.front();
  format_states_.pop_front();
  return state;
}

std::size_t MaintenanceState::BeginUpgrade(std::string device_file, std::uint32_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  UpgradeLog log;
  log.device_file = std::move(device_file);
  log.size = size;
  upgrades_.push_back(std::move(log));
  return upgrades_.size() - 1;
}

void MaintenanceState::UpgradeFirstPiece(std::size_t upgrade, std::vector<std::uint8_t> bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  upgrades_[upgrade].first_piece = std::move(bytes);
}

void MaintenanceState::UpgradeData(std::size_t upgrade, const std::uint8_t* data, std::size_t n) {
  std::lock_guard<std::mutex> guard(lock_);
  auto& file = upgrades_[upgrade].file;
  file.insert(file.end(), data, data + n);
}

void MaintenanceState::UpgradeComplete(std::size_t upgrade) {
  std::lock_guard<std::mutex> guard(lock_);
  upgrades_[upgrade].complete = true;
}

}  // namespace dvrsim
