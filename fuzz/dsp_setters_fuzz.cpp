// The engine's typed setters interleaved with processing on a ply0 engine. The input is a
// stream of operations: integer, long and real stores at arbitrary word numbers (inside and
// outside the data memory, any 32 bits: NaN patterns, infinities, negative integers), blocks of
// arbitrary length, decimation and content, re-initialisations with any flags, and format
// changes. Arbitrary words may make the filters blow up, so the output is not judged: the run
// must stay inside its buffers and free of undefined behaviour, and every call on valid
// arguments must succeed.
#include <bit>
#include <vector>

#include "common/platform_testing.h"
#include "dsp/com_dsp.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int kMaxFrames = 2048;
// Processing rates: the pipeline halves rates above 48 kHz and quarters 192 kHz.
constexpr float kRatesHz[] = {44100.0f, 48000.0f, 32000.0f, 22050.0f, 88200.0f, 96000.0f, 16000.0f, 95999.5f};
constexpr int kDecimations[] = {1, 2, 4, 3};

// Word numbers: mostly the chain's own words (0..2047), sometimes any 16-bit value, negative
// and beyond the data memory included.
int wordNumber(FuzzInput& in) {
  uint16_t raw = in.u16();
  return (raw & 0x8000) != 0 ? static_cast<int16_t>(raw) * 2 : raw & 0x7FF;
}

bool validWord(int word) { return word >= 0 && word < kComDataWords; }

// Block content: a ramp, full-scale alternation, or the input's own bits as floats.
void fillBlock(FuzzInput& in, float* samples, int values) {
  const uint8_t kind = in.u8();
  const uint32_t seed = in.u32();
  for (int i = 0; i < values; ++i) {
    switch (kind % 3) {
      case 0:
        samples[i] = static_cast<float>(i % 200 - 100) * 0.01f;
        break;
      case 1:
        samples[i] = (i / 7) % 2 == 0 ? 1.0f : -1.0f;
        break;
      default:
        samples[i] = std::bit_cast<float>(seed * 2654435761u + static_cast<uint32_t>(i) * 40503u);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Room for a stereo block whatever the stereo words say: the engine may be told either.
  static std::vector<float> samples(2 * kMaxFrames);
  FuzzInput in(data, size);
  ComDspHandle* handle = nullptr;
  FUZZ_CHECK(comCreateDspHandle(nullptr, 1, &handle) == 0);
  int stereo = in.u8() & 1;
  float rateHz = kRatesHz[in.u8() % 8];
  int decimation = kDecimations[in.u8() % 4];
  FUZZ_CHECK(comSelectFunction(handle, "ply0", rateHz, stereo, 32) == 0);

  for (int operation = 0; operation < 128 && !in.empty(); ++operation) {
    switch (in.u8() % 8) {
      case 0:
      case 1: {
        int word = wordNumber(in);
        FUZZ_CHECK(comSetIntValue(handle, word, static_cast<int32_t>(in.u32())) == (validWord(word) ? 0 : 1));
        break;
      }
      case 2: {
        int word = wordNumber(in);
        FUZZ_CHECK(comSetLongValue(handle, word, static_cast<int32_t>(in.u32())) == (validWord(word) ? 0 : 1));
        break;
      }
      case 3:
      case 4: {
        int word = wordNumber(in);
        FUZZ_CHECK(comSetRealValue(handle, word, std::bit_cast<float>(in.u32())) == (validWord(word) ? 0 : 1));
        break;
      }
      case 5:
      case 6: {
        int frames = in.u16() % (kMaxFrames + 1);
        fillBlock(in, samples.data(), 2 * frames);
        FUZZ_CHECK(comProcessWaveBuffer(handle, samples.data(), nullptr, frames, stereo, stereo, decimation,
                                        kComFormatFloat) == 0);
        break;
      }
      default: {
        // Playback-thread events: a re-initialisation with any flags, or a new format. An
        // initialisation may refuse what the words ask for (delay lines that do not fit); the
        // engine keeps running on what it had.
        uint8_t event = in.u8();
        if ((event & 0x80) != 0) {
          comSftwrInit(handle->engine, rateHz, event & 0xF);
        } else {
          stereo = event & 1;
          rateHz = kRatesHz[(event >> 1) % 8];
          decimation = kDecimations[(event >> 4) % 4];
          FUZZ_CHECK(comSelectFunction(handle, "ply0", rateHz, stereo, 32) == 0);
        }
        break;
      }
    }
  }
  FUZZ_CHECK(comDestroyDspHandle(&handle) == 0 && handle == nullptr);
  nativeTakeMessageBoxes();
  return 0;
}
