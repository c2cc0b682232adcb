// What the device library's tests share: a simulated DVR per test, opening
// a device on it, and a recorder for the live-data callback.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "XJ_VorEvi.h"
#include "dvr_sim.h"

namespace vorevi::test {

using namespace std::chrono_literals;

// Collects what a channel's callback receives.
class LiveRecorder {
 public:
  static void Callback(QZ_DVR_NET_HANDLE device, int channel, int kind, const char* bytes,
                       int length, void* user);

  std::vector<std::uint8_t> bytes() const;
  std::size_t size() const;
  int losses() const;
  int calls() const;
  int bad_calls() const;  // wrong device, channel or kind
  std::chrono::steady_clock::time_point last_data() const;
  std::chrono::steady_clock::time_point lost_at() const;
  bool WaitForBytes(std::size_t n, std::chrono::milliseconds timeout) const;
  bool WaitForLoss(std::chrono::milliseconds timeout) const;

  QZ_DVR_NET_HANDLE expect_device = nullptr;
  int expect_channel = -1;
  bool keep_bytes = true;  // false: only count them

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<std::uint8_t> bytes_;
  std::size_t count_ = 0;
  int losses_ = 0;
  int calls_ = 0;
  int bad_calls_ = 0;
  std::chrono::steady_clock::time_point last_data_{};
  std::chrono::steady_clock::time_point lost_at_{};
};

class SimTest : public testing::Test {
 protected:
  void TearDown() override;

  // Starts a simulator (stream sources from the H.264 and G.711 fixtures
  // when `with_media`).
  dvrsim::DvrSim& StartSim(dvrsim::DvrSimConfig config = {}, bool with_media = false);
  dvrsim::DvrSimConfig MediaConfig(dvrsim::DvrSimConfig config = {});

  // Opens the device on `sim` (default: the first one) with its credentials;
  // the handle is closed at the end of the test.
  QZ_DVR_NET_HANDLE OpenEx(int* error = nullptr, dvrsim::DvrSim* sim = nullptr,
                           int* model = nullptr, int* stream_type = nullptr,
                           QZ_DVR_NET_LOGIN_INFO_S* login = nullptr);
  void Forget(QZ_DVR_NET_HANDLE handle);

  std::vector<std::unique_ptr<dvrsim::DvrSim>> sims_;
  std::vector<QZ_DVR_NET_HANDLE> handles_;
};

// The 500 bytes a request should have: header with `sequence`, then body.
std::vector<std::uint8_t> ExpectedRequest(std::uint32_t command, std::uint32_t declared_body,
                                          std::uint32_t sequence,
                                          const std::vector<std::uint8_t>& body);
std::uint32_t SequenceOf(const dvrsim::LoggedRequest& request);
// A zero-padded field of `width` bytes holding `text`.
std::vector<std::uint8_t> Padded(const std::string& text, std::size_t width);
void AppendBe(std::vector<std::uint8_t>& out, std::uint32_t v);
void AppendLe(std::vector<std::uint8_t>& out, std::uint32_t v);
std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed);

// A TCP socket bound to 127.0.0.1 on an ephemeral port (not listening: a
// connect to it is refused). The caller closes it.
int BindLoopback(std::uint16_t* port);

}  // namespace vorevi::test
