/*
 * Gives each test a handle made by rynpInit after the registry, windows and message boxes have
 * been reset, and destroys it again at the end. State values are kept as text under one registry
 * key; setState writes there and then polls, so the value also reaches the settings snapshot,
 * while state reads the registry alone.
 */
#include "engine/tests/engine_fixture.h"

#include <cmath>
#include <random>

#include "common/platform_testing.h"
#include "common/settings_store.h"
#include "engine/processing_state.h"

namespace {
std::wstring statePath(const wchar_t* name) { return std::wstring(L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNP\\") + name; }
}  // namespace

void EngineTest::SetUp() {
  nativeRegistryReset();
  nativeWindowsReset();
  nativeTakeMessageBoxes();
  ASSERT_EQ(0, rynpInit(&handle, L"Ryn", 18, 0, 2000, 0, nullptr));
  ASSERT_NE(nullptr, handle);
}

void EngineTest::TearDown() {
  // A failed rynpInit ends SetUp early, yet TearDown still runs, so the handle may be null here.
  if (handle) {
    EXPECT_EQ(0, rynpDestroy(&handle));
  }
  EXPECT_EQ(nullptr, handle);
}

void EngineTest::setState(const wchar_t* name, const wchar_t* text) {
  ASSERT_EQ(0, regWriteValue(kRootCurrentUser, statePath(name).c_str(), text));
  // As the control window's registry poll does: the value reaches the settings snapshot.
  ASSERT_EQ(0, rynp_SynchroniseWithRegistry(handle, nullptr));
}

std::wstring EngineTest::state(const wchar_t* name) {
  std::wstring text;
  return nativeRegistryGet(kRootCurrentUser, statePath(name).c_str(), &text) ? text : L"<missing>";
}

void EngineTest::beginProcess(int channels, int rate) { ASSERT_EQ(0, rynpBeginProcess(handle, 32, channels, rate)); }

void EngineTest::runBlock() {
  std::vector<float> silence(static_cast<size_t>(64) * handle->channelCount, 0.0f);
  ASSERT_EQ(0, rynpProcessBlock(handle, silence.data(), 64));
}

std::vector<float> testSignal(int frames, int channels, unsigned seed, float amplitude) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  std::vector<float> out(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      float t = static_cast<float>(i) / 44100.0f;
      // The terms sum to at most 0.5 + 0.3 + 0.05 = 0.85 in magnitude, so the default amplitude of
      // 0.5 keeps samples within 0.425.
      float v = 0.5f * std::sin(2.0f * 3.14159265f * (110.0f + 55.0f * c) * t) +
                0.3f * std::sin(2.0f * 3.14159265f * 1234.0f * t + c) + noise(random);
      out[static_cast<size_t>(i) * channels + c] = amplitude * v;
    }
  return out;
}
