// foo_ryn's start and stop with blocks in flight: the component stopped and started again and
// again while a playback thread keeps sending blocks, in this process and inside the stand-in
// player, and the player closed at several moments of real-time playback. Nothing crashes, no
// block meets a freed handle, the only message box is the one for blocks that find no handle,
// and the GDI objects a start takes are given back by its stop.
//
// Needs the installation in the Wine prefix (tools/install/install.sh) and a display.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/platform_testing.h"
#include "host/component.h"
#include "player/tests/player_harness.h"
#include "host/tests/find_service.h"
#include "window/tests/message_pump.h"

namespace {

using windowtest::pump;

const std::wstring kNoHandleBox = L"Handle fails to initialize";

// The texts of the message boxes logged since the last call that are not the no-handle box.
std::vector<std::wstring> unexpectedBoxes(int* noHandleBoxes) {
  std::vector<std::wstring> others;
  for (const NativeMessageBox& box : nativeTakeMessageBoxes()) {
    if (box.text == kNoHandleBox)
      ++*noHandleBoxes;
    else
      others.push_back(box.text);
  }
  return others;
}

class InProcessLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nativeRegistryReset();
    nativeTakeMessageBoxes();
  }
  void TearDown() override { nativeRegistryReset(); }
};

}  // namespace

// Long 7.1 blocks keep the playback thread inside the engine for a good part of every stop, so
// a stop that freed the handle under a running block would be met often.
TEST_F(InProcessLifecycleTest, BlocksKeepFlowingWhileTheComponentStopsAndStartsAgain) {
  const service_ptr<initquit> service = findComponentService<initquit>();
  ASSERT_TRUE(service);
  service->on_init();
  ASSERT_NE(nullptr, componentState().window.load()) << "is Ryn installed in this Wine prefix?";

  constexpr int kFrames = 16384;
  constexpr int kChannels = 8;
  std::atomic<bool> stop{false};
  std::atomic<int> processed{0}, dropped{0};
  std::thread playback([&] {
    const std::vector<float> source = music(kFrames, kChannels);
    std::vector<float> block;
    while (!stop.load()) {
      block = source;
      if (rynProcessChunk(block.data(), kFrames, kChannels, 44100)) {
        ++processed;
      } else {
        ++dropped;
        Sleep(1);  // a player keeps its pace while blocks are dropped
      }
    }
  });
  constexpr int kCycles = 20;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    service->on_quit();
    EXPECT_EQ(nullptr, componentState().window.load());
    service->on_init();
    ASSERT_NE(nullptr, componentState().window.load()) << "start " << cycle + 2;
    pump(30);
  }
  const int processedBeforeEnd = processed.load();
  pump(100);
  stop = true;
  playback.join();
  service->on_quit();

  EXPECT_GT(processed.load(), processedBeforeEnd) << "blocks are processed after the last start";
  int noHandleBoxes = 0;
  EXPECT_EQ(std::vector<std::wstring>{}, unexpectedBoxes(&noHandleBoxes));
  EXPECT_EQ(dropped.load(), noHandleBoxes) << "every dropped block found no handle, and said so";
  std::printf("%d cycles: %d blocks processed, %d found no handle\n", kCycles, processed.load(), dropped.load());
}

namespace {

struct ResourceReport {
  int gdiBefore = -1;
  int gdiAfter = -1;
  long long privateBefore = -1;
  long long privateAfter = -1;
};

// The figures of the player's --report-resources lines.
ResourceReport resourcesOf(const RunResult& r) {
  ResourceReport report;
  for (const std::string& line : lines(r.stdout_text)) {
    std::sscanf(line.c_str(), "player: GDI objects before start-up %d, after quit %d", &report.gdiBefore,
                &report.gdiAfter);
    std::sscanf(line.c_str(), "player: private bytes before start-up %lld, after quit %lld", &report.privateBefore,
                &report.privateAfter);
  }
  return report;
}

class PlayerLifecycleTest : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    nativeRegistryReset();
    nativeTakeMessageBoxes();
    installComponent(RYN_COMPONENT_DLL, L"foo_ryn.dll");
    writeFloatWav(L"music.wav", 2, 44100, music(44100 * 3, 2));
  }
  void TearDown() override { nativeRegistryReset(); }
};

}  // namespace

