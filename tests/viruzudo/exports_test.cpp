// The exported functions: argument checks, dispatch and status codes, with
// stand-in channel players; and the shared library's export table.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include "mkstream.h"
#include "recording_player.h"
#include "viruzudo/deferred_release.h"
#include "viruzudo/include/xj_viruzudo.h"
#include "viruzudo/media_library_context.h"

namespace viruzudo {
namespace {

// Installs a recording factory as the library's player factory for a test.
struct FactoryScope {
  test::RecordingFactory factory;
  ChannelPlayerFactory saved;
  // The initializer copies the slot before the body overwrites it, so the factory kept in saved is
  // the one that was installed before the test.
  FactoryScope() : saved(ChannelPlayerFactorySlot()) { ChannelPlayerFactorySlot() = factory.Make(); }
  // Putting the slot back in the destructor also covers a failing ASSERT, which returns from the
  // test body early.
  ~FactoryScope() { ChannelPlayerFactorySlot() = saved; }
};

// Made-up handle values, not addresses of anything. The tests only pass them in and compare what
// the recorded player was given.
QZ_MEDIA_WINDOW const kWindows[2] = {reinterpret_cast<QZ_MEDIA_WINDOW>(1), reinterpret_cast<QZ_MEDIA_WINDOW>(2)};

TEST(MediaExports, HandlesAndArgumentChecks) {
  EXPECT_STREQ(QZ_DVR_MEDIA_GetDecoderSDKVersion(), "1.1.0.3");
  EXPECT_EQ(QZ_DVR_MEDIA_CloseDecoder(nullptr), QZ_MEDIA_E_BAD_ARGUMENT);
  // A non-null pointer that OpenDecoder never returned. Its refusal shows that handles are
  // recognised, beyond a mere null check.
  int not_a_handle = 0;
  EXPECT_EQ(QZ_DVR_MEDIA_CloseDecoder(&not_a_handle), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_InputDataToDecoder(&not_a_handle, 0, "x", 1), QZ_MEDIA_E_BAD_ARGUMENT);

  // Players that cannot be made: every channel stays empty.
  const ChannelPlayerFactory saved = ChannelPlayerFactorySlot();
  // The factory counts while OpenDecoder runs: the slot is put back before StartPlay, which still
  // answers PLAYER_CREATE. It is put back ahead of the ASSERT, since a failure there would leave
  // this factory installed for later tests.
  ChannelPlayerFactorySlot() = [] { return std::unique_ptr<ChannelPlayerInput>(); };
  void* d = QZ_DVR_MEDIA_OpenDecoder(0x01000207, 0x02079602, 0, 1);
  ChannelPlayerFactorySlot() = saved;
  ASSERT_NE(d, nullptr);
  const int channel = 0;
  // Counts 0 and 17 and a null window array are argument errors. The same call with valid
  // arguments gets as far as PLAYER_CREATE, so the codes tell a bad call from a channel without a
  // player.
  EXPECT_EQ(QZ_DVR_MEDIA_StartPlay(d, kWindows, 1, &channel, 0, 0), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_StartPlay(d, kWindows, 1, &channel, 17, 0), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_StartPlay(d, nullptr, 1, &channel, 1, 0), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_StartPlay(d, kWindows, 1, &channel, 1, 0), QZ_MEDIA_E_PLAYER_CREATE)
      << "no player can be made";
  EXPECT_EQ(QZ_DVR_MEDIA_InputDataToDecoder(d, 0, nullptr, 5), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_InputDataToDecoder(d, 0, "abc", -1), QZ_MEDIA_E_BAD_ARGUMENT);
  // The second argument selects how the bytes are treated: the same three bytes are accepted as
  // kind 3 but are a length error as kind 1.
  EXPECT_EQ(QZ_DVR_MEDIA_InputDataToDecoder(d, 3, "abc", 3), QZ_MEDIA_OK);
  EXPECT_EQ(QZ_DVR_MEDIA_InputDataToDecoder(d, 1, "abc", 3), QZ_MEDIA_E_FRAMED_LENGTH);
  EXPECT_EQ(QZ_IPCAM_MEDIA_InputDataToDecoder(d, 2, "abc", 3, 0, 0), QZ_MEDIA_E_NOT_SERVED);
  // Channel 16 is refused as an argument, while channel 0 passes that check and fails later with a
  // different code.
  EXPECT_EQ(QZ_DVR_MEDIA_OpenSound(d, 16), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_OpenSound(d, 0), QZ_MEDIA_E_FAILED);
  // 0x10000 is one above 0xFFFF, the volume that the live stream test sets successfully.
  EXPECT_EQ(QZ_DVR_MEDIA_SetVolume(d, 0, 0x10000), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_SetVolume(d, 0, -1), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_SetChBrightness(d, 0, 256), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_SetChContrast(d, 0, -1), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_SetChContrast(d, 0, 10), QZ_MEDIA_E_FAILED);
  EXPECT_EQ(QZ_DVR_MEDIA_SetDecCallBack(d, 3, nullptr, nullptr), QZ_MEDIA_E_BAD_ARGUMENT) << "no player";
  EXPECT_EQ(QZ_DVR_MEDIA_SetShowInfo(d, 1), QZ_MEDIA_E_NOTHING_TO_DO);
  // The rate 0 is what fails here: ClosingStopsThePlayers sets 40 on a decoder of the same model
  // and gets OK.
  EXPECT_EQ(QZ_DVR_MEDIA_PCSetRate(d, 0), QZ_MEDIA_E_TIMER);
  EXPECT_EQ(QZ_DVR_MEDIA_CloseDecoder(d), QZ_MEDIA_OK);
  EXPECT_EQ(QZ_DVR_MEDIA_CloseDecoder(d), QZ_MEDIA_E_BAD_ARGUMENT) << "already closed";
  EXPECT_EQ(QZ_DVR_MEDIA_StopPlay(d, 0), QZ_MEDIA_E_BAD_ARGUMENT);
}

TEST(MediaExports, LibraryWideCalls) {
  // Valid arguments get NOT_SERVED, while a first argument of 0 or a second of 16 gets
  // BAD_ARGUMENT, so the arguments are judged before the call is turned down.
  EXPECT_EQ(QZ_DVR_MEDIA_SetBrightness(1, 5, 0, 0, 0), QZ_MEDIA_E_NOT_SERVED);
  EXPECT_EQ(QZ_DVR_MEDIA_SetBrightness(0, 5, 0, 0, 0), QZ_MEDIA_E_BAD_ARGUMENT);
  EXPECT_EQ(QZ_DVR_MEDIA_SetBrightness(1, 16, 0, 0, 0), QZ_MEDIA_E_BAD_ARGUMENT);
  // With a null handle the call sets the library-wide default instead of failing. That value
  // outlives the test, so it is set to 0 again at the end.
  EXPECT_EQ(QZ_DVR_MEDIA_SetShowInfo(nullptr, 1), QZ_MEDIA_OK);
  EXPECT_EQ(MediaLibraryContext::Get().show_info_default.load(), 1);
  QZ_DVR_MEDIA_SetShowInfo(nullptr, 0);
}

TEST(MediaExports, LiveStreamThroughTheExports) {
  // Has to come before OpenDecoder, or the decoder would be opened with the factory installed
  // earlier and nothing would be recorded.
  FactoryScope scope;
  void* d = QZ_DVR_MEDIA_OpenDecoder(0x01000206, 0x02066602, 0, 0);
  ASSERT_NE(d, nullptr);
  const int channels[2] = {4, 5};
  ASSERT_EQ(QZ_DVR_MEDIA_StartPlay(d, kWindows, 2, channels, 2, 1), QZ_MEDIA_OK);
  ASSERT_EQ(scope.factory.records.size(), 1u) << "only the first channel starts";
  EXPECT_EQ(scope.factory.records[0]->channel, 4);
  EXPECT_EQ(scope.factory.records[0]->window, kWindows[0]);
  EXPECT_EQ(QZ_DVR_MEDIA_OpenSound(d, 4), QZ_MEDIA_OK);
  EXPECT_EQ(QZ_DVR_MEDIA_SetVolume(d, 4, 0xFFFF), QZ_MEDIA_OK);
  EXPECT_EQ(QZ_DVR_MEDIA_SetMute(d, 4, 1), QZ_MEDIA_OK);

  mkstream::StreamOptions o;
  o.audio = mkstream::AudioCoding::kImaAdpcm;
  std::vector<mkstream::AccessUnit> video;
  // Ten pictures of 100 to 109 bytes, each filled with its own index, with only the first a key
  // frame. The whole stream goes in with one call, which must split it and queue exactly 10 frames
  // before returning.
  for (int i = 0; i < 10; ++i) video.push_back({std::vector<uint8_t>(100 + i, static_cast<uint8_t>(i)), i == 0});
  const auto s = mkstream::MakeLiveStream(video, std::vector<int16_t>(8000, 100), o);
  ASSERT_EQ(QZ_DVR_MEDIA_InputDataToDecoder(d, 0, reinterpret_cast<const char*>(s.bytes.data()),
                                            static_cast<int>(s.bytes.size())),
            QZ_MEDIA_OK);
  EXPECT_EQ(scope.factory.Last()->Queue().Count(), 10);
  EXPECT_FALSE(scope.factory.records[0]->audio.empty());

  const uint8_t frame[3] = {1, 2, 3};
  // This call takes a bare frame without the live stream's framing, so three bytes are enough and
  // the queue grows from 10 to 11.
  EXPECT_EQ(QZ_IPCAM_MEDIA_InputDataToDecoder(d, 1, reinterpret_cast<const char*>(frame), 3, 5, 1), QZ_MEDIA_OK);
  EXPECT_EQ(scope.factory.Last()->Queue().Count(), 11);
  int user = 0;
  // A null callback is accepted once the channel has a player; without one, the same call is a bad
  // argument in the first test.
  EXPECT_EQ(QZ_DVR_MEDIA_SetDecCallBack(d, 4, nullptr, &user), QZ_MEDIA_OK);
  EXPECT_EQ(scope.factory.records[0]->picture_callback.decoder, d);
  const unsigned char text[] = "Door";
  EXPECT_EQ(QZ_DVR_MEDIA_SetOsd(d, 4, 1, text, 0, 0), QZ_MEDIA_OK);
  // FAILED does not mean that the value was dropped: the player's record holds 60 afterwards.
  EXPECT_EQ(QZ_DVR_MEDIA_SetChBrightness(d, 4, 60), QZ_MEDIA_E_FAILED);
  EXPECT_EQ(scope.factory.records[0]->brightness, 60u);
  EXPECT_EQ(QZ_DVR_MEDIA_CloseSound(d, 4), QZ_MEDIA_OK);
  EXPECT_EQ(QZ_DVR_MEDIA_StopPlay(d, 4), QZ_MEDIA_OK);
  WaitForDeferredReleases();  // stopped players are deleted by the release worker
  EXPECT_TRUE(scope.factory.records[0]->destroyed);
  EXPECT_EQ(QZ_DVR_MEDIA_CloseDecoder(d), QZ_MEDIA_OK);
}

// Closes with a channel still playing and a rate set, without StopPlay, so CloseDecoder itself
// must stop the player.
TEST(MediaExports, ClosingStopsThePlayers) {
  FactoryScope scope;
  void* d = QZ_DVR_MEDIA_OpenDecoder(0x01000207, 0x02079602, 0, 0);
  ASSERT_NE(d, nullptr);
  const int channel = 2;
  ASSERT_EQ(QZ_DVR_MEDIA_StartPlay(d, kWindows, 1, &channel, 1, 0), QZ_MEDIA_OK);
  ASSERT_EQ(QZ_DVR_MEDIA_PCSetRate(d, 40), QZ_MEDIA_OK);
  EXPECT_EQ(QZ_DVR_MEDIA_CloseDecoder(d), QZ_MEDIA_OK);
  // Deletion happens on the release worker after CloseDecoder returns, so the flags may only be
  // read after this wait. The records outlive their players.
  WaitForDeferredReleases();
  EXPECT_TRUE(scope.factory.records[0]->stopped);
  EXPECT_TRUE(scope.factory.records[0]->destroyed);
}

// The shared library exports exactly the C functions, and they answer.
TEST(MediaExports, SharedLibraryExportTable) {
  // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here and
  // not at a later call.
  void* lib = dlopen(VIRUZUDO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name :
       {"QZ_DVR_MEDIA_GetDecoderSDKVersion", "QZ_DVR_MEDIA_OpenDecoder", "QZ_DVR_MEDIA_CloseDecoder",
        "QZ_DVR_MEDIA_StartPlay", "QZ_DVR_MEDIA_StopPlay", "QZ_DVR_MEDIA_InputDataToDecoder",
        "QZ_IPCAM_MEDIA_InputDataToDecoder", "QZ_DVR_MEDIA_OpenSound", "QZ_DVR_MEDIA_CloseSound",
        "QZ_DVR_MEDIA_SetMute", "QZ_DVR_MEDIA_SetVolume", "QZ_DVR_MEDIA_SetOsd", "QZ_DVR_MEDIA_SetShowInfo",
        "QZ_DVR_MEDIA_SetChBrightness", "QZ_DVR_MEDIA_SetChContrast", "QZ_DVR_MEDIA_SetBrightness",
        "QZ_DVR_MEDIA_SetDecCallBack", "QZ_DVR_MEDIA_PCSetRate", "QZ_DVR_MEDIA_OpenFileDecoderRP3",
        "QZ_DVR_MEDIA_SetFileLengthRP3", "QZ_DVR_MEDIA_RegistFilePlayInfoCallBack", "QZ_DVR_MEDIA_RegistDrawFunCallback",
        "QZ_DVR_MEDIA_PCPause", "QZ_DVR_MEDIA_PCSetDirection", "QZ_DVR_MEDIA_PCSetFrameInterval", "QZ_DVR_MEDIA_PCSetPos",
        "QZ_DVR_MEDIA_PCNextFrame", "QZ_DVR_MEDIA_PCPrevFrame", "QZ_DVR_MEDIA_OpenTalk", "QZ_DVR_MEDIA_TalkPlay",
        "QZ_DVR_MEDIA_CloseTalk", "QZ_DVR_MEDIA_InputTalkData"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // The mangled name of FrameQueue::Push(const unsigned char*, int, unsigned, unsigned long). Keep
  // it in step with that signature, because a name that no longer exists is not found either.
  EXPECT_EQ(dlsym(lib, "_ZN8viruzudo10FrameQueue4PushEPKhijm"), nullptr) << "internals stay hidden";
  auto version = reinterpret_cast<const char* (*)()>(dlsym(lib, "QZ_DVR_MEDIA_GetDecoderSDKVersion"));
  // The compiler cannot check these casts against the library, so they must be changed together
  // with the exported signatures.
  auto open = reinterpret_cast<void* (*)(uint32_t, uint32_t, int, int)>(dlsym(lib, "QZ_DVR_MEDIA_OpenDecoder"));
  auto input = reinterpret_cast<int (*)(void*, int, const char*, int)>(dlsym(lib, "QZ_DVR_MEDIA_InputDataToDecoder"));
  auto close = reinterpret_cast<int (*)(void*)>(dlsym(lib, "QZ_DVR_MEDIA_CloseDecoder"));
  ASSERT_TRUE(version && open && input && close);
  EXPECT_STREQ(version(), "1.1.0.3");
  void* d = open(0x01000101, 0x01010200, 0, 0);
  ASSERT_NE(d, nullptr);
  const std::vector<char> bytes(200, 0);
  // Opening this model succeeds; it is the feeding that is refused.
  EXPECT_EQ(input(d, 0, bytes.data(), 200), QZ_MEDIA_E_NOT_SERVED) << "this model's bytes stay unparsed";
  EXPECT_EQ(close(d), QZ_MEDIA_OK);
  // The decoder is closed first, because its code may be unmapped once the library is unloaded.
  dlclose(lib);
}

}  // namespace
}  // namespace viruzudo
