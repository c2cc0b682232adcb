/*
 * Walks the call table in order, sends each row through the caller's invoker to the simulated
 * device and checks the outcome. A get looks for the set of the same family, writes random bytes
 * through it and reads them back; without such a set, its result is compared with what the device
 * answered or holds. Set rows are passed over in the walk because their get runs them, and the
 * group calls follow at the end. The device keeps its state from row to row. The export names
 * called are collected and returned, so the caller can tell whether a row was left out.
 */
#include "zopt_round_trip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <random>
#include <string_view>
#include <vector>

namespace zopt_test {
namespace {

using dvrsim::Bytes;
using zopt::BaseShape;
using zopt::kZoptCalls;
using zopt::ZoptArgs;
using zopt::ZoptCall;
using zopt::ZoptShape;

// Fills every output buffer before a call, so bytes the engine did not write can be recognised.
constexpr uint8_t kUntouched = 0x77;

// The same seed gives the same bytes, so a failing row can be repeated exactly.
Bytes Random(std::size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(gen());
  // Bytes that look like message syntax must travel unharmed too.
  const char* tricky = "\r\n\r\n\0Segment-Num:9\r\n";
  // The text is 20 bytes long counted across its inner NUL, 4 + 1 + 15, where strlen would stop at
  // 4. Shorter records take as much of it as fits.
  for (std::size_t i = 0; i < n && i < 20; ++i) b[i] = static_cast<uint8_t>(tricky[i]);
  return b;
}

Bytes Room(std::size_t n) { return Bytes(n, kUntouched); }

// Judges by the base shape, so set variants count too. Commands and exchanges do not, even where
// they change the device.
bool IsSet(const ZoptCall& c) {
  switch (BaseShape(c.shape)) {
    case ZoptShape::SetRecord:
    case ZoptShape::SetArray:
    case ZoptShape::SetIndexedArray:
    case ZoptShape::SetIndexedRecord:
    case ZoptShape::SetValue:
    case ZoptShape::SetNamedRecord:
      return true;
    default:
      return false;
  }
}

// Returns the first set in table order whose family matches, or null for a get that has no set,
// which the callers treat as read-only.
const ZoptCall* Partner(const ZoptCall& get) {
  for (const auto& c : kZoptCalls)
    if (IsSet(c) && FamilyOf(c.method) == FamilyOf(get.method)) return &c;
  return nullptr;
}

class RoundTrip {
 public:
  RoundTrip(dvrsim::MctpService& sim, const Invoker& invoke) : sim_(sim), invoke_(invoke) {}

  void Row(const ZoptCall& get, uint32_t seed);
  // The group calls, which change a list rather than mirror a get.
  void Groups(uint32_t seed);
  std::set<std::string> done;

 private:
  int Call(const ZoptCall& c, const ZoptArgs& a) {
    // The name is noted before the call, so the result tells which rows were tried, not which
    // succeeded.
    done.insert(std::string(c.export_name));
    return invoke_(c, a);
  }
  void Records(const ZoptCall& get, const ZoptCall* set, uint32_t seed);
  void Arrays(const ZoptCall& get, const ZoptCall* set, uint32_t seed);
  void Exchange(const ZoptCall& c, uint32_t seed);
  // Adding and deleting users, which change the device's table.
  void Accounts(const ZoptCall& c, uint32_t seed);
  // What the device holds for a family and key.
  Bytes Held(const ZoptCall& c, const std::string& key) {
    const auto e = sim_.Stored(FamilyOf(c.method), key);
    return e ? e->bytes : Bytes();
  }