// What the component keeps after its first start (system caches of the process) does not grow
// with the number of restarts: a run with restarts ends with as many GDI objects over its start
// as a run without.
TEST_F(PlayerLifecycleTest, RestartsDuringPlaybackLeaveNoGdiObjectBehind) {
  RunResult plain = run(L"--realtime --block 2048 --report-resources music.wav");
  ASSERT_EQ(0u, plain.exit_code) << plain.stderr_text;
  const ResourceReport once = resourcesOf(plain);
  ASSERT_GT(once.gdiBefore, 0) << plain.stdout_text;

  RunResult restarted = run(L"--realtime --block 2048 --report-resources --restart-components 8 music.wav");
  ASSERT_EQ(0u, restarted.exit_code) << restarted.stderr_text;
  EXPECT_NE(std::string::npos, restarted.stdout_text.find("player: components restarted 8 times"))
      << restarted.stdout_text;
  const ResourceReport cycled = resourcesOf(restarted);
  EXPECT_EQ(once.gdiAfter - once.gdiBefore, cycled.gdiAfter - cycled.gdiBefore)
      << "GDI objects before and after: " << once.gdiBefore << ", " << once.gdiAfter << " without restarts; "
      << cycled.gdiBefore << ", " << cycled.gdiAfter << " with 8";
  int noHandleBoxes = 0;
  EXPECT_EQ(std::vector<std::wstring>{}, unexpectedBoxes(&noHandleBoxes));
  std::printf("GDI objects before/after: %d/%d plain, %d/%d with 8 restarts; private bytes %lld/%lld and %lld/%lld; "
              "%d blocks found no handle\n",
              once.gdiBefore, once.gdiAfter, cycled.gdiBefore, cycled.gdiAfter, once.privateBefore, once.privateAfter,
              cycled.privateBefore, cycled.privateAfter, noHandleBoxes);
}

// The main window is closed at moments from right after it appears to late in the track, once
// in the middle of restarts.
TEST_F(PlayerLifecycleTest, ClosingThePlayerDuringRealtimePlaybackExitsCleanly) {
  exitAtEnd_ = false;
  const struct {
    const wchar_t* args;
    DWORD closeAfterMs;
    bool restarting;
  } moments[] = {
      {L"--realtime music.wav", 0, false},
      {L"--realtime music.wav", 150, false},
      {L"--realtime --block 512 music.wav", 400, false},
      {L"--realtime music.wav", 1200, false},
      {L"--realtime --block 1024 --restart-components 40 music.wav", 700, true},
  };
  for (const auto& moment : moments) {
    SCOPED_TRACE(::testing::Message() << moment.args << ", closed after " << moment.closeAfterMs << " ms");
    bool posted = false;
    RunResult r = run(moment.args, false, [&] {
      HWND player = nullptr;
      for (int wait = 0; wait < 1000 && !player; ++wait) {
        player = FindWindowW(L"RynPlayerMain", nullptr);
        if (!player) Sleep(10);
      }
      Sleep(moment.closeAfterMs);
      posted = player && PostMessageW(player, WM_CLOSE, 0, 0);
    });
    EXPECT_TRUE(posted);
    EXPECT_EQ(0u, r.exit_code) << r.stderr_text;
    int noHandleBoxes = 0;
    EXPECT_EQ(std::vector<std::wstring>{}, unexpectedBoxes(&noHandleBoxes));
    if (!moment.restarting) {
      EXPECT_EQ(0, noHandleBoxes) << "playback stops before the component does";
    }
  }
}
