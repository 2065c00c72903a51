// Fails when processing a block allocates heap memory or calls the platform seam, for every
// supported channel layout.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <new>
#include <vector>

#include "common/platform_testing.h"
#include "common/tests/recording_sink.h"
#include "dsp/com_dsp.h"
#include "dsp/dsp_words.h"
#include "engine/pipeline.h"
#include "engine/tests/engine_fixture.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
// Every allocation that may fail (the nothrow forms) of at least this many bytes fails.
constexpr std::size_t kRefusingNone = SIZE_MAX;
std::atomic<std::size_t> refusingFrom{kRefusingNone};
}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (size >= refusingFrom.load(std::memory_order_relaxed)) return nullptr;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// Steady state on the playback thread: no heap allocation and no call of the platform seam (no
// registry, no window look-up, no message), also when the settings snapshot changes between blocks
// and when a block is longer than the work area and is split.
TEST_F(EngineTest, ProcessingAllocatesNothingAndCallsNoPlatformFunction) {
  nativeCreateWindow(L"RYN_WINDOW_18", L"Ryn 10 foobar2000");
  struct {
    int channels, rate, frames;
  } formats[] = {{1, 44100, 4096}, {2, 44100, 512},  {2, 96000, 4096}, {2, 192000, 20000},
                 {6, 48000, 4096}, {8, 48000, 4096}};
  for (const wchar_t* speakers : {L"1", L"0"}) {
    setState(L"byHeadphone", speakers);
    for (auto& f : formats) {
      SCOPED_TRACE(testing::Message() << f.channels << " ch, " << f.rate << " Hz, speakers " << speakers);
      beginProcess(f.channels, f.rate);
      std::vector<float> block = testSignal(f.frames, f.channels, 1);
      ASSERT_EQ(0, rynpProcessBlock(handle, block.data(), f.frames));
      allocations = 0;
      const uint64_t callsBefore = nativePlatformCallsOnThisThread();
      counting = true;
      for (int b = 0; b < 8; ++b) {
        if (b % 2 == 1) handle->settings.set(kStateFidelityLevel, 20 * b);
        // Power and the tuned-track flag switching: the fade's blocks allocate nothing either.
        handle->settings.set(b % 4 < 2 ? kStatePowerBypassed : kStateTunedTrackPlaying, b % 2 == 0 ? 1 : 0);
        ASSERT_EQ(0, rynpProcessBlock(handle, block.data(), f.frames));
      }
      counting = false;
      EXPECT_EQ(0, allocations.load());
      EXPECT_EQ(0u, nativePlatformCallsOnThisThread() - callsBefore);
    }
  }
}

// A format change needs no heap: with every allocation that may fail refused, format changes to
// other rates and layouts still succeed, every engine keeps the large memory it got at creation
// (so none can run short of it), and blocks are processed at the last one.
TEST_F(EngineTest, FormatChangesSucceedWithEveryAllocationRefused) {
  ComDspHandle* const engines[] = {handle->dspMain, handle->dspRear, handle->dspSide, handle->dspCenter,
                                   handle->dspLfe};
  std::vector<const float*> largeMemory;
  for (ComDspHandle* engine : engines) largeMemory.push_back(engine->engine->large);
  beginProcess(2, 44100);
  refusingFrom = 0;
  int failed = 0;
  for (int rate : {48000, 96000, 22050, 192000, 44100, 32000})
    for (int channels : {1, 2, 6, 8})
      if (rynpBeginProcess(handle, 32, channels, rate) != 0) ++failed;
  refusingFrom = kRefusingNone;
  EXPECT_EQ(0, failed);
  for (size_t e = 0; e < std::size(engines); ++e) {
    EXPECT_NE(nullptr, largeMemory[e]) << "engine " << e;
    EXPECT_EQ(largeMemory[e], engines[e]->engine->large) << "engine " << e;
    EXPECT_EQ(kPlyLargeWords, engines[e]->engine->allocatedLargeWords) << "engine " << e;
  }
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
  std::vector<float> block = testSignal(512, 8, 1);
  const std::vector<float> original = block;
  ASSERT_EQ(0, rynpProcessBlock(handle, block.data(), 512));
  EXPECT_NE(original, block);
}

// Format changes with the trace on: the playback thread allocates nothing, hands the logger
// nothing (no lock, no file) and calls no platform function; the main thread then writes the
// lines, in order.
TEST_F(EngineTest, FormatChangesWithTheTraceOnQueueTheirLinesForTheMainThread) {
  RecordingSink logger;
  handle->logger = &logger;
  handle->traceEnabled = 1;
  beginProcess(2, 44100);
  rynpWritePlaybackTrace(handle);
  logger.lines.clear();

  struct {
    int channels, rate;
  } formats[] = {{2, 48000}, {6, 96000}, {1, 22050}, {8, 192000}};
  const uint64_t callsBefore = nativePlatformCallsOnThisThread();
  allocations = 0;
  counting = true;
  int failed = 0;
  for (auto& f : formats)
    if (rynpBeginProcess(handle, 32, f.channels, f.rate) != 0) ++failed;
  counting = false;
  EXPECT_EQ(0, failed);
  EXPECT_EQ(0, allocations.load());
  EXPECT_TRUE(logger.lines.empty());
  EXPECT_EQ(0u, nativePlatformCallsOnThisThread() - callsBefore);

  rynpWritePlaybackTrace(handle);
  std::vector<std::wstring> expected;
  for (auto& f : formats) {
    expected.push_back(L"rynpBeginProcess: Entered: bps = 32, nch = " + std::to_wstring(f.channels) +
                       L", samp_rate = " + std::to_wstring(f.rate));
    expected.push_back(L"rynpBeginProcess: Successful Finish");
  }
  EXPECT_EQ(expected, logger.lines);
  handle->logger = nullptr;
}

// Creation is where the engines get their large memory: without it no handle is built, and the
// status says why, for the host to tell the user; the engine itself shows nothing.
TEST(EngineCreation, ALargeMemoryThatCannotBeHadIsReportedAsOutOfMemory) {
  refusingFrom = kPlyLargeWords * sizeof(float);
  RynpHandle* core = nullptr;
  const int coreStatus = rynpCreateCore(&core, RynpCoreOptions{});
  RynpHandle* component = nullptr;
  const int componentStatus = rynpInit(&component, L"Ryn", 18, 0, 0, 0, nullptr);
  refusingFrom = kRefusingNone;
  EXPECT_EQ(kRynpOutOfMemory, coreStatus);
  EXPECT_EQ(nullptr, core);
  EXPECT_EQ(kRynpOutOfMemory, componentStatus);
  EXPECT_EQ(nullptr, component);
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
  // With the memory there, the same creation succeeds.
  ASSERT_EQ(0, rynpCreateCore(&core, RynpCoreOptions{}));
  rynpDestroy(&core);
}
