#include "mctp_service.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "vorevi/zopt/zopt_call_table.h"

namespace dvrsim {
namespace {

using zopt::ZoptShape;

constexpr uint32_t kNoSuchEntry = 2;  // the device's Return-Code for an unknown group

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

// Whether the request's segments have the number and sizes its method takes.
bool SegmentsFit(const zopt::ZoptCall& row, const std::vector<Bytes>& s) {
  const std::size_t size = row.record_size;
  auto is_int = [&s](std::size_t i) { return s[i].size() == 4; };
  auto array_ok = [&](std::size_t a, std::size_t c) {
    return s[c].size() == 4 && IntOf(s[c]) >= 0 &&
           s[a].size() == static_cast<std::size_t>(IntOf(s[c])) * size;
  };
  switch (row.shape) {
    case ZoptShape::Command:
    case ZoptShape::GetRecord:
    case ZoptShape::GetValue:
    case ZoptShape::GetDevCaps:
    case ZoptShape::GetArrayUnasked:
      return s.empty();
    case ZoptShape::SetRecord:
    case ZoptShape::SetValue:
    case ZoptShape::Exchange:
      return s.size() == 1 && s[0].size() == size;
    case ZoptShape::SetRecordHead4:
      return s.size() == 1 && s[0].size() == 4;
    case ZoptShape::SetArray:
      return s.size() == 2 && array_ok(0, 1);
    case ZoptShape::GetArray:
    case ZoptShape::GetIndexedRecord:
      return s.size() == 1 && is_int(0);
    case ZoptShape::SetIndexedArray:
      return s.size() == 3 && is_int(0) && array_ok(1, 2);
    case ZoptShape::GetIndexedArray:
    case ZoptShape::GetIndexedArrayAll16:
    case ZoptShape::GetIndexedArrayVia16:
      return s.size() == 2 && is_int(0) && is_int(1) && IntOf(s[1]) >= 0;
    case ZoptShape::SetIndexedRecord:
      return s.size() == 2 && is_int(0) && s[1].size() == size;
    case ZoptShape::SetNamedRecord:
      return s.size() == 2 && s[0].size() == 64 && s[1].size() == size;
    case ZoptShape::GetNamedRecord:
      return s.size() == 1 && s[0].size() == 64;
  }
  return false;
}

void WritePieces(int fd, const Bytes& bytes, std::vector<std::size_t> cuts, int pause_ms) {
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
    }
    at = cut;
  }
}

}  // namespace

