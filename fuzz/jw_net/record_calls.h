// The camera library's calls whose answers carry records, made as a caller
// makes them and checked against what the camera sent; shared by the
// targets of direct and peer-to-peer logins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "command_header.h"
#include "jw_net.h"

namespace jwnet::fuzz {

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A reply the library accepts, with this payload.
inline std::vector<unsigned char> GoodReply(const std::vector<unsigned char>& payload) {
  std::vector<unsigned char> r(kHeaderSize + payload.size());
  std::memcpy(r.data(), kMagic, kMagicSize);
  WriteLe32(r.data() + kTotalOffset, static_cast<uint32_t>(r.size()));
  std::memcpy(r.data() + kHeaderSize, payload.data(), payload.size());
  return r;
}

// The record sizes callers pass for configuration records.
inline constexpr unsigned kRecordSizes[] = {0, 4, 32, 76, 151, 200, 372, 4008};

// What the camera sent: the answer to the command, and the bytes that can
// hold search records (behind the answer's count, or in a frame of their own).
struct Sent {
  std::size_t answer = 0;
  std::size_t records = 0;
};

// Call `call` (0..4) on `login` with a configuration record of `capacity` bytes.
inline void RecordCall(JW_NET_LOGIN login, uint8_t call, unsigned capacity, const Sent& sent) {
  switch (call % 5) {
    case 0: {
      // A configuration record into exactly the caller's buffer.
      std::vector<unsigned char> record(capacity, 0xEE);
      unsigned int got = capacity;
      if (JW_NET_GetServerConfig(login, JW_NET_GET_DEVICE_INFO, record.data(), &got) == 0)
        Check(got <= capacity && got + kHeaderSize <= sent.answer);
      break;
    }
    case 1: {
      std::vector<unsigned char> record(capacity, 0x11);
      (void)JW_NET_SetServerConfig(login, JW_NET_SET_TIME_CFG, record.data(), capacity);
      break;
    }
    case 2: {
      JW_NET_TIME_SPAN_S span{};
      span.type = 3;
      JW_NET_FILE_LIST_S list{};
      if (JW_NET_SearchAVFileList(login, span, &list) == 0) {
        Check(list.count >= 0 && static_cast<std::size_t>(list.count) * sizeof(JW_NET_FILE_INFO_S) <= sent.records);
        // Every record read as a caller reads it, the name bounded by its field.
        std::size_t sum = 0;
        for (int i = 0; i < list.count; ++i) {
          JW_NET_FILE_INFO_S r;
          std::memcpy(&r, &list.records[i], sizeof r);
          sum += r.file_size + strnlen(r.file_name, sizeof r.file_name) + r.end_second;
        }
        static volatile std::size_t sink;
        sink = sum;
      }
      JW_NET_FreeAVFileList(login, &list);
      break;
    }
    case 3: {
      JW_NET_WIFI_LIST_S list{};
      if (JW_NET_ScanWifi(login, &list) == 0) {
        Check(list.count >= 0 &&
              (list.count == 0 || kHeaderSize + 4 + static_cast<std::size_t>(list.count) <= sent.answer));
        unsigned sum = 0;
        for (int i = 0; i < list.count; ++i) sum += list.records[i];
        static volatile unsigned sink;
        sink = sum;
      }
      break;
    }
    default: {
      JW_NET_CALENDAR_REQ_S request{};
      uint32_t days = 0;
      (void)JW_NET_GetVideoFileCalendar(login, request, &days);
      JW_NET_LOG_REQ_S log{};
      std::vector<unsigned char> reply(JW_NET_LOG_REPLY_MAX);
      (void)JW_NET_DownLoadLog(login, log, reply.data());
      break;
    }
  }
}

}  // namespace jwnet::fuzz
