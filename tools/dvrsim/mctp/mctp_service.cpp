#include "mctp_service.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "user_table.h"

namespace dvrsim {
namespace {

constexpr uint32_t kNoSuchEntry = 2;  // the device's Return-Code for an unknown group
constexpr std::size_t kGroupRecordSize = 72;

int32_t IntOf(const Bytes& b) {
  int32_t v = 0;
  std::memcpy(&v, b.data(), std::min<std::size_t>(4, b.size()));
  return v;
}

Bytes IntBytes(int32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// An interface name field: the text up to its first zero.
std::string NameKey(const Bytes& field) {
  const auto end = std::find(field.begin(), field.end(), 0);
  return std::string(field.begin(), end);
}

// The segment that holds part p of a request, or nullptr.
const Bytes* PartOf(const MctpMethod& m, const std::vector<Bytes>& s, MctpPart p) {
  for (std::size_t i = 0; i < m.takes.count && i < s.size(); ++i)
    if (m.takes.part[i] == p) return &s[i];
  return nullptr;
}

// Whether the request's segments are the ones the method takes, each of its
// size; an array must hold exactly the records its count announces.
bool SegmentsFit(const MctpMethod& m, const std::vector<Bytes>& s) {
  if (s.size() != m.takes.count) return false;
  auto is_int = [](const Bytes& b) { return b.size() == kMctpIntSize; };
  auto non_negative = [&](const Bytes& b) { return is_int(b) && IntOf(b) >= 0; };
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool fits = false;
    switch (m.takes.part[i]) {
      case MctpPart::kIndex:
        fits = is_int(s[i]);
        break;
      case MctpPart::kCapacity:
      case MctpPart::kCount:
        fits = non_negative(s[i]);
        break;
      case MctpPart::kName:
        fits = s[i].size() == kMctpNameFieldSize;
        break;
      case MctpPart::kRecord:
      case MctpPart::kValue:
        fits = s[i].size() == m.size;
        break;
      case MctpPart::kHead:
        fits = s[i].size() == kMctpHeadSize;
        break;
      case MctpPart::kRecords: {
        const Bytes* count = PartOf(m, s, MctpPart::kCount);
        fits =
            count && non_negative(*count) && s[i].size() == static_cast<std::size_t>(IntOf(*count)) * m.size;
        break;
      }
      case MctpPart::kAnswer:
        break;  // only ever in an answer
    }
    if (!fits) return false;
  }
  return true;
}

// Writes the bytes cut into pieces; `sent` counts every byte the
// connection took.
void WritePieces(int fd, const Bytes& bytes, std::vector<std::size_t> cuts, int pause_ms,
                 std::atomic<std::size_t>& sent) {
  cuts.push_back(bytes.size());
  std::sort(cuts.begin(), cuts.end());
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    cut = std::min(cut, bytes.size());
    if (cut <= at) continue;
    if (at > 0 && pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    std::size_t off = at;
    while (off < cut) {
      const ssize_t n = ::send(fd, bytes.data() + off, cut - off, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      off += static_cast<std::size_t>(n);
      sent += static_cast<std::size_t>(n);
    }
    at = cut;
  }
}

// "METHOD seg seg ...": each segment in lower-case hex, "-" when empty;
// password bytes of the account calls as "**".
void LogRequestLine(std::FILE* f, const MctpSimRequest& req) {
  std::fputs(req.method.empty() ? "?" : req.method.c_str(), f);
  const ByteRange hidden = PasswordBytesOf(req.method);
  for (std::size_t s = 0; s < req.segments.size(); ++s) {
    const Bytes& segment = req.segments[s];
    std::fputc(' ', f);
    if (segment.empty()) std::fputc('-', f);
    for (std::size_t i = 0; i < segment.size(); ++i) {
      if (s == 0 && i >= hidden.begin && i < hidden.end)
        std::fputs("**", f);
      else
        std::fprintf(f, "%02x", segment[i]);
    }
  }
  std::fputc('\n', f);
  std::fflush(f);
}

}  // namespace

MctpService::MctpService(MctpSimDevice device) : store_(std::move(device)) {}

MctpService::~MctpService() {
  if (request_log_) std::fclose(request_log_);
}

bool MctpService::SetRequestLog(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return false;
  std::lock_guard<std::mutex> g(lock_);
  if (request_log_) std::fclose(request_log_);
  request_log_ = f;
  return true;
}

void MctpService::ResetDevice(MctpSimDevice device) {
  std::lock_guard<std::mutex> g(lock_);
  store_ = MctpRecordStore(std::move(device));
}

void MctpService::Serve(int fd) {
  MctpSimRequest req;
  const auto outcome = ReadMctpRequest(fd, &req);
  if (outcome != ReadOutcome::Request && outcome != ReadOutcome::Malformed) return;
  const auto script = NextScript().value_or(MctpSimScript{});
  Answer answer;
  {
    std::lock_guard<std::mutex> g(lock_);
    requests_.push_back(req);
    if (request_log_) LogRequestLine(request_log_, req);
    answer = AnswerRequest(req);
    last_answer_ = answer.segments;
  }
  if (script.hold) {
    while (!script.hold->WaitOpen(std::chrono::milliseconds(50)))
      if (PeerGone(fd)) return;
  }
  if (script.no_answer) {
    WaitForPeerClose(fd);
  } else {
    SendReply(fd, req, answer, script);
  }
}

void MctpService::SendReply(int fd, const MctpSimRequest& req, const Answer& answer,
                            const MctpSimScript& script) {
  Bytes bytes;
  std::vector<std::size_t> cuts;
  if (script.raw) {
    bytes = *script.raw;
  } else {
    std::optional<std::string> return_code = std::to_string(answer.return_code);
    if (script.return_code) return_code = script.return_code;
    if (script.omit_return_code) return_code.reset();
    const int status = script.status.value_or(answer.status);
    std::string reason = answer.reason;
    if (script.status) reason = status == 404 ? "Not Found" : status == 200 ? "OK" : "Error";
    if (script.reason) reason = *script.reason;
    const auto reply = RenderMctpReply(status, reason, req.Field("CSeq"), return_code,
                                       script.segments ? *script.segments : answer.segments);
    bytes.assign(reply.header.begin(), reply.header.end());
    bytes.insert(bytes.end(), reply.body.begin(), reply.body.end());
    if (!script.one_write) cuts.push_back(reply.header.size());
  }
  if (script.close_after) bytes.resize(std::min(bytes.size(), *script.close_after));
  if (script.split_every_byte) {
    cuts.clear();
    for (std::size_t i = 1; i < bytes.size(); ++i) cuts.push_back(i);
  }
  cuts.insert(cuts.end(), script.split_at.begin(), script.split_at.end());
  const bool cut_by_script = script.split_every_byte || !script.split_at.empty();
  int pause_ms = cut_by_script ? script.pause_ms : 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    replies_.push_back(bytes);
    if (!cut_by_script && trickle_bytes_ > 0) {
      cuts.clear();
      for (std::size_t at = trickle_bytes_; at < bytes.size(); at += trickle_bytes_) cuts.push_back(at);
      pause_ms = trickle_pause_ms_;
    }
  }
  WritePieces(fd, bytes, cuts, pause_ms, reply_bytes_sent_);
}

void MctpService::SetTrickle(std::size_t piece_bytes, int pause_ms) {
  std::lock_guard<std::mutex> g(lock_);
  trickle_bytes_ = piece_bytes;
  trickle_pause_ms_ = std::max(pause_ms, 0);
}

std::optional<MctpSimScript> MctpService::NextScript() {
  std::lock_guard<std::mutex> g(lock_);
  if (scripts_.empty()) return std::nullopt;
  auto s = std::move(scripts_.front());
  scripts_.pop_front();
  return s;
}

MctpService::Answer MctpService::AnswerRequest(const MctpSimRequest& req) {
  Answer a;
  if (!req.well_formed) {
    a.status = 400;
    a.reason = "Bad Request";
    return a;
  }
  const MctpMethod* m = FindMctpMethod(req.method);
  if (!m) {
    a.status = 404;
    a.reason = "Not Found";
    return a;
  }
  const auto& s = req.segments;
  if (!SegmentsFit(*m, s)) {
    a.status = 400;
    a.reason = "Bad Request";
    return a;
  }

  // Indexed settings are kept per index, interface settings per name.
  std::string key;
  if (const Bytes* index = PartOf(*m, s, MctpPart::kIndex)) key = std::to_string(IntOf(*index));
  if (const Bytes* name = PartOf(*m, s, MctpPart::kName)) key = NameKey(*name);
  const std::string family = MethodFamily(req.method);

  if (m->answers.Has(MctpPart::kAnswer)) {
    AnswerExchange(req, *m, a);
  } else if (m->answers.count > 0) {
    AnswerGet(req, *m, family, key, a);
  } else if (m->takes.count > 0) {
    AnswerSet(req, *m, family, key, a);
  } else {
    auto it =
        std::find_if(commands_.begin(), commands_.end(), [&](auto& c) { return c.first == req.method; });
    if (it == commands_.end()) it = commands_.insert(commands_.end(), {req.method, 0});
    ++it->second;
    if (req.method == "QZ_ZOPT_DEV_ResetParameter") store_.Reset();
  }
  return a;
}

void MctpService::AnswerSet(const MctpSimRequest& req, const MctpMethod& m, const std::string& family,
                            const std::string& key, Answer& a) {
  const auto& s = req.segments;
  if (const Bytes* records = PartOf(m, s, MctpPart::kRecords)) {
    store_.Put(family, key, {*records, IntOf(*PartOf(m, s, MctpPart::kCount))});
  } else if (const Bytes* head = PartOf(m, s, MctpPart::kHead)) {
    // The tuner sends only the head of its record; the rest stays.
    auto& e = store_.At(family, key, m.size);
    if (e.bytes.size() < head->size()) e.bytes.resize(head->size());
    std::copy(head->begin(), head->end(), e.bytes.begin());
  } else if (const Bytes* record = PartOf(m, s, MctpPart::kRecord)) {
    store_.Put(family, key, {*record, 1});
  } else if (const Bytes* value = PartOf(m, s, MctpPart::kValue)) {
    if (req.method == "QZ_ZOPT_SYS_USERMNG_DelGroup") {
      auto& groups = store_.At("QZ_ZOPT_SYS_USERMNG_GetGroupList", "", kGroupRecordSize);
      const int32_t g = IntOf(*value);
      if (g < 0 || g >= groups.count) {
        a.return_code = kNoSuchEntry;
      } else {
        const auto at = groups.bytes.begin() + static_cast<std::ptrdiff_t>(g) * kGroupRecordSize;
        groups.bytes.erase(at, at + kGroupRecordSize);
        --groups.count;
      }
    } else {
      store_.Put(family, key, {*value, 1});
    }
  }
}

void MctpService::AnswerGet(const MctpSimRequest& req, const MctpMethod& m, const std::string& family,
                            const std::string& key, Answer& a) {
  if (m.answers.Has(MctpPart::kRecords)) {
    // Never more records than the caller has room for; the count says how
    // many the device holds.
    const auto& e = store_.At(family, key, m.size);
    int32_t sent = e.count;
    if (const Bytes* capacity = PartOf(m, req.segments, MctpPart::kCapacity))
      sent = std::min(sent, IntOf(*capacity));
    const std::size_t n = std::min(e.bytes.size(), static_cast<std::size_t>(std::max(sent, 0)) * m.size);
    a.segments = {Bytes(e.bytes.begin(), e.bytes.begin() + static_cast<std::ptrdiff_t>(n)), IntBytes(e.count)};
  } else if (req.method == "QZ_ZOPT_TV_ProgramInc" || req.method == "QZ_ZOPT_TV_ProgramDec") {
    auto& program = store_.At("QZ_ZOPT_TV_Program", "", m.size);
    program.bytes = IntBytes(IntOf(program.bytes) + (req.method == "QZ_ZOPT_TV_ProgramInc" ? 1 : -1));
    a.segments = {program.bytes};
  } else if (req.method == "QZ_ZOPT_TV_OutPutSwitch") {
    auto& output = store_.At(family, key, m.size);
    if (output.bytes.empty()) output.bytes.resize(1);
    output.bytes[0] = output.bytes[0] ? 0 : 1;
    a.segments = {output.bytes};
  } else {
    a.segments = {store_.At(family, key, m.size).bytes};
  }
}

void MctpService::AnswerExchange(const MctpSimRequest& req, const MctpMethod& m, Answer& a) {
  const Bytes& sent = req.segments[0];
  if (req.method == "QZ_ZOPT_SYS_USERMNG_AddGroup") {
    auto& groups = store_.At("QZ_ZOPT_SYS_USERMNG_GetGroupList", "", kGroupRecordSize);
    groups.bytes.insert(groups.bytes.end(), sent.begin(), sent.end());
    a.segments = {IntBytes(groups.count++)};
  } else if (req.method == "QZ_ZOPT_SYS_USERMNG_ModifyUserInfo" ||
             req.method == "QZ_ZOPT_SYS_SetUserPrewPri") {
    const std::string target = req.method == "QZ_ZOPT_SYS_SetUserPrewPri" ? MethodFamily(req.method)
                                                                          : "QZ_ZOPT_SYS_USERMNG_GetUserList";
    store_.Put(target, "", {sent, 1});
    a.segments = {sent};
  } else if (req.method == "QZ_ZOPT_SYS_GetUserPrewPri") {
    a.segments = {store_.At(MethodFamily(req.method), "", m.answer_size).bytes};
  } else {  // adding or deleting a user answers with the table after it
    auto& table = store_.At("QZ_ZOPT_SYS_USERMNG_GetUserList", "", kUserTableSize).bytes;
    auto& preview = store_.At("QZ_ZOPT_SYS_GetUserPrewPri", "", kUserTableSize).bytes;
    if (req.method == "QZ_ZOPT_SYS_USERMNG_AddUser")
      a.return_code = AddUserTo(table, preview, sent);
    else
      DeleteUsersFrom(table, preview, sent);
    a.segments = {table};
  }
}

std::size_t MctpService::ReplyBytesSent() const { return reply_bytes_sent_.load(); }

void MctpService::PushScript(MctpSimScript script) {
  std::lock_guard<std::mutex> g(lock_);
  scripts_.push_back(std::move(script));
}

std::vector<MctpSimRequest> MctpService::Requests() const {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

std::vector<Bytes> MctpService::LastAnswer() const {
  std::lock_guard<std::mutex> g(lock_);
  return last_answer_;
}

std::vector<Bytes> MctpService::Replies() const {
  std::lock_guard<std::mutex> g(lock_);
  return replies_;
}

void MctpService::ClearLogs() {
  std::lock_guard<std::mutex> g(lock_);
  requests_.clear();
  replies_.clear();
}

int MctpService::CommandCount(const std::string& method) const {
  std::lock_guard<std::mutex> g(lock_);
  for (const auto& [m, n] : commands_)
    if (m == method) return n;
  return 0;
}

std::optional<StoredEntry> MctpService::Stored(const std::string& family, const std::string& key) const {
  std::lock_guard<std::mutex> g(lock_);
  return store_.Find(family, key);
}

void MctpService::Store(const std::string& family, const std::string& key, StoredEntry entry) {
  std::lock_guard<std::mutex> g(lock_);
  store_.Put(family, key, std::move(entry));
}

}  // namespace dvrsim
