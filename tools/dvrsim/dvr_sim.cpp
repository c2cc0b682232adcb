#include "dvr_sim.h"

#include <poll.h>
#include <string.h>

#include <algorithm>

#include "command_table.h"
#include "sim_wire.h"

namespace dvrsim {
namespace {

constexpr auto kPollSlice = std::chrono::milliseconds(100);

template <class Script>
std::optional<Script> TakeFront(std::deque<std::pair<Script, int>>& queue) {
  if (queue.empty()) return std::nullopt;
  auto& [script, times] = queue.front();
  Script taken = script;
  // times 0 stays for every later request.
  if (times > 0 && --times == 0) queue.pop_front();
  return taken;
}

}  // namespace

DvrSim::DvrSim(DvrSimConfig config) : config_(std::move(config)) { RegisterCommands(*this); }

DvrSim::~DvrSim() { Stop(); }

bool DvrSim::Start() {
  DvrSimConfig c = config();
  if (!device_listener_.Listen(c.address, c.port) || !rpc_listener_.Listen(c.address, c.rpc_port))
    return false;
  if (c.directory && !directory_listener_.Listen(c.address, c.directory_port)) return false;
  MctpSimDevice device;
  device.channels = c.channels;
  device.alarm_inputs = c.alarm_inputs;
  device.model_number = c.model_number;
  device.rpc_port = rpc_listener_.port();
  device.media_port = device_listener_.port();
  mctp_.ResetDevice(device);
  if (!c.rpc_log.empty() && !mctp_.SetRequestLog(c.rpc_log)) return false;
  mctp_.SetTrickle(c.rpc_trickle_bytes, c.rpc_trickle_ms);
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void DvrSim::Stop() {
  if (stopping_.exchange(true)) return;
  if (acceptor_.joinable()) acceptor_.join();
  std::list<Connection> all;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& c : connections_) c.peer->Shutdown();
    all.splice(all.end(), connections_);
  }
  for (auto& c : all)
    if (c.thread.joinable()) c.thread.join();
  device_listener_.Close();
  rpc_listener_.Close();
  directory_listener_.Close();
  changed_.notify_all();
}

void DvrSim::AcceptLoop() {
  struct Listening {
    SimListener* listener;
    Port kind;
  };
  std::vector<Listening> listeners = {{&device_listener_, Port::kDevice},
                                      {&rpc_listener_, Port::kRpc}};
  if (directory_listener_.port() != 0) listeners.push_back({&directory_listener_, Port::kDirectory});
  while (!stopping_.load()) {
    std::vector<pollfd> fds;
    for (const Listening& l : listeners) fds.push_back({l.listener->fd(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), static_cast<int>(kPollSlice.count())) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      const int fd = listeners[i].listener->Accept(std::chrono::milliseconds(0));
      if (fd < 0) continue;
      std::lock_guard<std::mutex> guard(lock_);
      // Finished connections are joined as new ones come.
      for (auto it = connections_.begin(); it != connections_.end();) {
        if (it->done.load()) {
          it->thread.join();
          it = connections_.erase(it);
        } else {
          ++it;
        }
      }
      const std::uint64_t id = ++next_connection_;
      Connection& c = connections_.emplace_back();
      c.peer = std::make_shared<SimPeer>(fd);
      c.thread = std::thread([this, &c, kind = listeners[i].kind, id] {
        Session session(*this, *c.peer, id);
        switch (kind) {
          case Port::kDevice: ServeDevice(session); break;
          case Port::kRpc: ServeRpc(session); break;
          case Port::kDirectory: ServeDirectory(session); break;
        }
        c.peer->Shutdown();  // the client sees the end at once
        c.done.store(true);
      });
    }
  }
}

void DvrSim::ServeDevice(Session& session) {
  std::uint8_t request[kRequestSize];
  std::size_t got = 0;
  while (session.open()) {
    const long n = session.peer().ReadSome(request + got, sizeof request - got, kPollSlice);
    if (n < 0) continue;
    if (n == 0) break;
    LogReceived(session.id(), request + got, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
    if (got < sizeof request) continue;
    got = 0;
    LoggedRequest logged{session.id(), ReadBe(request + 4),
                         std::vector<std::uint8_t>(request, request + sizeof request)};
    LogRequest(logged);
    CommandHandler handler = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock_);
      const auto it = handlers_.find(logged.command);
      if (it != handlers_.end()) handler = it->second;
    }
    if (handler != nullptr) {
      handler(session, logged);
    } else {
      session.Reply(logged.command, ReplyHead(1));
    }
  }
}

void DvrSim::ServeRpc(Session& session) {
  rpc_connections_.fetch_add(1);
  changed_.notify_all();
  mctp_.Serve(session.peer().fd());
}

