/*
 * Accepts connections on one thread and serves each on a thread of its own, choosing command or
 * HTTP handling by the first eight bytes. A command is read whole, turned by Prepare into a reply
 * with the matching script applied, then sent with that script's cuts and pauses. Scripts,
 * records, contents and logs are shared under one non-recursive mutex, which is released before a
 * socket is read or written. Stop ends the accept thread first, then wakes and joins the
 * connection threads.
 */
#include "ipc_sim.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "command_log_file.h"
#include "sim_socket.h"

namespace ipcsim {
namespace {

constexpr int kRequestWaitMs = 10000;
constexpr int kCloseWaitMs = 10000;
constexpr int kTalkIdleMs = 30000;
// Bounds the buffer that ServeCommand sizes from the length a client announces.
constexpr std::size_t kMaxRequest = 65536;
constexpr std::size_t kMaxLogReply = 4007;
constexpr uint32_t kStreamNumberCode = 0x15487132;

void PutU64(std::vector<uint8_t>& out, std::size_t at, uint64_t v) {
  PutU32(out, at, static_cast<uint32_t>(v));
  PutU32(out, at + 4, static_cast<uint32_t>(v >> 32));
}

// Builds 4 + 2 * 40 = 84 bytes; the loop gives signals 80 and 60 and security words 0 and 1.
std::vector<uint8_t> DefaultWifi() {
  std::vector<uint8_t> out;
  const char* names[] = {"sim-office", "sim-lab"};
  AppendU32(out, 2);
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> rec(40, 0);
    std::memcpy(rec.data(), names[i], std::strlen(names[i]));
    PutU32(rec, 32, static_cast<uint32_t>(80 - 20 * i));
    PutU32(rec, 36, static_cast<uint32_t>(i));
    out.insert(out.end(), rec.begin(), rec.end());
  }
  return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

IpcSim::IpcSim(Options options)
    : options_(options), records_(options.nvr, options.channels, options.admin_user, options.admin_password) {
  // A stand-in picture: the markers of a JPEG file around a short filler.
  snapshot_.bytes = {0xFF, 0xD8, 0xFF, 0xE0};
  // The cast wraps at 256, so the filler repeats 00 to FF; with the markers the picture has 4 +
  // 1000 + 2 = 1006 bytes.
  for (int i = 0; i < 1000; ++i) snapshot_.bytes.push_back(static_cast<uint8_t>(i));
  snapshot_.bytes.insert(snapshot_.bytes.end(), {0xFF, 0xD9});
  wifi_ = DefaultWifi();
  log_ = Bytes("2013-08-15 00:00:00 system start\n");
}

// The connection threads write to the log file through Prepare, so they must be joined before it
// is closed.
IpcSim::~IpcSim() {
  Stop();
  if (log_file_) std::fclose(log_file_);
}

bool IpcSim::SetLogFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return false;
  std::lock_guard lock(mutex_);
  // The old file is closed only once the new one is open, so a failed call leaves the current log
  // running.
  if (log_file_) std::fclose(log_file_);
  log_file_ = f;
  return true;
}

bool IpcSim::Start(uint16_t port) {
  listen_fd_ = ListenLoopback(port, &port_);
  if (listen_fd_ < 0) return false;
  stopping_ = false;
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void IpcSim::Stop() {
  // Without a running accept thread there is nothing to undo, so a second call, or the destructor
  // after Stop, returns here.
  if (!accept_thread_.joinable()) return;
  {
    // Setting the flag under the mutex keeps a thread in Pause from missing the wake-up between
    // its check of the flag and its sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The accept thread polls the listening socket, so it has to end before that descriptor is
  // closed.
  accept_thread_.join();
  ::close(listen_fd_);
  listen_fd_ = -1;
  // The list is moved out and joined without the lock, because each Serve needs the mutex to
  // finish. The shutdown wakes threads blocked on their sockets; closing the descriptors stays
  // with Serve.
  std::list<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    for (auto& c : connections_)
      if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    connections.swap(connections_);
  }
  for (auto& c : connections) c->thread.join();
}

void IpcSim::AcceptLoop() {
  while (!Stopping()) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The short timeout lets the loop notice a stop within about 50 ms, since the condition
    // variable does not wake a poll.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Forget connections that have ended.
    for (auto it = connections_.begin(); it != connections_.end();) {
      // Serve sets `done` as its last step under the mutex, so a thread seen as done here needs
      // the lock no more and joining it cannot deadlock.
      if ((*it)->done) {
        (*it)->thread.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    // An index, not a reference, because the vector of logs may move its elements as later
    // connections are added; entries are not removed, so it stays valid.
    c->log_index = connection_logs_.size();
    connection_logs_.emplace_back();
    // The list owns the object through a pointer, so this address holds until the thread has been
    // joined.
    Connection* raw = c.get();
    c->thread = std::thread([this, raw] { Serve(raw); });
    connections_.push_back(std::move(c));
  }
}

// The first bytes are only peeked at, so the chosen handler reads the request from its start. One
// to seven bytes count as HTTP; none at all just closes the connection.
void IpcSim::Serve(Connection* c) {
  uint8_t first[8];
  const std::size_t n = PeekUpTo(c->fd, first, sizeof first, kRequestWaitMs);
  if (n == sizeof first && IsCommandMagic(first)) {
    ServeCommand(c);
  } else if (n > 0) {
    {
      std::lock_guard lock(mutex_);
      connection_logs_[c->log_index].http = true;
    }
    ServeHttp(c);
  }
  // Closing and clearing the descriptor under the mutex keeps Stop from shutting down a number the
  // system has since given to another socket.
  std::lock_guard lock(mutex_);
  ::close(c->fd);
  c->fd = -1;
  connection_logs_[c->log_index].closed = true;
  c->done = true;
}

void IpcSim::LogBytes(Connection* c, const uint8_t* data, std::size_t n) {
  std::lock_guard lock(mutex_);
  auto& log = connection_logs_[c->log_index].received;
  log.insert(log.end(), data, data + n);
}

// Takes the mutex itself, so callers must not hold it; it is released during the wait.
void IpcSim::Pause(int ms) const {
  if (ms <= 0) return;
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Stopping(); });
}

// Returns a copy of the first script that applies and uses up its count. The search ends there, so
// the counters of scripts further down the list do not advance for this command.
std::optional<Script> IpcSim::TakeScript(const Request& request) {
  std::lock_guard lock(mutex_);
  const auto it = scripts_.find(request.code);
  if (it == scripts_.end()) return std::nullopt;
  auto& list = it->second;
  for (auto s = list.begin(); s != list.end(); ++s) {
    if (s->channel && ChannelOfRequest(request) != *s->channel) continue;
    // With nth 2 the first matching command raises the count to 1 and is passed over; the second
    // makes it 2 and takes the script, which is then erased.
    if (s->nth > 0 && ++s->counted != s->nth) continue;
    Script taken = *s;
    // A script with times 2 drops to 1, then to 0 and is erased; with -1 it stays until replaced
    // or cleared.
    if (s->nth > 0 || (s->times > 0 && --s->times == 0)) list.erase(s);
    if (list.empty()) scripts_.erase(it);
    return taken;
  }
  return std::nullopt;
}

// A payload too short to hold the channel counts as channel 0.
int IpcSim::ChannelOfRequest(const Request& request) {
  const auto& p = request.payload;
  // A set names its channel where the record it writes keeps it.
  const auto written = SpecForSet(request.code);
  switch (ChannelFieldOf(written ? written->get_code : request.code)) {
    case ChannelField::kByte: return p.size() >= 5 ? p[4] : 0;
    case ChannelField::kWord: return p.size() >= 8 ? static_cast<int>(GetU32(p.data() + 4)) : 0;
    default: return -1;
  }
}

void IpcSim::ServeCommand(Connection* c) {
  std::vector<uint8_t> bytes(12);
  if (ReadUpTo(c->fd, bytes.data(), 12, kRequestWaitMs) < 12) return;
  const uint32_t total = GetU32(bytes.data() + 8);
  // Checked before the buffer grows; the lower bound also keeps `total - 12` from wrapping below
  // zero.
  if (total < kFrameHeader || total > kMaxRequest) {
    LogBytes(c, bytes.data(), bytes.size());
    return;
  }
  bytes.resize(total);
  const std::size_t got = ReadUpTo(c->fd, bytes.data() + 12, total - 12, kRequestWaitMs);
  // Logged before the length check, so a request cut short is still recorded as far as it came.
  LogBytes(c, bytes.data(), 12 + got);
  if (got < total - 12) return;
  const auto request = ParseRequest(bytes);
  if (!request) return;

  const Prepared prepared = Prepare(*request);
  const Script& script = prepared.script;
  if (script.refuse) return;

  SendReply(c, prepared.reply, script);
  if (script.close_after) return;
  // Holds the connection open for up to a day without another byte; Stop ends the wait by shutting
  // the socket down.
  if (script.stall_after) {
    WaitForClose(c->fd, 24 * 3600 * 1000);
    return;
  }
  // A scripted nonzero result also suppresses the data. Returning lets Serve close the connection,
  // which marks the end of the data.
  if (prepared.data && prepared.result == 0) {
    SendData(c, *prepared.data, script);
    return;
  }
  std::vector<uint8_t> more;
  // Bytes the client sends after its request are kept, so a test can see them in the connection's
  // log.
  WaitForClose(c->fd, kCloseWaitMs, &more);
  if (!more.empty()) LogBytes(c, more.data(), more.size());
}

// Takes the script, works out the normal answer, logs the command, then lays the script's changes
// over the answer. TakeScript and Answer_ lock the mutex themselves, so it must not be held here.
IpcSim::Prepared IpcSim::Prepare(const Request& request) {
  Prepared p;
  p.script = TakeScript(request).value_or(Script{});
  const Script& script = p.script;
  Answer answer;
  // A refused command is not carried out and changes no records, but it is logged below.
  if (!script.refuse) answer = Answer_(request);
  {
    std::lock_guard lock(mutex_);
    commands_.push_back({request, script.result.value_or(answer.result)});
    if (log_file_) {
      const std::string line = CommandLogLine(request.code, commands_.back().answered_result, request.payload);
      std::fwrite(line.data(), 1, line.size(), log_file_);
      std::fflush(log_file_);
    }
  }
  if (script.refuse) return p;

  // Only the reply changes here: a set that succeeded has already written its record, even if the
  // script reports a failure.
  if (script.result) answer.result = *script.result;
  if (script.payload) answer.payload = *script.payload;
  if (answer.data && script.data) answer.data = script.data;
  if (answer.data) {
    const uint64_t announced = script.announced_total.value_or(answer.data->size());
    p.announced_total = announced;
    // The snapshot reply has a 32-bit size followed by its own words at 4 and 8, so a 64-bit total
    // would overwrite the first of them. The total also goes over a scripted payload.
    if (request.code == 1)
      PutU32(answer.payload, 0, static_cast<uint32_t>(announced));
    else
      PutU64(answer.payload, 0, announced);
  }
  p.reply = script.raw_reply ? *script.raw_reply : BuildReply(request.code, answer.result, answer.payload);
  if (script.total && !script.raw_reply) PutU32(p.reply, 8, *script.total);
  p.result = answer.result;
  p.data = std::move(answer.data);
  return p;
}

// Sends the reply in pieces that end at the cuts, up to the smaller of the two limits. A 100-byte
// reply with splits 5, 5 and 200 goes out as bytes 0 to 4, a pause, then 5 to 99.
void IpcSim::SendReply(Connection* c, const std::vector<uint8_t>& reply, const Script& s) {
  Pause(s.delay_ms);
  std::size_t limit = reply.size();
  if (s.close_after) limit = std::min(limit, *s.close_after);
  if (s.stall_after) limit = std::min(limit, *s.stall_after);
  std::vector<std::size_t> cuts = s.splits;
  if (s.trickle_ms > 0)
    for (std::size_t i = 1; i < limit; ++i) cuts.push_back(i);
  const int pause_ms = s.trickle_ms > 0 ? s.trickle_ms : s.split_delay_ms;
  std::sort(cuts.begin(), cuts.end());
  std::size_t at = 0;
  for (const std::size_t cut : cuts) {
    // Skips duplicates and cuts at or past the limit, which would give empty or overlong pieces.
    if (cut <= at || cut >= limit) continue;
    if (Stopping() || !SendAll(c->fd, reply.data() + at, cut - at)) return;
    reply_bytes_sent_ += cut - at;
    at = cut;
    Pause(pause_ms);
  }
  if (SendAll(c->fd, reply.data() + at, limit - at)) reply_bytes_sent_ += limit - at;
}

void IpcSim::SendData(Connection* c, const std::vector<uint8_t>& data, const Script& s) {
  std::size_t limit = data.size();
  if (s.data_close_after) limit = std::min(limit, *s.data_close_after);
  // Ten bytes in chunks of 4 go out as 4, 4 and 2, with a pause after the first two; chunk size 0
  // sends all at once.
  const std::size_t chunk = s.data_chunk == 0 ? limit : s.data_chunk;
  for (std::size_t at = 0; at < limit && !Stopping();) {
    const std::size_t n = std::min(chunk, limit - at);
    if (!SendAll(c->fd, data.data() + at, n)) return;
    at += n;
    if (at < limit) Pause(s.data_chunk_delay_ms);
  }
}

// Checks the account before looking at the code, so a wrong login is refused even for unknown
// commands. The lock is held to the end, and AnswerData relies on that.
IpcSim::Answer IpcSim::Answer_(const Request& r) {
  Answer a;
  std::lock_guard lock(mutex_);
  const int account = records_.FindAccount(r.user, r.password);
  if (account < 0) {
    a.result = kResultRefused;
    return a;
  }
  if (r.code == kUserGetCode) {
    const int index = records_.UserIndexFor(r.payload, account);
    if (index < 0) {
      a.result = index == -2 ? kResultRefused : kResultUnknown;
      return a;
    }
    a.payload = records_.UserRecord(index);
    return a;
  }
  if (SpecForGet(r.code)) {
    if (auto rec = records_.Answer(r.code, r.payload))
      a.payload = std::move(*rec);
    else
      a.result = kResultUnknown;
    return a;
  }
  if (SpecForSet(r.code)) {
    a.result = records_.Set(r.code, r.payload) ? 0 : kResultUnknown;
    return a;
  }
  if (r.code == 257 || r.code == 259) return a;  // reboot, factory defaults
  if (r.code == kStreamNumberCode) {
    PutU32(a.payload, 0, stream_number_);
    return a;
  }
  // These commands are acknowledged by payload size alone; nothing is stored.
  if (r.code >= 4097 && r.code <= 4132) {
    a.result = r.payload.size() == 16 ? 0 : kResultUnknown;
    return a;
  }
  return AnswerData(r);
}

// Must be called with the mutex held. A case that breaks out has left the payload empty and ends
// as an unknown command.
IpcSim::Answer IpcSim::AnswerData(const Request& r) {
  Answer a;
  switch (r.code) {
    case 1:  // snapshot: {size, word 1, word 2}, then the picture
      // The size word stays zero here; Prepare fills it in once the script has had its say on the
      // data.
      a.payload.assign(12, 0);
      PutU32(a.payload, 4, snapshot_.word1);
      PutU32(a.payload, 8, snapshot_.word2);
      a.data = snapshot_.bytes;
      return a;
    case 2: {  // calendar
      if (r.payload.size() < 2) break;
      // The year byte counts from 2000: bytes 13 and 8 ask for month 8 of 2013.
      PutU32(a.payload, 0, recordings_.DayMask(2000 + r.payload[0], r.payload[1]));
      return a;
    }
    case 3: {  // file search
      const auto span = ParseSpan(r.payload);
      if (!span) break;
      a.payload = SearchReply(recordings_.Search(*span));
      return a;
    }
    case 6: {  // clip download: total, then the file
      if (r.payload.size() < 128) break;
      const auto* end = static_cast<const uint8_t*>(std::memchr(r.payload.data(), 0, 128));
      // The name ends at the first zero byte, or takes all 128 bytes when there is none.
      const std::string name(r.payload.begin(), end == nullptr
                                                    ? r.payload.begin() + 128
                                                    : r.payload.begin() + (end - r.payload.data()));
      const RecordedFile* f = recordings_.FindByName(name);
      if (f == nullptr) break;
      a.payload.assign(16, 0);
      a.data = f->stream;
      return a;
    }
    case 8: {  // playback by time: total, then the first file of the span
      const auto span = ParseSpan(r.payload);
      if (!span) break;
      const auto found = recordings_.Search(*span);
      if (found.empty()) break;
      // Prepare writes the 64-bit total into the first eight of these bytes; the rest stay zero.
      a.payload.assign(16, 0);
      a.data = found.front()->stream;
      return a;
    }
    case 7:
    case 9:
      return a;
    case 12:
      a.payload = log_;
      // Keeps the start of the log and drops the end, in the reply only.
      if (a.payload.size() > kMaxLogReply) a.payload.resize(kMaxLogReply);
      return a;
    case 13:
      log_.clear();
      return a;
    case 32:
      a.payload = wifi_;
      return a;
    default:
      break;
  }
  a.result = kResultUnknown;
  return a;
}

void IpcSim::ServeHttp(Connection* c) {
  StreamReader in(c->fd, kRequestWaitMs, [this, c](const uint8_t* d, std::size_t n) { LogBytes(c, d, n); });
  const auto request = ReadHttpRequest(in);
  if (!request) return;
  if (LiveEndpoint::IsLiveRequest(*request)) {
    live_.Serve(c->fd, *request);
    return;
  }
  if (request->resource != "call_invite") {
    const std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    SendAll(c->fd, reply.data(), reply.size());
    return;
  }
  TalkBehaviour behaviour;
  {
    // A copy, so that a SetTalk during this session does not change it halfway and the lock is
    // free while the reply is sent.
    std::lock_guard lock(mutex_);
    behaviour = talk_;
  }
  int status = 0;
  const std::string reply = TalkInviteReply(behaviour, *request, &status);
  std::size_t index;
  {
    // The session is entered before the reply goes out, so a client that has its answer finds it
    // logged. The index stays valid when other sessions make the vector grow.
    std::lock_guard lock(mutex_);
    index = talk_sessions_.size();
    talk_sessions_.push_back(TalkLog{request->raw, "", status, {}});
  }
  // Borrows the command path's SendReply, so talk replies can be cut at the same kind of offsets.
  Script split;
  split.splits = behaviour.splits;
  split.split_delay_ms = behaviour.split_delay_ms;
  SendReply(c, std::vector<uint8_t>(reply.begin(), reply.end()), split);
  if (status != 200) {
    WaitForClose(c->fd, kCloseWaitMs);
    return;
  }
  auto ack = ReadHttpRequest(in);
  if (!ack || ack->resource != "call_ack") return;
  // The acknowledgement carries its "Session-ID : n" body without a
  // Content-Length; the blank line after it ends it.
  if (ack->headers.count("content-length") == 0) {
    const auto body = in.ReadUntil("\r\n\r\n", 1024);
    if (!body) return;
    ack->body = *body;
    ack->raw += *body;
  }
  {
    std::lock_guard lock(mutex_);
    talk_sessions_[index].ack = ack->raw;
  }
  // Audio may pause longer than a request may take: the wait goes from 10 s to 30 s.
  in.set_wait_ms(kTalkIdleMs);
  while (auto packet = ReadTalkPacket(in)) {
    // Locked per packet, after the blocking read, so tests can read the log while audio is still
    // arriving.
    std::lock_guard lock(mutex_);
    talk_sessions_[index].packets.push_back(std::move(*packet));
  }
}

// ---- scripting and contents ----------------------------------------------

void IpcSim::SetScript(uint32_t code, Script script) {
  std::lock_guard lock(mutex_);
  // Replacing the whole list also drops the counts its scripts had reached.
  scripts_[code] = {std::move(script)};
}

// Order matters: an earlier script without channel, nth or times applies to every command of the
// code and hides those added after it.
void IpcSim::AddScript(uint32_t code, Script script) {
  std::lock_guard lock(mutex_);
  scripts_[code].push_back(std::move(script));
}

void IpcSim::ClearScripts() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
}

