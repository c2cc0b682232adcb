// The configuration calls of the camera library on typed records
// (ipc_records.h): each encodes its record with the record's table into the
// bytes the library sends and decodes the reply back into the record. A get
// sends the record as its request (its size word and, when it has one, its
// number, as the caller set them) and the record then holds what the call
// left there: the reply over the request, the request's bytes beyond a
// shorter reply. `login` is a camera session's login handle; results are
// the library's (0 success, kRefused a refusal). The bytes are wiped when a
// call is done (an account record holds a password).
#pragma once

#include <cstdint>
#include <span>

#include "devices/records/ipc_records.h"

namespace palomer::devices::records::ipc {

// One record of any kind of ipc_records.h (a set: of a kind with a set
// code). `*reply_size`, when given, becomes the reply's length (0 when the
// call failed).
template <class R>
int Get(void* login, R* record, unsigned* reply_size = nullptr);
template <class R>
int Set(void* login, const R& record);

// The stream records of several channels in one request: the records back
// to back, each with its size word, channel and stream kind.
int GetStreams(void* login, std::span<StreamCfg> records, unsigned* reply_size = nullptr);

// A command without a record: kReboot or kFactoryDefaults.
int Command(void* login, std::uint32_t code);

}  // namespace palomer::devices::records::ipc