void DvrSim::ServeDirectory(Session& session) {
  constexpr std::size_t kRecord = 72;
  std::uint8_t request[kRecord];
  std::size_t got = 0;
  while (session.open()) {
    const long n = session.peer().ReadSome(request + got, kRecord - got, kPollSlice);
    if (n < 0) continue;
    if (n == 0) break;
    LogReceived(session.id(), request + got, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
    if (got < kRecord) continue;
    got = 0;
    std::optional<ReplyScript> script;
    {
      std::lock_guard<std::mutex> guard(lock_);
      directory_requests_.push_back(
          {session.id(), ReadLe(request), std::vector<std::uint8_t>(request, request + kRecord)});
      script = TakeFront(directory_scripts_);
    }
    changed_.notify_all();
    const std::string id(reinterpret_cast<const char*>(request + 4),
                         ::strnlen(reinterpret_cast<const char*>(request + 4), kRecord - 4));
    const auto entry = FindDirectoryEntry(id);
    if (!entry && !(script && script->bytes)) {
      session.End();  // unknown identifier: no answer
      break;
    }
    std::vector<std::uint8_t> reply(kRecord, 0);
    if (entry) {
      WriteLe(reply, 0, 50);
      std::copy_n(id.begin(), std::min<std::size_t>(id.size(), 39), reply.begin() + 4);
      std::copy(entry->ip.begin(), entry->ip.end(), reply.begin() + 44);
      reply[48] = static_cast<std::uint8_t>(entry->media_port);
      reply[49] = static_cast<std::uint8_t>(entry->media_port >> 8);
      reply[50] = static_cast<std::uint8_t>(entry->command_port);
      reply[51] = static_cast<std::uint8_t>(entry->command_port >> 8);
    }
    session.ReplyWith(script, std::move(reply));
  }
}

DvrSimConfig DvrSim::config() const {
  std::lock_guard<std::mutex> guard(lock_);
  return config_;
}

void DvrSim::Configure(const std::function<void(DvrSimConfig&)>& change) {
  std::lock_guard<std::mutex> guard(lock_);
  change(config_);
}

void DvrSim::ScriptReply(std::uint32_t command, ReplyScript script, int times) {
  std::lock_guard<std::mutex> guard(lock_);
  reply_scripts_[command].emplace_back(std::move(script), times);
}

void DvrSim::ScriptDirectory(ReplyScript script, int times) {
  std::lock_guard<std::mutex> guard(lock_);
  directory_scripts_.emplace_back(std::move(script), times);
}

void DvrSim::ScriptStream(StreamScript script, int times) {
  std::lock_guard<std::mutex> guard(lock_);
  stream_scripts_.emplace_back(std::move(script), times);
}

void DvrSim::AddDirectoryEntry(const std::string& identifier, DirectoryEntry entry) {
  std::lock_guard<std::mutex> guard(lock_);
  directory_[identifier] = entry;
}

std::optional<ReplyScript> DvrSim::TakeReplyScript(std::uint32_t command) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = reply_scripts_.find(command);
  return it == reply_scripts_.end() ? std::nullopt : TakeFront(it->second);
}

std::optional<StreamScript> DvrSim::TakeStreamScript() {
  std::lock_guard<std::mutex> guard(lock_);
  return TakeFront(stream_scripts_);
}

std::optional<StreamScript> DvrSim::NextStreamScript() const {
  std::lock_guard<std::mutex> guard(lock_);
  if (stream_scripts_.empty()) return std::nullopt;
  return stream_scripts_.front().first;
}

std::optional<DirectoryEntry> DvrSim::FindDirectoryEntry(const std::string& identifier) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = directory_.find(identifier);
  if (it == directory_.end()) return std::nullopt;
  return it->second;
}

void DvrSim::RegisterCommand(std::uint32_t command, CommandHandler handler) {
  std::lock_guard<std::mutex> guard(lock_);
  handlers_[command] = handler;
}

void DvrSim::LogReceived(std::uint64_t connection, const std::uint8_t* data, std::size_t n) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto& log = received_[connection];
    log.insert(log.end(), data, data + n);
  }
  changed_.notify_all();
}

void DvrSim::LogRequest(LoggedRequest request) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back(std::move(request));
  }
  changed_.notify_all();
}

std::vector<LoggedRequest> DvrSim::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

std::vector<LoggedRequest> DvrSim::Requests(std::uint32_t command) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<LoggedRequest> out;
  for (const auto& r : requests_)
    if (r.command == command) out.push_back(r);
  return out;
}

std::vector<std::uint8_t> DvrSim::ReceivedBytes(std::uint64_t connection) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = received_.find(connection);
  return it == received_.end() ? std::vector<std::uint8_t>{} : it->second;
}

