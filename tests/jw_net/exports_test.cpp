// libJWNet.so as a program loads it: every export of the public header is
// there, nothing else is exported, and a call through it works against the
// camera simulator.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ipc_sim.h"
#include "jw_net.h"
#include "support/child_process.h"

namespace {

// The path comes from where the running test binary lies, not from the working directory or the
// loader's search path, so libJWNet.so must sit in the same directory as the test executable.
// read_symlink throws when the link can't be read.
std::string LibraryPath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libJWNet.so").string();
}

// Both tests lean on this list: the first compares its size with the number of exported symbols,
// the second looks up each name. A new export has to be added here once; a missing or doubled
// entry makes the count differ.
const char* const kExports[] = {
    "JW_NET_Init",
    "JW_NET_DeInit",
    "JW_NET_GetVersion",
    "JW_NET_Login",
    "JW_NET_Logout",
    "JW_NET_SetTimeout",
    "JW_NET_GetServerConfig",
    "JW_NET_SetServerConfig",
    "JW_NET_PTZControl",
    "JW_NET_ScanWifi",
    "JW_NET_DownLoadLog",
    "JW_NET_ClearLog",
    "JW_NET_GetVideoFileCalendar",
    "JW_NET_SearchAVFileList",
    "JW_NET_FreeAVFileList",
    "JW_NET_SetFileDataCallBackVMS",
    "JW_NET_VodDownloadClipVMS",
    "JW_NET_StopDownLoadVideoFile",
    "JW_NET_PlayBackByTime",
    "JW_NET_SetPlayBackDataCallBack",
    "JW_NET_StopPlayBack",
    "JW_NET_StartStream",
    "JW_NET_StopStream",
    "JW_NET_Snap",
    "JW_NET_StartTalk",
    "JW_NET_StopTalk",
    "JW_NET_SendTalkData",
    "JW_NET_SearchUIDDev",
};

TEST(JwNetLibrary, ExportsTheHeaderAndNothingElse) {
  std::string out;
  ASSERT_EQ(palomer::test::RunCommand({"nm", "-D", "--defined-only", LibraryPath()}, &out), 0) << out;
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < out.size();) {
    const std::size_t nl = out.find('\n', pos);
    const std::string line = out.substr(pos, nl - pos);
    // When the last line has no newline, find gives npos, substr stops at the end of the text, and
    // pos becomes out.size(), which ends the loop.
    pos = nl == std::string::npos ? out.size() : nl + 1;
    if (line.empty()) continue;
    // nm puts the symbol name last, so "0000000000001139 T JW_NET_Init" gives "JW_NET_Init".
    const std::string name = line.substr(line.rfind(' ') + 1);
    // With a start position of 0, rfind can match at the very beginning and nowhere else, which
    // makes this a prefix test.
    EXPECT_EQ(name.rfind("JW_NET_", 0), 0u) << "unexpected export " << name;
    ++count;
  }
  EXPECT_EQ(count, std::size(kExports));
}

TEST(JwNetLibrary, LoadsAndLogsInThroughTheExports) {
  // RTLD_NOW binds every undefined function at load time, so an unresolved one fails here and not
  // in some later call. RTLD_LOCAL keeps the symbols out of the global scope.
  void* lib = ::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  for (const char* name : kExports) EXPECT_NE(::dlsym(lib, name), nullptr) << name;

  // decltype takes the signature from the public header without evaluating the name, so no
  // link-time reference to the library arises.
  auto get_version = reinterpret_cast<decltype(&JW_NET_GetVersion)>(::dlsym(lib, "JW_NET_GetVersion"));
  auto login_fn = reinterpret_cast<decltype(&JW_NET_Login)>(::dlsym(lib, "JW_NET_Login"));
  auto logout_fn = reinterpret_cast<decltype(&JW_NET_Logout)>(::dlsym(lib, "JW_NET_Logout"));
  auto get_config =
      reinterpret_cast<decltype(&JW_NET_GetServerConfig)>(::dlsym(lib, "JW_NET_GetServerConfig"));
  char version[JW_NET_VERSION_SIZE];
  ASSERT_EQ(get_version(version), 0);
  EXPECT_STREQ(version, "JW_NET_SDK_2013_08_15");

  ipcsim::IpcSim sim;
  ASSERT_TRUE(sim.Start());
  unsigned char reply[JW_NET_LOGIN_REPLY_SIZE] = {};
  JW_NET_LOGIN login = nullptr;
  ASSERT_EQ(
      login_fn(&login, "admin", "admin", "127.0.0.1", sim.port(), 0, 2, 0, 0, 1000, nullptr, reply, nullptr),
      0);
  unsigned char info[JW_NET_DEVICE_INFO_SIZE] = {};
  // Goes in as the capacity of info and is expected to come back as 372, the length of the reply.
  unsigned int size = sizeof info;
  EXPECT_EQ(get_config(login, JW_NET_GET_DEVICE_INFO, info, &size), 0);
  EXPECT_EQ(size, 372u);
  EXPECT_EQ(logout_fn(login), 0);
  sim.Stop();
  ::dlclose(lib);
}

}  // namespace
