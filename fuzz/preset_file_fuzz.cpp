// The preset file reader on arbitrary files. A file the reader accepts must hold an element
// count of 0..8 and lists of at most 4096 entries, and must survive a write and a second read
// with every integer field unchanged.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "presets/preset_file.h"

namespace {

// The integer fields the writer stores exactly. The second value set only counts when the file
// carries it.
bool sameIntegers(const PresetRecord& a, const PresetRecord& b) {
  if (a.elementCount != b.elementCount || a.doubleParamsFlag != b.doubleParamsFlag || a.integers != b.integers ||
      a.reals.size() != b.reals.size() || a.strings.size() != b.strings.size())
    return false;
  if (std::memcmp(a.main, b.main, sizeof a.main) != 0) return false;
  for (int e = 0; e < a.elementCount; ++e)
    if (std::memcmp(a.param[e], b.param[e], sizeof a.param[e]) != 0) return false;
  if (a.doubleParamsFlag != 1) return true;
  if (std::memcmp(a.main2, b.main2, sizeof a.main2) != 0) return false;
  for (int e = 0; e < a.elementCount; ++e)
    if (std::memcmp(a.param2[e], b.param2[e], sizeof a.param2[e]) != 0) return false;
  return true;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = fuzzScratchSubfolder("presets");
  static const std::wstring input = fuzzWide(folder + "/input.usr");
  static const std::wstring written = fuzzWide(folder + "/written.usr");
  fuzzWriteFile(folder + "/input.usr", data, size);

  presetFile_IsPresetFile(input.c_str(), nullptr);
  PresetRecord* record = nullptr;
  if (presetFile_Read(&record, input.c_str(), nullptr) != 0) {
    FUZZ_CHECK(record == nullptr);
    return 0;
  }
  FUZZ_CHECK(record->elementCount >= 0 && record->elementCount <= kPresetMaxElements);
  FUZZ_CHECK(record->integers.size() <= 4096 && record->reals.size() <= 4096 && record->strings.size() <= 4096);
  FUZZ_CHECK(record->activeSet == 1);

  FUZZ_CHECK(presetFile_Write(record, fuzzWide(folder).c_str(), L"written.usr") == 0);
  PresetRecord* again = nullptr;
  FUZZ_CHECK(presetFile_Read(&again, written.c_str(), nullptr) == 0);
  FUZZ_CHECK(presetFile_IsPresetFile(written.c_str(), nullptr));
  // "%g" keeps six digits: a version it rounds reads back as another number, and one rounded to
  // 1 or less drops the flag line, so only a version that reads back unchanged pins the layout.
  if (sameBits(record->version, again->version)) FUZZ_CHECK(sameIntegers(*record, *again));
  presetFile_Destroy(&again);
  presetFile_Destroy(&record);
  FUZZ_CHECK(record == nullptr);
  return 0;
}
