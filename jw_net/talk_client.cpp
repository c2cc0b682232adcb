/*
 * Runs the talk connection: it connects, sends the invite, reads the reply, acknowledges the
 * session and then sends one packet per audio frame. Two mutexes share the work: one is held
 * through a whole exchange or send, the other only while the socket member is read or replaced.
 * Because the second is never held during network waits, a stop can reach the socket while a frame
 * is being sent. The exported functions find the login and pass the call to its talk client.
 */
#include "talk_client.h"

#include <sys/socket.h>

#include <chrono>
#include <string>

#include "login.h"
#include "reply_text.h"
#include "settings.h"
#include "talk_messages.h"

namespace jwnet {
namespace {

constexpr int kTalkWaitMs = 10000;

// The invite reply: up to kMaxInviteReply bytes, read until it holds every
// field with its line complete, the whole message (header and the body its
// Content-Length announces) has come, the device closes, or kTalkWaitMs pass.
std::string ReadInviteReply(int fd) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kTalkWaitMs);
  std::string reply;
  char chunk[kMaxInviteReply];
  while (reply.size() < kMaxInviteReply) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    // Asking for one byte returns as soon as anything arrives; asking for a full chunk would wait
    // until it was filled or the time ran out.
    const std::size_t n = TcpRecvSome(fd, chunk, 1, static_cast<int>(left.count()));
    if (n == 0) break;
    reply.append(chunk, n);
    // Takes whatever else is already there without waiting, and no more than the 512-byte limit
    // leaves room for. A close or error is noticed by the next wait.
    const ssize_t more = ::recv(fd, chunk, kMaxInviteReply - reply.size(), MSG_DONTWAIT);
    if (more > 0) reply.append(chunk, static_cast<std::size_t>(more));
    // The line end matters: "Audio-Port: 12" would parse, though the rest of 1200 may still be on
    // its way.
    if (reply.back() == '\n' && ParseTalkInviteReply(reply)) break;
    // A whole message has come (a refusal, or a reply that lacks a field).
    const auto whole = HttpMessageSize(reply);
    if (whole && reply.size() >= *whole) break;
  }
  return reply;
}

}  // namespace

int TalkClient::Start(const std::string& address, uint16_t port, int connect_timeout_ms) {
  // Before io_mutex_ is taken, because Stop locks it too and a std::mutex cannot be locked twice
  // by one thread.
  Stop();
  std::lock_guard io(io_mutex_);
  const Settings settings = CurrentSettings();
  const TalkAccount account{settings.talk_user, settings.talk_password};

  Socket s;
  if (TcpConnect(address.c_str(), port, connect_timeout_ms, &s) != 0) return -1;
  const auto invite = BuildTalkInvite(address, port, account);
  if (!invite || !TcpSendAll(s.get(), invite->data(), invite->size(), kTalkWaitMs)) return -1;

  const std::string reply = ReadInviteReply(s.get());
  const auto parsed = ParseTalkInviteReply(reply);
  if (!parsed) return -1;

  const auto ack = BuildTalkAck(address, port, account, parsed->session_id);
  if (!ack || !TcpSendAll(s.get(), ack->data(), ack->size(), kTalkWaitMs)) return -1;

  std::lock_guard state(state_mutex_);
  // The socket is published only after the acknowledgement has gone out, so Send cannot use a
  // half-open session; on an earlier failure the local socket closes itself.
  socket_ = std::move(s);
  return 0;
}

int TalkClient::Send(const char* data, int length, uint32_t timestamp_low, uint32_t timestamp_high) {
  if (data == nullptr || length <= 0 || static_cast<std::size_t>(length) > kMaxTalkFrame) return -1;
  std::lock_guard io(io_mutex_);
  int fd;
  {
    std::lock_guard state(state_mutex_);
    // The copied descriptor stays valid after this lock is released: Stop needs io_mutex_, held
    // here, before it closes the socket.
    fd = socket_.get();
  }
  if (fd < 0) return -1;
  // The halves form one 64-bit value: high 1 and low 5 give 4294967301.
  const uint64_t timestamp = static_cast<uint64_t>(timestamp_high) << 32 | timestamp_low;
  const auto packet =
      BuildTalkPacket(reinterpret_cast<const unsigned char*>(data), static_cast<std::size_t>(length),
                      TalkPayloadType(1), sequence_, timestamp);
  return TcpSendAll(fd, packet.data(), packet.size(), kTalkWaitMs) ? 0 : -1;
}

void TalkClient::Stop() {
  Socket closing;
  {
    std::lock_guard state(state_mutex_);
    // The shutdown comes before waiting for io_mutex_; otherwise Stop could sit out a sender's
    // wait of up to 10 seconds. The two locks are not held together here, so the order used in
    // Start and Send cannot deadlock with it.
    socket_.Shutdown();
    closing = std::move(socket_);
  }
  // A sender still inside Send has been woken by the shutdown; close once it is done.
  std::lock_guard io(io_mutex_);
  closing.Close();
}

}  // namespace jwnet

JW_NET_API int JW_NET_StartTalk(JW_NET_LOGIN handle, int, int) {
  jwnet::Login* login = jwnet::LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_HANDLE;
  if (login->direct == nullptr) return JW_NET_ERR_FAILED;  // talk is for direct logins
  return login->talk.Start(login->endpoint.address, login->endpoint.port,
                           login->endpoint.connect_timeout_ms.load());
}

JW_NET_API int JW_NET_StopTalk(JW_NET_LOGIN handle) {
  jwnet::Login* login = jwnet::LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_HANDLE;
  login->talk.Stop();
  return 0;
}

JW_NET_API int JW_NET_SendTalkData(JW_NET_LOGIN handle, const char* data, int length, uint32_t timestamp_low,
                                   uint32_t timestamp_high) {
  jwnet::Login* login = jwnet::LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_HANDLE;
  return login->talk.Send(data, length, timestamp_low, timestamp_high);
}
