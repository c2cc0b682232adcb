// The DVR configuration calls of the device network library, on typed
// records (dvr_records.h): each reads or writes a record's bytes through its
// call and decodes or encodes them with the record's table. `handle` is a
// session's login handle; results are the library's (0 success). The
// library's copies of records are wiped when a call is done.
#pragma once

#include <cstdint>
#include <span>

#include "devices/records/dvr_records.h"

namespace palomer::devices::records::dvr {

// The result a call reports when its handle's client is closed.
extern const int kNotOpen;
// No answer came: no connection, a closed client, no reply or a broken one.
bool IsTransportFailure(int result);

// One record: DevCaps, DeviceInfo, SystemAttr, DaylightAttr, HddInfo,
// AlarmInAttr, AlarmOutAttr, IpFilterAttr, FtpAttr, SmsAttr, EmailAttr,
// DhcpClientAttr, DnsList, DefaultGateway, PppoeAttr, MobileAttr,
// MobileOwspAttr, UserList (read only: DevCaps, DeviceInfo, HddInfo).
// A failed read leaves the record as it was.
template <class R>
int Read(void* handle, R* record);
template <class R>
int Write(void* handle, const R& record);

// Arrays of records: MotionAttr, PtzAttr, RecordAttr, RecordSchedule,
// DdnsAttr. `*count` asks for at most that many (and at most records.size())
// and becomes the number the device holds; on success the records the
// device sent replace the first ones, the rest keep what they held.
template <class R>
int ReadList(void* handle, std::span<R> records, int* count);
// Writes the first `count` records (count <= records.size()).
template <class R>
int WriteList(void* handle, std::span<const R> records, int count);

// The video encoding of `stream` (0 record, 1 network): 16 records are asked
// for whatever *count holds; the rest as ReadList.
int ReadVideo(void* handle, int stream, std::span<VideoAttr, kMaxChannels> records, int* count);
int WriteVideo(void* handle, int stream, std::span<const VideoAttr> records, int count);

// The network interface named as the device information names it.
int ReadNetdev(void* handle, const TextField<64>& interface_name, NetdevAttr* record);
int WriteNetdev(void* handle, const TextField<64>& interface_name, const NetdevAttr& record);

// The web server's and the media (MCTP) server's ports.
int ReadWebPort(void* handle, std::uint16_t* port);
int WriteWebPort(void* handle, std::uint16_t port);
int ReadMediaPort(void* handle, std::uint16_t* port);
int WriteMediaPort(void* handle, std::uint16_t port);

// The live-view rights of the users `request` names; the device's answer
// into *rights.
int ReadPreviewRights(void* handle, const PreviewRights& request, PreviewRights* rights);
int WritePreviewRights(void* handle, const PreviewRights& rights);
// Replaces the account table.
int WriteUsers(void* handle, const UserList& table);
// The device's answer: 0 no free slot, 1 the name exists, 2 empty password,
// another positive value added; negative: the call failed.
int AddUserTo(void* handle, const AddUser& request);
int DeleteUsers(void* handle, const DelUser& request);

// Makes the device store its configuration.
int SaveFlash(void* handle);

}  // namespace palomer::devices::records::dvr
