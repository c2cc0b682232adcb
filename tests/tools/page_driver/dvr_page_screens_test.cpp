// Screenshots for a person to look at, taken by the page driver under a
// virtual X server against the dvrsim program: every DVR page of the page
// table filled from the simulator, the user manager the users page opens,
// the copy-to-channels picker of a 9-channel DVR and the motion area editor
// over a channel's live picture.
// They go to <screenshot folder>/dvr_pages/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "support/fixtures.h"

namespace palomer::test {
namespace {

std::string ShotFolder() {
  const char* root = std::getenv("PALOMER_SCREENSHOT_DIR");
  const std::string dir = std::string(root ? root : ".") + "/dvr_pages";
  std::filesystem::create_directories(dir);
  return dir;
}

// A caption as a file name part: letters and digits, others as '-'.
std::string Slug(const std::string& caption) {
  std::string out;
  for (unsigned char c : caption) out += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '-';
  return out;
}

bool IsPng(const std::string& path) {
  const std::vector<unsigned char> bytes = ReadFileBytes(path);
  return bytes.size() > 8 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
}

class DvrPageScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ScratchDir("dvr_page_screens");
    shots_ = ShotFolder();
    // Nine channels for the picker; an administrator's login (level 10),
    // so every page takes input; channel streams for the live picture.
    ASSERT_TRUE(sim_.Start({"--channels", "9", "--login-result", "10", "--user", "admin", "--password", "admin",
                            "--video", Fixture("h264_352x288")}));
  }
  std::vector<std::string> Device() const {
    return {"--port", sim_.port(), "--rpc-port", sim_.rpc_port(), "--password", "admin", "--data", dir_};
  }
  DriverRun Shot(std::vector<std::string> args, const std::string& name) {
    const std::string path = shots_ + "/" + name + ".png";
    std::filesystem::remove(path);
    std::vector<std::string> all = Device();
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--screenshot", path});
    DriverRun run = RunDriver(all);
    EXPECT_EQ(run.status, 0) << name << "\n" << run.output;
    EXPECT_TRUE(IsPng(path)) << path;
    return run;
  }

  std::string dir_, shots_;
  DvrsimProgram sim_;
};

// Every DVR tab the page table fills, so pages added later are taken too.
TEST_F(DvrPageScreens, EveryDvrPageFilledFromTheSimulator) {
  const DriverRun list = RunDriver({"--list"});
  ASSERT_EQ(list.status, 0) << list.output;
  const std::vector<std::string> pages = list.With("page dvr ");
  ASSERT_FALSE(pages.empty()) << list.output;
  for (const std::string& line : pages) {
    std::istringstream in(line.substr(9));
    int tab = -1;
    std::string caption;
    in >> tab;
    std::getline(in >> std::ws, caption);
    const std::string name = "dvr-" + std::to_string(tab) + "-" + Slug(caption);
    const DriverRun run = Shot({"--tab", std::to_string(tab)}, name);
    const auto page = run.With("page: dvr " + std::to_string(tab) + " ");
    ASSERT_EQ(page.size(), 1u) << run.output;
    EXPECT_NE(page[0].find(" loaded enabled"), std::string::npos) << page[0];
    // A page filled from the simulator says nothing when it loads.
    EXPECT_TRUE(run.With("message: ").empty()) << name << "\n" << run.output;
  }
}

// The users page's button opens the user manager, which the driver follows:
// the simulator's second user is offered for deletion (the administrator
// never is).
TEST_F(DvrPageScreens, UserManagerFromTheUsersPage) {
  const DriverRun run = Shot({"--tab", "9", "--click", "1402"}, "dvr-9-users-manager");
  EXPECT_TRUE(run.Has("dialog: palomer::config::CDlgUserManager \"\"")) << run.output;
  EXPECT_TRUE(run.Has("control 595 QCheckBox shown enabled checked=0 text=\"guest\"")) << run.output;
  EXPECT_TRUE(run.Has("control 596 QCheckBox hidden enabled checked=0 text=\"\"")) << run.output;
  EXPECT_TRUE(run.Has("control 227 QPushButton shown enabled text=\"Add user\"")) << run.output;
  EXPECT_TRUE(run.With("message: ").empty()) << run.output;
}

TEST_F(DvrPageScreens, PickerOfNineChannels) {
  const DriverRun run = Shot({"--picker", "0"}, "copy-to-channels-9");
  EXPECT_TRUE(run.Has("picker: source 0 channels 9")) << run.output;
  EXPECT_EQ(run.With("control 80").size(), 9u) << run.output;
  EXPECT_TRUE(run.Has("control 8000 QCheckBox shown disabled checked=1 text=\"CH1\"")) << run.output;
}

TEST_F(DvrPageScreens, MotionEditorOverALivePicture) {
  // Cells (1,1) and (14,11) marked.
  const std::string mask = "0000010000000000000000000000000000000000000008000000000000000000";
  const DriverRun run = Shot({"--editor", "0", "--live", "--mask", mask}, "motion-area-editor-live");
  EXPECT_TRUE(run.Has("live: picture 352x288")) << run.output;
  const auto area = run.With("control 370 ");
  ASSERT_EQ(area.size(), 1u) << run.output;
  EXPECT_NE(area[0].find("grid=15x12"), std::string::npos) << area[0];
  EXPECT_NE(area[0].find("picture=1 marked=(1,1) (14,11)"), std::string::npos) << area[0];
}

}  // namespace
}  // namespace palomer::test
