// A processing handle on a fresh in-memory registry, for the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/rynp_handle.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a LASTUSED_RYNP value as text.
  void setState(const wchar_t* name, const wchar_t* text);
  // Reads a LASTUSED_RYNP value; "<missing>" when there is none.
  std::wstring state(const wchar_t* name);
  // rynpBeginProcess with 32 bits per sample; fails the test when it fails.
  void beginProcess(int channels, int rate);
  // Processes one short block of silence, after which the engines reflect the processing state.
  void runBlock();

  RynpHandle* handle = nullptr;
};

// A reproducible music-like test signal: a few tones and a little noise, interleaved.
std::vector<float> testSignal(int frames, int channels, unsigned seed, float amplitude = 0.5f);