void IpcSim::SetTalk(TalkBehaviour talk) {
  std::lock_guard lock(mutex_);
  talk_ = std::move(talk);
}

void IpcSim::SetAccount(int index, const Account& account) {
  std::lock_guard lock(mutex_);
  records_.SetAccount(index, account);
}

std::optional<std::vector<uint8_t>> IpcSim::Record(uint32_t get_code, int channel, uint32_t kind) const {
  std::lock_guard lock(mutex_);
  return records_.Get(get_code, channel, kind);
}

void IpcSim::PutRecord(uint32_t get_code, std::vector<uint8_t> record) {
  std::lock_guard lock(mutex_);
  records_.Put(get_code, std::move(record));
}

std::vector<uint8_t> IpcSim::UserRecord(int index) const {
  std::lock_guard lock(mutex_);
  return records_.UserRecord(index);
}

void IpcSim::AddRecording(RecordedFile file) {
  std::lock_guard lock(mutex_);
  recordings_.Add(std::move(file));
}

void IpcSim::SetSnapshot(SnapshotPicture picture) {
  std::lock_guard lock(mutex_);
  snapshot_ = std::move(picture);
}

void IpcSim::SetWifiScan(std::vector<uint8_t> reply_payload) {
  std::lock_guard lock(mutex_);
  wifi_ = std::move(reply_payload);
}

void IpcSim::SetLog(std::vector<uint8_t> log) {
  std::lock_guard lock(mutex_);
  log_ = std::move(log);
}

void IpcSim::SetStreamNumber(uint32_t number) {
  std::lock_guard lock(mutex_);
  stream_number_ = number;
}

std::optional<std::string> IpcSim::AccountPassword(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return records_.PasswordOf(name);
}

// Returns a copy, so the caller can go through it while connections add more.
std::vector<CommandLog> IpcSim::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<ConnectionLog> IpcSim::Connections() const {
  std::lock_guard lock(mutex_);
  return connection_logs_;
}

std::vector<TalkLog> IpcSim::TalkSessions() const {
  std::lock_guard lock(mutex_);
  return talk_sessions_;
}

// Ended connections stay in the list until the next one is accepted, so they have to be left out
// of the count.
std::size_t IpcSim::OpenConnections() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return !c->done; }));
}

// Polls every 5 ms and calls `ready` without the mutex, since the getters it uses take it
// themselves. The condition is tested at least once, even with a timeout of zero.
bool IpcSim::WaitUntil(const std::function<bool(const IpcSim&)>& ready,
                       std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready(*this)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace ipcsim