  dvrsim::MctpService& sim_;
  // Only references are kept, so the simulator and the invoker must outlive this object.
  const Invoker& invoke_;
};

void RoundTrip::Row(const ZoptCall& c, uint32_t seed) {
  SCOPED_TRACE(std::string(c.export_name));
  switch (BaseShape(c.shape)) {
    case ZoptShape::Command: {
      // Counting from the present value makes the check independent of commands run earlier.
      const int before = sim_.CommandCount(std::string(c.method));
      EXPECT_EQ(Call(c, {}), 0);
      EXPECT_EQ(sim_.CommandCount(std::string(c.method)), before + 1);
      break;
    }
    case ZoptShape::GetRecord:
    case ZoptShape::GetIndexedRecord:
    case ZoptShape::GetNamedRecord:
    case ZoptShape::GetValue:
      Records(c, Partner(c), seed);
      break;
    case ZoptShape::GetArray:
    case ZoptShape::GetIndexedArray:
      Arrays(c, Partner(c), seed);
      break;
    case ZoptShape::Exchange:
      Exchange(c, seed);
      break;
    default:
      break;  // set calls run with their get partner
  }
}

// Reads once, writes through the partner and reads again. A fatal check ends only this row, and
// the walk goes on with the next.
void RoundTrip::Records(const ZoptCall& get, const ZoptCall* set, uint32_t seed) {
  const std::size_t size = get.record_size;
  const int index = 2;
  Bytes name = Random(64, seed + 1);
  std::memcpy(name.data(), "eth9", 5);
  ZoptArgs a;
  a.index = index;
  a.name = name.data();
  const std::string key = BaseShape(get.shape) == ZoptShape::GetIndexedRecord ? std::to_string(index)
                          : BaseShape(get.shape) == ZoptShape::GetNamedRecord ? std::string("eth9")
                                                                              : std::string();

  Bytes before = Room(size);
  a.out = before.data();
  ASSERT_EQ(Call(get, a), 0);
  if (!set) {
    // Read-only: the caller gets what the device answered.
    const auto answer = sim_.LastAnswer();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(before, answer[0]);
    return;
  }
  SCOPED_TRACE(std::string(set->export_name));
  const Bytes sent = Random(size, seed);
  a.in = sent.data();
  std::memcpy(name.data() + 5, "other", 5);  // bytes after the name's end do not matter
  ASSERT_EQ(Call(*set, a), 0);
  Bytes after = Room(size);
  a.out = after.data();
  ASSERT_EQ(Call(get, a), 0);
  // The exact shape is tested here, because BaseShape would make this variant look like any other
  // set.
  if (set->shape == ZoptShape::SetRecordHead4) {
    // Only the head of the record travels; the device keeps the rest.
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 4), Bytes(sent.begin(), sent.begin() + 4));
    EXPECT_EQ(Bytes(after.begin() + 4, after.end()), Bytes(before.begin() + 4, before.end()));
  } else {
    EXPECT_EQ(after, sent);
  }
}

void RoundTrip::Arrays(const ZoptCall& get, const ZoptCall* set, uint32_t seed) {
  const std::size_t size = get.record_size;
  const bool all16 = get.shape == ZoptShape::GetIndexedArrayAll16;
  const int index = 1;
  const std::string key = BaseShape(get.shape) == ZoptShape::GetIndexedArray ? std::to_string(index) : "";
  ZoptArgs a;
  a.index = index;

  if (set) {
    SCOPED_TRACE(std::string(set->export_name));
    const Bytes sent = Random(3 * size, seed);
    a.in = sent.data();
    a.count = 3;
    ASSERT_EQ(Call(*set, a), 0);
  }
  // Room for more than is stored: everything arrives, the rest stays.
  Bytes room = Room(16 * size);
  int count = 8;
  a.out = room.data();
  a.count_io = &count;
  ASSERT_EQ(Call(get, a), 0);
  const Bytes held = Held(get, key);
  ASSERT_FALSE(held.empty());
  // The expected count comes from the simulator's store, so this works for lists without a set
  // too. After the set above, 3 * size bytes give 3.
  const int stored = static_cast<int>(held.size() / size);
  EXPECT_EQ(count, stored);
  EXPECT_EQ(Bytes(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(held.size())), held);
  // With all 16 places filled there is no byte left to look at, and the index would lie past the
  // end.
  if (held.size() < room.size()) {
    EXPECT_EQ(room[held.size()], kUntouched);
  }

  // Room for fewer: only the capacity is copied, the stored count reported.
  if (stored >= 2) {
    room = Room(16 * size);
    a.out = room.data();
    // With three records stored, a capacity of 1 must copy the first and still report 3. With
    // fewer than two stored, nothing would be cut off.
    count = 1;
    ASSERT_EQ(Call(get, a), 0);
    EXPECT_EQ(count, stored);
    const std::size_t copied = all16 ? held.size() : size;  // the video read ignores the capacity
    EXPECT_EQ(Bytes(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(copied)),
              Bytes(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(copied)));
    EXPECT_EQ(room[copied], kUntouched);
  }
}