MctpService::MctpService(MctpSimDevice device) : store_(std::move(device)) {}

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
    answer = AnswerRequest(req);
    last_answer_ = answer.segments;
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
  {
    std::lock_guard<std::mutex> g(lock_);
    replies_.push_back(bytes);
  }
  WritePieces(fd, bytes, cuts, cut_by_script ? script.pause_ms : 0);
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
  const zopt::ZoptCall* row = req.well_formed ? zopt::FindZoptCallByMethod(req.method) : nullptr;
  if (!req.well_formed) {
    a.status = 400;
    a.reason = "Bad Request";
    return a;
  }
  if (!row) {
    a.status = 404;
    a.reason = "Not Found";
    return a;
  }
  const auto& s = req.segments;
  if (!SegmentsFit(*row, s)) {
    a.status = 400;
    a.reason = "Bad Request";
    return a;
  }

  auto& store = store_;
  const std::string family = MethodFamily(req.method);
  const uint32_t size = row->record_size;
  auto reply_array = [&a](const StoredEntry& e) { a.segments = {e.bytes, IntBytes(e.count)}; };

  switch (zopt::BaseShape(row->shape)) {
    case ZoptShape::Command: {
      auto it =
          std::find_if(commands_.begin(), commands_.end(), [&](auto& c) { return c.first == req.method; });
      if (it == commands_.end()) it = commands_.insert(commands_.end(), {req.method, 0});
      ++it->second;
      if (req.method == "QZ_ZOPT_DEV_ResetParameter") store.Reset();
      break;
    }
    case ZoptShape::SetRecord: {
      auto& e = store.At(family, "", size);
      // A shorter record (the tuner sends only its head) replaces the head.
      if (s[0].size() < e.bytes.size()) {
        std::copy(s[0].begin(), s[0].end(), e.bytes.begin());
      } else {
        e.bytes = s[0];
      }
      break;
    }
    case ZoptShape::GetRecord:
      a.segments = {store.At(family, "", size).bytes};
      break;
    case ZoptShape::SetArray:
      store.Put(family, "", {s[0], IntOf(s[1])});
      break;
    case ZoptShape::GetArray:
      reply_array(store.At(family, "", size));
      break;
    case ZoptShape::SetIndexedArray:
      store.Put(family, std::to_string(IntOf(s[0])), {s[1], IntOf(s[2])});
      break;
    case ZoptShape::GetIndexedArray:
      reply_array(store.At(family, std::to_string(IntOf(s[0])), size));
      break;
    case ZoptShape::SetIndexedRecord:
      store.Put(family, std::to_string(IntOf(s[0])), {s[1], 1});
      break;
    case ZoptShape::GetIndexedRecord:
      a.segments = {store.At(family, std::to_string(IntOf(s[0])), size).bytes};
      break;
    case ZoptShape::SetNamedRecord:
      store.Put(family, NameKey(s[0]), {s[1], 1});
      break;
    case ZoptShape::GetNamedRecord: {
      auto& e = store.At(family, NameKey(s[0]), size);
      a.segments = {e.bytes};
      break;
    }
    case ZoptShape::SetValue:
      if (req.method == "QZ_ZOPT_SYS_USERMNG_DelGroup") {
        auto& groups = store.At("QZ_ZOPT_SYS_USERMNG_GetGroupList", "", 72);
        const int32_t g = IntOf(s[0]);
        if (g < 0 || g >= groups.count) {
          a.return_code = kNoSuchEntry;
        } else {
          groups.bytes.erase(groups.bytes.begin() + g * 72, groups.bytes.begin() + (g + 1) * 72);
          --groups.count;
        }
      } else {
        store.Put(family, "", {s[0], 1});
      }
      break;
    case ZoptShape::GetValue:
      if (req.method == "QZ_ZOPT_TV_ProgramInc" || req.method == "QZ_ZOPT_TV_ProgramDec") {
        auto& program = store.At("QZ_ZOPT_TV_Program", "", 4);
        program.bytes = IntBytes(IntOf(program.bytes) + (req.method == "QZ_ZOPT_TV_ProgramInc" ? 1 : -1));
        a.segments = {program.bytes};
      } else if (req.method == "QZ_ZOPT_TV_OutPutSwitch") {
        auto& output = store.At(family, "", 1);
        output.bytes[0] = output.bytes[0] ? 0 : 1;
        a.segments = {output.bytes};
      } else {
        a.segments = {store.At(family, "", size).bytes};
      }
      break;
    case ZoptShape::Exchange:
      if (req.method == "QZ_ZOPT_SYS_USERMNG_AddGroup") {
        auto& groups = store.At("QZ_ZOPT_SYS_USERMNG_GetGroupList", "", 72);
        groups.bytes.insert(groups.bytes.end(), s[0].begin(), s[0].end());
        a.segments = {IntBytes(groups.count++)};
      } else if (req.method == "QZ_ZOPT_SYS_USERMNG_ModifyUserInfo" ||
                 req.method == "QZ_ZOPT_SYS_SetUserPrewPri") {
        const std::string target =
            req.method == "QZ_ZOPT_SYS_SetUserPrewPri" ? family : "QZ_ZOPT_SYS_USERMNG_GetUserList";
        store.Put(target, "", {s[0], 1});
        a.segments = {s[0]};
      } else if (req.method == "QZ_ZOPT_SYS_GetUserPrewPri") {
        a.segments = {store.At(family, "", row->reply_size).bytes};
      } else {  // adding or deleting a user answers with the user record
        a.segments = {store.At("QZ_ZOPT_SYS_USERMNG_GetUserList", "", row->reply_size).bytes};
      }
      break;
    default:
      break;
  }
  return a;
}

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
