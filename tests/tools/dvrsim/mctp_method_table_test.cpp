// The client's table of configuration calls and the simulated device's table
// of the methods it answers are written apart, each from its own side. This
// holds them against each other call by call: the remote method, the record
// (or value) and answer types with their sizes, and the segments a request
// brings and an answer carries, arrays with their counts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "mctp_methods.h"
#include "vorevi/zopt/zopt_call_table.h"

namespace {

using dvrsim::MctpMethod;
using dvrsim::MctpPart;
using dvrsim::MctpParts;
using zopt::ZoptCall;
using zopt::ZoptShape;

struct Wire {
  MctpParts takes, answers;
};

// What the client sends and expects back for each of its call shapes, in
// the device's terms.
Wire ClientWire(ZoptShape shape) {
  using enum MctpPart;
  switch (shape) {
    case ZoptShape::Command:
      return {{}, {}};
    case ZoptShape::SetRecord:
      return {{kRecord}, {}};
    case ZoptShape::GetRecord:
    case ZoptShape::GetDevCaps:
      return {{}, {kRecord}};
    case ZoptShape::SetArray:
      return {{kRecords, kCount}, {}};
    case ZoptShape::GetArray:
      return {{kCapacity}, {kRecords, kCount}};
    case ZoptShape::GetArrayUnasked:
      return {{}, {kRecords, kCount}};
    case ZoptShape::SetIndexedArray:
      return {{kIndex, kRecords, kCount}, {}};
    case ZoptShape::GetIndexedArray:
    case ZoptShape::GetIndexedArrayAll16:
    case ZoptShape::GetIndexedArrayVia16:
      return {{kIndex, kCapacity}, {kRecords, kCount}};
    case ZoptShape::SetIndexedRecord:
      return {{kIndex, kRecord}, {}};
    case ZoptShape::GetIndexedRecord:
      return {{kIndex}, {kRecord}};
    case ZoptShape::Exchange:
      return {{kRecord}, {kAnswer}};
    case ZoptShape::SetValue:
      return {{kValue}, {}};
    case ZoptShape::GetValue:
      return {{}, {kValue}};
    case ZoptShape::SetNamedRecord:
      return {{kName, kRecord}, {}};
    case ZoptShape::GetNamedRecord:
      return {{kName}, {kRecord}};
    case ZoptShape::SetRecordHead4:
      return {{kHead}, {}};
  }
  return {};
}

struct Carried {
  std::string_view type;
  uint32_t size;
  std::string_view answer_type;
  uint32_t answer_size;
};

std::string Segment(MctpPart p, const Carried& c) {
  const std::string record = std::string(c.type) + "[" + std::to_string(c.size) + "]";
  switch (p) {
    case MctpPart::kIndex:
      return "index int[4]";
    case MctpPart::kCapacity:
      return "capacity int[4]";
    case MctpPart::kCount:
      return "count int[4]";
    case MctpPart::kName:
      return "name char[64]";
    case MctpPart::kRecord:
      return "record " + record;
    case MctpPart::kRecords:
      return "records " + record + " x count";
    case MctpPart::kHead:
      return "head 4 of " + record;
    case MctpPart::kValue:
      return "value " + record;
    case MctpPart::kAnswer:
      return "answer " + std::string(c.answer_type) + "[" + std::to_string(c.answer_size) + "]";
  }
  return "?";
}

// One line per call: what a request brings and what the answer carries.
std::string Describe(const Wire& w, const Carried& c) {
  std::string s = "takes:";
  for (MctpPart p : w.takes) s += " " + Segment(p, c) + ";";
  s += " answers:";
  for (MctpPart p : w.answers) s += " " + Segment(p, c) + ";";
  // A type with nothing to carry it would go unseen above.
  if (!c.type.empty() && !w.takes.Has(MctpPart::kRecord) && !w.takes.Has(MctpPart::kRecords) &&
      !w.takes.Has(MctpPart::kHead) && !w.takes.Has(MctpPart::kValue) && !w.answers.Has(MctpPart::kRecord) &&
      !w.answers.Has(MctpPart::kRecords) && !w.answers.Has(MctpPart::kValue))
    s += " unused type " + std::string(c.type) + ";";
  if (!c.answer_type.empty() && !w.answers.Has(MctpPart::kAnswer))
    s += " unused answer " + std::string(c.answer_type) + ";";
  return s;
}

std::string_view Named(std::string_view client_type) { return client_type == "void" ? "" : client_type; }

TEST(MctpMethodTable, ClientCallsAndDeviceMethodsAgreeCallByCall) {
  std::map<std::string_view, std::string_view> caller;  // device method -> client export
  for (const ZoptCall& call : zopt::kZoptCalls) {
    SCOPED_TRACE(std::string(call.export_name));
    const MctpMethod* device = dvrsim::FindMctpMethod(call.method);
    ASSERT_NE(device, nullptr) << "the device has no method " << call.method;
    EXPECT_TRUE(caller.emplace(call.method, call.export_name).second)
        << call.method << " is called by " << caller[call.method] << " too";

    const Carried client_carries{Named(call.record_type), call.record_size, Named(call.reply_type),
                                 call.reply_size};
    const Carried device_carries{device->type, device->size, device->answer_type, device->answer_size};
    EXPECT_EQ(Describe(ClientWire(call.shape), client_carries),
              Describe({device->takes, device->answers}, device_carries))
        << "client (first) and device (second) disagree on " << call.method;
  }
  for (const MctpMethod& m : dvrsim::MctpMethods())
    EXPECT_TRUE(caller.count(m.name)) << "no client call names the device's method " << m.name;
  EXPECT_EQ(caller.size(), dvrsim::MctpMethods().size());
}

}  // namespace