// A user table of the given names in slots 0.., password "1" + slot.
Bytes UserTable(std::initializer_list<const char*> names) {
  // There are eight slots: names of 9 bytes from 0, passwords of 7 from 72, rights of 4 from 128.
  // Slot 2 has its name at 18, its password at 86 and its rights at 136. More than eight names
  // would run into the passwords.
  Bytes t(240, 0);
  std::size_t slot = 0;
  for (const char* name : names) {
    std::memcpy(t.data() + 9 * slot, name, std::strlen(name));
    t[72 + 7 * slot] = '1';
    t[73 + 7 * slot] = static_cast<uint8_t>('0' + slot);
    t[128 + 4 * slot] = static_cast<uint8_t>(slot + 1);  // local rights
    ++slot;
  }
  t[205] = 1;
  return t;
}

void RoundTrip::Accounts(const ZoptCall& c, uint32_t seed) {
  const ZoptCall& list = zopt::ZoptRow(zopt::ZoptId::QZ_ZOPT_SYS_USERMNG_GetUserList);
  Bytes reply = Room(c.reply_size);
  ZoptArgs a;
  a.out = reply.data();
  if (c.method == std::string_view("QZ_ZOPT_SYS_USERMNG_AddUser")) {
    // The device fills the first free slot and answers 3; the same name
    // again is refused with 1, and the table stays.
    sim_.Store(FamilyOf(list.method), "", {UserTable({"Admin"}), 1});
    Bytes sent = Random(c.record_size, seed);
    // In the request the name starts at byte 1 and the password at byte 10. Random bytes follow
    // each terminator, and the expected table has zeros there, so they must not be stored.
    std::memcpy(sent.data() + 1, "op-7\0", 5);
    std::memcpy(sent.data() + 10, "4417\0", 5);
    a.in = sent.data();
    // For this call 3 is the good result, not 0.
    ASSERT_EQ(Call(c, a), 3);
    Bytes want = UserTable({"Admin"});
    std::memcpy(want.data() + 9, "op-7", 4);
    std::memcpy(want.data() + 72 + 7, "4417", 4);
    EXPECT_EQ(Held(list, ""), want);
    EXPECT_EQ(reply, want);
    EXPECT_EQ(Call(c, a), 1);
    EXPECT_EQ(Held(list, ""), want);
  } else {
    // Slots 1 and 3 go (bit 0, the administrator, stays); the users left
    // move up into consecutive slots.
    sim_.Store(FamilyOf(list.method), "", {UserTable({"Admin", "u1", "u2", "u3", "u4"}), 1});
    Bytes sent = Random(c.record_size, seed);
    // Bits 0, 1 and 3 are set. Bit 0 names the administrator's slot, which has to survive.
    const uint32_t mask = 0x0B;
    std::memcpy(sent.data() + 240, &mask, 4);
    a.in = sent.data();
    ASSERT_EQ(Call(c, a), 0);
    Bytes want = UserTable({"Admin", "u2", "u4"});
    for (std::size_t slot = 1; slot < 3; ++slot) {
      const std::size_t was = slot == 1 ? 2 : 4;
      // UserTable numbers by the new slot, but a moved user keeps the old password and rights. The
      // user now in slot 1 came from slot 2, so the password is 12 and not 11, and the rights are
      // 3 and not 2.
      want[73 + 7 * slot] = static_cast<uint8_t>('0' + was);
      want[128 + 4 * slot] = static_cast<uint8_t>(was + 1);
    }
    EXPECT_EQ(Held(list, ""), want);
    EXPECT_EQ(reply, want);
  }
}

