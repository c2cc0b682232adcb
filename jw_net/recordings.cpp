// The recording calendar of a month and the file search of a time span.
#include <cstring>
#include <new>

#include "command_header.h"
#include "login.h"
#include "p2p_client/peer_recordings.h"
#include "request_records.h"

using jwnet::Login;
using jwnet::LoginFromHandle;

JW_NET_API int JW_NET_GetVideoFileCalendar(JW_NET_LOGIN handle, JW_NET_CALENDAR_REQ_S request,
                                           uint32_t* day_mask) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  if (day_mask == nullptr) return JW_NET_ERR_ARGUMENT;
  const auto payload = jwnet::CalendarRequestBytes(request);
  // The reply area belongs to the login, so the lock is held until the mask has been read from it.
  std::lock_guard lock(login->recordings_mutex);
  // Clearing drops the previous month's reply. *day_mask is written even when the exchange fails,
  // and then holds 0 if no reply bytes arrived.
  std::memset(login->calendar, 0, sizeof login->calendar);
  int st = login->commands->Exchange(JW_NET_CMD_CALENDAR, payload.data(), payload.size(), login->calendar,
                                     sizeof login->calendar, nullptr);
  // Peer-to-peer logins report every failure as one code; direct logins pass on the code of the
  // exchange.
  if (login->commands->peer_to_peer() && st != 0) st = JW_NET_ERR_FAILED;
  *day_mask = jwnet::ReadLe32(login->calendar);
  return st;
}

JW_NET_API int JW_NET_SearchAVFileList(JW_NET_LOGIN handle, JW_NET_TIME_SPAN_S span,
                                       JW_NET_FILE_LIST_S* out) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  if (out == nullptr) return JW_NET_ERR_ARGUMENT;
  // Emptied first, so that the error returns below leave no stale record pointer with the caller.
  out->count = 0;
  out->records = nullptr;
  std::lock_guard lock(login->recordings_mutex);
  // One result is kept per login: a new search frees the old buffer, and records pointers from an
  // earlier search become invalid.
  login->file_list.reset(new (std::nothrow) unsigned char[jwnet::kFileListBufferSize]);
  if (!login->file_list) return JW_NET_ERR_REPLY_MEMORY;
  unsigned char* buffer = login->file_list.get();

  const auto payload = jwnet::TimeSpanBytes(span);
  if (login->peer != nullptr) return jwnet::p2p_client::SearchFiles(*login->peer, payload, buffer, out);
  std::size_t total = 0;
  const int st = login->direct->ExchangeInto(JW_NET_CMD_SEARCH, payload.data(), payload.size(), buffer,
                                             jwnet::kFileListBufferSize, &total);
  if (st != 0) return st;
  // `total` includes the command header, which is taken off before the count is limited to the
  // records that really arrived.
  out->count =
      jwnet::RecordCount(buffer + jwnet::kHeaderSize, total - jwnet::kHeaderSize, jwnet::kFileInfoSize);
  // The records start after the header and the 4-byte count. They are not copied: the pointer
  // leads into the login's buffer and must not be freed by the caller.
  out->records = reinterpret_cast<JW_NET_FILE_INFO_S*>(buffer + jwnet::kHeaderSize + 4);
  return 0;
}

JW_NET_API int JW_NET_FreeAVFileList(JW_NET_LOGIN handle, JW_NET_FILE_LIST_S* list) {
  Login* login = LoginFromHandle(handle);
  if (login == nullptr) return JW_NET_ERR_FAILED;
  std::lock_guard lock(login->recordings_mutex);
  // The login's buffer is released whichever list is passed, even a null one; other copies of the
  // list then point to freed memory.
  login->file_list.reset();
  if (list != nullptr) {
    list->count = 0;
    list->records = nullptr;
  }
  return 0;
}
