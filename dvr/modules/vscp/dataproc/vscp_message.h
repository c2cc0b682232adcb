// One text message of the remote-procedure layers: a start line of three
// words, ordered header fields and a raw body. Builds the header text of a
// message to send and parses a received header text and body back. The
// protocol token ("MCTP/1.0" for the configuration calls) is the caller's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vscp {

enum class VscpMessageKind { Request, Reply };

struct VscpHeadField {
  std::string name;
  std::optional<std::string> value;
};

struct VscpMessage {
  explicit VscpMessage(VscpMessageKind k = VscpMessageKind::Request) : kind(k) {}

  VscpMessageKind kind;
  // Request: method word, target, protocol token. Reply: protocol token,
  // status code, reason text.
  std::array<std::optional<std::string>, 3> words;
  std::vector<VscpHeadField> fields;  // in insertion order, duplicates kept
  std::optional<std::vector<uint8_t>> body;
};

// Replaces the three start-line words with copies (nullptr: absent).
int QZ_VSCP_DataProc_Msg_SetStartWords(VscpMessage& msg, const char* first, const char* second,
                                       const char* third);

// Appends a field; the name is required, the value may be absent.
int QZ_VSCP_DataProc_Msg_SetHeadField(VscpMessage& msg, std::string_view name,
                                      std::optional<std::string_view> value);

// Replaces the body with the given bytes; nullopt clears it.
int QZ_VSCP_DataProc_Msg_SetBody(VscpMessage& msg, std::optional<std::vector<uint8_t>> body);

// Renders the start line, the fields and the blank line into header. A
// header of kHeaderBufferSize bytes or more is refused (kHeaderTooLong). The
// body is sent from msg.body as it is.
int QZ_VSCP_DataProc_Msg_Build(const VscpMessage& msg, std::string* header);

// Fills msg from a received header text (up to and including the blank
// line) and body. The message is a request when the third word of the first
// line equals protocol, a reply when the first word does, and refused
// otherwise. On failure msg is left as it was.
int QZ_VSCP_DataProc_Msg_Parse(std::string_view header, std::span<const uint8_t> body,
                               std::string_view protocol, VscpMessage* msg);

// Value of the first field named exactly name; kNoSuchField when none. An
// absent value yields nullopt with result 0.
int QZ_VSCP_DataProc_Msg_GetHeadField(const VscpMessage& msg, std::string_view name,
                                      std::optional<std::string_view>* value);

// The message kind and its first word (the protocol token of a reply, the
// method word of a request).
int QZ_VSCP_DataProc_Msg_GetStatus(const VscpMessage& msg, VscpMessageKind* kind,
                                   std::optional<std::string_view>* first_word);

}  // namespace vscp