void RoundTrip::Exchange(const ZoptCall& c, uint32_t seed) {
  const std::string_view method(c.method);
  // Random input would give no predictable user table, so these two get prepared names and masks.
  if (method == "QZ_ZOPT_SYS_USERMNG_AddUser" || method == "QZ_ZOPT_SYS_USERMNG_DelUser") {
    Accounts(c, seed);
    return;
  }
  const Bytes sent = Random(c.record_size, seed);
  Bytes reply = Room(c.reply_size);
  ZoptArgs a;
  a.in = sent.data();
  a.out = reply.data();
  ASSERT_EQ(Call(c, a), 0);
  const std::string m(c.method);
  if (m == "QZ_ZOPT_SYS_USERMNG_AddGroup") {
    // The reply begins with the index of the new group. Index 3, for example, means bytes 216 to
    // 287 of the list, which must equal the record sent.
    int32_t index = 0;
    std::memcpy(&index, reply.data(), 4);
    const Bytes groups = Held(zopt::ZoptRow(zopt::ZoptId::QZ_ZOPT_SYS_USERMNG_GetGroupList), "");
    ASSERT_GE(groups.size(), static_cast<std::size_t>(index + 1) * 72);
    EXPECT_EQ(Bytes(groups.begin() + index * 72, groups.begin() + (index + 1) * 72), sent);
  } else if (m == "QZ_ZOPT_SYS_USERMNG_ModifyUserInfo" || m == "QZ_ZOPT_SYS_SetUserPrewPri") {
    EXPECT_EQ(reply, sent);
  } else {
    // An exchange that has no check of its own fails here instead of passing unnoticed.
    ASSERT_EQ(m, "QZ_ZOPT_SYS_GetUserPrewPri");
    EXPECT_EQ(reply, Held(c, ""));
  }
}

// An unknown name fails the test but still yields a valid row, so the caller's reference is never
// dangling.
const ZoptCall& ByName(std::string_view export_name) {
  for (const auto& c : kZoptCalls)
    if (c.export_name == export_name) return c;
  ADD_FAILURE() << "no row " << export_name;
  return kZoptCalls[0];
}

// Writes three groups, deletes the first and reads the list back. The write replaces whatever
// groups the table rows left behind, so the expected count is known.
void RoundTrip::Groups(uint32_t seed) {
  const ZoptCall& modify = ByName("QZ_ZOPT_SYS_USERMNG_ModifyGroupInfo");
  const ZoptCall& list = ByName("QZ_ZOPT_SYS_USERMNG_GetGroupList");
  const ZoptCall& del = ByName("QZ_ZOPT_SYS_USERMNG_DelGroup");
  const Bytes groups = Random(3 * 72, seed);
  ZoptArgs a;
  a.in = groups.data();
  a.count = 3;
  ASSERT_EQ(Call(modify, a), 0);

  // The delete call takes the position of the group as a 4-byte number through the in pointer.
  const int32_t first = 0;
  a.in = &first;
  ASSERT_EQ(Call(del, a), 0);

  Bytes room = Room(8 * 72);
  int count = 8;
  a.out = room.data();
  a.count_io = &count;
  ASSERT_EQ(Call(list, a), 0);
  EXPECT_EQ(count, 2);
  // Groups 1 and 2 have moved up to positions 0 and 1, so the list equals the sent bytes from 72
  // on.
  EXPECT_EQ(Bytes(room.begin(), room.begin() + 2 * 72), Bytes(groups.begin() + 72, groups.end()));
}

}  // namespace

std::string FamilyOf(std::string_view method) {
  std::string f(method);
  // The underscore matters: in QZ_ZOPT_NET_WifiSetting_SetPara the word Setting is skipped and
  // only _SetPara changes. A name without _Set is returned as it is, so a get and its set share
  // one family name.
  const auto at = f.find("_Set");
  if (at != std::string::npos) f.replace(at, 4, "_Get");
  return f;
}

std::set<std::string> RunTableRoundTrip(dvrsim::MctpService& sim, const Invoker& invoke) {
  RoundTrip t(sim, invoke);
  uint32_t seed = 1;
  // Each row gets its own seed, so data left by one row is unlikely to pass for that of another.
  for (const auto& c : kZoptCalls) t.Row(c, seed++);
  t.Groups(seed);
  return t.done;
}

}  // namespace zopt_test
