// The record shapes the configuration pages decode, in a fixed order: the
// fuzz target's first input byte picks one, and the codec tests keep each
// record they read from a simulator as a seed of its shape (that byte, then
// the record's bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "devices/records/dvr_records.h"
#include "devices/records/ipc_records.h"

namespace palomer::devices::records::shapes {

template <class... R>
struct List {
  static constexpr std::size_t kCount = sizeof...(R);
};

using All =
    List<dvr::DevCaps, dvr::DeviceInfo, dvr::SystemAttr, dvr::DaylightAttr, dvr::HddInfo, dvr::AlarmInAttr,
         dvr::AlarmOutAttr, dvr::MotionAttr, dvr::VideoAttr, dvr::RecordAttr, dvr::RecordSchedule,
         dvr::PtzAttr, dvr::IpFilterAttr, dvr::FtpAttr, dvr::SmsAttr, dvr::EmailAttr, dvr::DhcpClientAttr,
         dvr::NetdevAttr, dvr::DnsList, dvr::DefaultGateway, dvr::PppoeAttr, dvr::DdnsAttr, dvr::MobileAttr,
         dvr::MobileOwspAttr, dvr::UserList, dvr::PreviewRights, dvr::AddUser, dvr::DelUser, ipc::DeviceInfo,
         ipc::TimeCfg, ipc::NtpCfg, ipc::ColourCfg, ipc::ImageCfg, ipc::VideoCfg, ipc::StreamCfg,
         ipc::RecordCfg, ipc::NvrDiskInfo, ipc::MotionCfg, ipc::AlarmInCfg, ipc::AlarmTimingCfg,
         ipc::ShelterCfg, ipc::AlarmCfg, ipc::PtzCfg, ipc::UserCfg, ipc::NetCfg, ipc::EmailCfg>;

inline constexpr std::size_t kCount = All::kCount;

namespace detail {
template <class T, class L>
struct IndexOf;
template <class T, class... R>
struct IndexOf<T, List<T, R...>> {
  static constexpr std::size_t kValue = 0;
};
template <class T, class U, class... R>
struct IndexOf<T, List<U, R...>> {
  static constexpr std::size_t kValue = 1 + IndexOf<T, List<R...>>::kValue;
};

template <class F, class... R>
void VisitIn(std::size_t index, F&& f, List<R...>) {
  std::size_t i = 0;
  static_cast<void>(((i++ == index ? (f.template operator()<R>(), true) : false) || ...));
}
}  // namespace detail

// The shape number of record type R.
template <class R>
inline constexpr std::uint8_t kIndexOf = static_cast<std::uint8_t>(detail::IndexOf<R, All>::kValue);

// Calls f.template operator()<R>() for the record type R of shape `index`.
template <class F>
void Visit(std::size_t index, F&& f) {
  detail::VisitIn(index % kCount, std::forward<F>(f), All{});
}

}  // namespace palomer::devices::records::shapes
