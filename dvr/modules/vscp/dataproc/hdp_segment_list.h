// HDP bodies ("text/HDP"): a "Segment-Num" count line followed by numbered
// segments, each a small header and a run of raw bytes taken by length.
// Renders a list of segments into a body and parses a received body back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vscp {

struct HdpSegmentField {
  std::string name;
  std::string value;
};

struct HdpSegment {
  int32_t number = 0;  // 1-based position in the list
  bool owns_data = false;
  std::span<const uint8_t> referenced;  // the caller's bytes when not owned
  std::vector<uint8_t> owned;           // a copy when owned
  std::vector<HdpSegmentField> fields;

  std::span<const uint8_t> Data() const { return owns_data ? std::span<const uint8_t>(owned) : referenced; }
};

class HdpSegmentList {
 public:
  int32_t Count() const { return static_cast<int32_t>(segments_.size()); }
  // Running estimate of the rendered size, used to size the output once.
  std::size_t SizeEstimate() const { return size_estimate_; }
  const std::vector<HdpSegment>& Segments() const { return segments_; }

 private:
  friend int QZ_VSCP_Hdp_AddSegment(HdpSegmentList&, const void*, std::size_t, int);
  friend int QZ_VSCP_Hdp_AddSegmentField(HdpSegmentList&, std::string_view, std::string_view);
  friend int QZ_VSCP_Hdp_ParserPacket(std::span<const uint8_t>, HdpSegmentList*);

  std::size_t size_estimate_ = 22;
  std::vector<HdpSegment> segments_;
};

// Appends a segment numbered Count() + 1. copy 1 copies the bytes, copy 0
// references them (they must outlive the list); any other value is refused.
int QZ_VSCP_Hdp_AddSegment(HdpSegmentList& list, const void* data, std::size_t length, int copy);

// Appends a field to the last segment (kNoSegmentForField when there is none).
int QZ_VSCP_Hdp_AddSegmentField(HdpSegmentList& list, std::string_view name, std::string_view value);

// Renders the body: the count line, then per segment its "Segment-Seq" and
// "Data-Length" lines, its fields, an empty line and its bytes.
int QZ_VSCP_Hdp_MakePacket(const HdpSegmentList& list, std::vector<uint8_t>* out);

// Parses a received body into *out (replaced only on success). Segment data
// are taken by their "Data-Length"; one that runs past the end of the body,
// or a body that ends before the counted segments, gives kBadArgument.
int QZ_VSCP_Hdp_ParserPacket(std::span<const uint8_t> body, HdpSegmentList* out);

int QZ_VSCP_Hdp_GetSegmentNum(const HdpSegmentList& list, int32_t* count);

// Segment by 1-based number: kSegmentNotFound for 0 or below,
// kSegmentBeyondCount above the count.
int QZ_VSCP_Hdp_GetSegment(const HdpSegmentList& list, int32_t number, std::span<const uint8_t>* data);

}  // namespace vscp
