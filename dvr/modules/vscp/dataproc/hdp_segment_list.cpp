/*
 * Builds, renders and parses bodies made of numbered runs of raw bytes. For sending, segments are
 * appended, fields attach to the last one, and MakePacket writes the whole list out. For
 * receiving, ParserPacket walks the body with a shrinking view, rest, and fills a new list with
 * copies through AddSegment. Data is cut by its stated length and not by searching, so it may
 * itself contain CR LF.
 */
#include "modules/vscp/dataproc/hdp_segment_list.h"

#include <limits>

#include "modules/vscp/dataproc/bounded_number.h"
#include "modules/vscp/dataproc/line_split.h"
#include "modules/vscp/vscp_status.h"

namespace vscp {
namespace {

std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void AppendText(std::vector<uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

int QZ_VSCP_Hdp_AddSegment(HdpSegmentList& list, const void* data, std::size_t length, int copy) {
  // A null pointer is accepted only together with length 0, which gives an empty segment.
  if ((copy != 0 && copy != 1) || (!data && length != 0)) return kBadArgument;
  // Count() and the segment numbers are int32_t; stopping here keeps both from overflowing.
  if (list.segments_.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
    return kNoMemory;
  HdpSegment seg;
  seg.number = list.Count() + 1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (copy == 1) {
    seg.owns_data = true;
    if (length) seg.owned.assign(bytes, bytes + length);
  } else if (length) {
    seg.referenced = {bytes, length};
  }
  list.segments_.push_back(std::move(seg));
  // The estimate only sizes the reserve in MakePacket; a body that outgrows it still comes out
  // whole, as the vector grows.
  list.size_estimate_ += 44 + length;
  return 0;
}

int QZ_VSCP_Hdp_AddSegmentField(HdpSegmentList& list, std::string_view name, std::string_view value) {
  if (name.empty()) return kBadArgument;
  if (list.segments_.empty()) return kNoSegmentForField;
  list.segments_.back().fields.push_back({std::string(name), std::string(value)});
  list.size_estimate_ += name.size() + value.size() + 2;
  return 0;
}

int QZ_VSCP_Hdp_MakePacket(const HdpSegmentList& list, std::vector<uint8_t>* out) {
  if (!out) return kBadArgument;
  std::vector<uint8_t> body;
  body.reserve(list.SizeEstimate() + 1);
  AppendText(body, "Segment-Num:" + std::to_string(list.Count()) + "\r\n");
  for (const auto& seg : list.Segments()) {
    const auto data = seg.Data();
    AppendText(body, "Segment-Seq:" + std::to_string(seg.number) +
                         "\r\nData-Length:" + std::to_string(data.size()) + "\r\n");
    for (const auto& f : seg.fields) AppendText(body, f.name + ":" + f.value + "\r\n");
    AppendText(body, "\r\n");
    // The bytes follow the empty line directly and nothing is put after them, so the next
    // segment's header starts right behind the data.
    body.insert(body.end(), data.begin(), data.end());
  }
  *out = std::move(body);
  return 0;
}

int QZ_VSCP_Hdp_ParserPacket(std::span<const uint8_t> body, HdpSegmentList* out) {
  if (!out || body.empty()) return kBadArgument;
  const std::string_view text = AsText(body);

  std::string_view line, rest;
  if (!Dataproc_SplitLine(text, "\r\n", &line, &rest)) return kBadSegmentNum;
  const auto colon = line.find(':');
  if (line.find("Segment-Num") == std::string_view::npos || colon == std::string_view::npos)
    return kBadSegmentNum;
  // No digits after the colon count as 0, which leads to an empty list and not to an error.
  const auto count = ParseLeadingDecimal(line.substr(colon + 1), std::numeric_limits<int32_t>::max());
  if (!count) return kBadSegmentNum;

  HdpSegmentList list;
  for (uint64_t i = 0; i < *count; ++i) {
    // For "Segment-Seq:1", "Data-Length:3", an empty line and "abc", head becomes the two header
    // lines and rest becomes "abc"; the 4 skipped below is the CR LF CR LF.
    const auto end = FindBlankLine(rest);
    if (end == std::string_view::npos) return kBadArgument;
    std::string_view head = rest.substr(0, end);
    rest = rest.substr(end + 4);
    // A segment without a "Data-Length" line is taken as empty.
    std::optional<uint64_t> length = 0;
    bool have_length = false;
    while (!head.empty()) {
      std::string_view field_line;
      Dataproc_SplitLine(head, "\r\n", &field_line, &head);
      std::string_view name;
      std::optional<std::string_view> value;
      if (!Dataproc_SplitHeaderField(field_line, &name, &value)) return kBadHeaderLine;
      // The first "Data-Length" counts and later ones are ignored. Other fields must be well
      // formed but are not kept, and "Segment-Seq" is not compared with the position.
      if (name == "Data-Length" && !have_length) {
        have_length = true;
        length = value ? ParseLeadingDecimal(*value, rest.size()) : 0;
      }
    }
    if (!length || *length > rest.size()) return kBadArgument;  // runs past the end of the body
    const auto* data = reinterpret_cast<const uint8_t*>(rest.data());
    // Copied, so the list does not depend on the received body once parsing is over.
    const int r = QZ_VSCP_Hdp_AddSegment(list, data, static_cast<std::size_t>(*length), 1);
    if (r != 0) return r;
    rest = rest.substr(static_cast<std::size_t>(*length));
  }
  *out = std::move(list);
  return 0;
}

int QZ_VSCP_Hdp_GetSegmentNum(const HdpSegmentList& list, int32_t* count) {
  if (!count) return kBadArgument;
  *count = list.Count();
  return 0;
}

int QZ_VSCP_Hdp_GetSegment(const HdpSegmentList& list, int32_t number, std::span<const uint8_t>* data) {
  if (!data) return kBadArgument;
  if (number <= 0) return kSegmentNotFound;
  // Numbers start at 1, so with two segments 1 and 2 are found at indexes 0 and 1, and 3 is
  // refused here.
  if (number > list.Count()) return kSegmentBeyondCount;
  *data = list.Segments()[static_cast<std::size_t>(number) - 1].Data();
  return 0;
}

}  // namespace vscp