std::vector<LiveLog> DvrSim::LiveStreams() const {
  std::lock_guard<std::mutex> guard(lock_);
  return live_;
}

int DvrSim::RunningStreams() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(
      std::count_if(live_.begin(), live_.end(), [](const LiveLog& l) { return !l.ended; }));
}

std::chrono::microseconds DvrSim::StreamTimeSent(int channel) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::chrono::microseconds total{0};
  for (const LiveLog& l : live_)
    if (l.channel == channel) total += l.played;
  return total;
}

std::vector<LoggedRequest> DvrSim::DirectoryRequests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return directory_requests_;
}

bool DvrSim::WaitUntil(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // `done` takes the lock itself: check it outside, wait in short slices.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, std::chrono::milliseconds(20));
  }
  return true;
}

std::size_t DvrSim::BeginLive(std::uint64_t connection, int channel) {
  std::lock_guard<std::mutex> guard(lock_);
  LiveLog log;
  log.connection = connection;
  log.channel = channel;
  log.began = std::chrono::steady_clock::now();
  live_.push_back(std::move(log));
  changed_.notify_all();
  return live_.size() - 1;
}

void DvrSim::LiveSent(std::size_t live, const std::uint8_t* data, std::size_t n) {
  std::lock_guard<std::mutex> guard(lock_);
  LiveLog& log = live_[live];
  log.sent_count += n;
  if (config_.log_streams) log.sent.insert(log.sent.end(), data, data + n);
}

void DvrSim::LivePlayed(std::size_t live, std::chrono::microseconds due) {
  std::lock_guard<std::mutex> guard(lock_);
  live_[live].played = due;
}

void DvrSim::EndLive(std::size_t live) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    live_[live].ended = true;
    live_[live].ended_at = std::chrono::steady_clock::now();
  }
  changed_.notify_all();
}

bool DvrSim::LiveWordsKnown(std::uint32_t connection, std::uint32_t channel) const {
  std::lock_guard<std::mutex> guard(lock_);
  return std::any_of(live_.begin(), live_.end(), [&](const LiveLog& l) {
    return !l.ended && l.connection == connection && l.channel == static_cast<int>(channel);
  });
}

long Session::ReadSome(std::uint8_t* buffer, std::size_t n, std::chrono::milliseconds wait) {
  if (sim_.stopping()) return 0;
  const long got = peer_.ReadSome(buffer, n, wait);
  if (got > 0) sim_.LogReceived(id_, buffer, static_cast<std::size_t>(got));
  return got;
}

bool Session::ReadExactly(std::uint8_t* buffer, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const long r = ReadSome(buffer + got, n - got, kPollSlice);
    if (r == 0) return false;
    if (r > 0) got += static_cast<std::size_t>(r);
  }
  return true;
}

std::vector<std::uint8_t> Session::Reply(std::uint32_t command, std::vector<std::uint8_t> reply) {
  return ReplyWith(sim_.TakeReplyScript(command), std::move(reply));
}

std::vector<std::uint8_t> Session::ReplyWith(const std::optional<ReplyScript>& script,
                                             std::vector<std::uint8_t> reply) {
  if (script) {
    if (script->bytes) reply = *script->bytes;
    for (const auto& [at, value] : script->overwrite) {
      if (reply.size() <= at) reply.resize(at + 1);
      reply[at] = value;
    }
  }
  if (script && script->silent) {
    while (!sim_.stopping() && !peer_.WaitForClose(kPollSlice)) {
    }
    End();
    return reply;
  }
  if (script && script->hold) {
    while (!script->hold->WaitOpen(kPollSlice)) {
      if (sim_.stopping() || peer_.WaitForClose(std::chrono::milliseconds(1))) {
        End();
        return reply;
      }
    }
  }
  if (script && script->delay.count() > 0 && peer_.WaitForClose(script->delay)) {
    End();
    return reply;
  }
  std::size_t n = reply.size();
  if (script && script->close_after) n = std::min(*script->close_after, n);
  if (script && script->stall_after) n = std::min(*script->stall_after, n);
  std::vector<std::size_t> cuts;
  if (script)
    for (std::size_t c : script->split_at)
      if (c > 0 && c < n) cuts.push_back(c);
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(n);
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    if (cut <= from) continue;
    if (from > 0 && script->split_pause.count() > 0) std::this_thread::sleep_for(script->split_pause);
    if (!peer_.WriteAll(reply.data() + from, cut - from)) {
      End();
      return reply;
    }
    from = cut;
  }
  if (script && script->close_after) {
    peer_.Shutdown();
    End();
  } else if (script && script->stall_after) {
    while (!sim_.stopping() && !peer_.WaitForClose(kPollSlice)) {
    }
    End();
  }
  return reply;
}

}  // namespace dvrsim
