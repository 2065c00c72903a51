// The settings store's readers on arbitrary registry values: the input is planted as the raw
// bytes of a key's default value (any length, no terminator added) and read back as text, integer
// and real, with buffers of several sizes; the same bytes serve as a folder store file. Every
// text read must come back terminated inside its buffer, and every number the store accepts must
// equal a plain decimal reading of the text.
#include <algorithm>
#include <climits>
#include <cwchar>
#include <vector>

#include "common/platform_testing.h"
#include "common/settings_store.h"
#include "common/text_utils.h"
#include "fuzz/fuzz_support.h"

namespace {

const RegistryScope kScope{L"FuzzProduct", 1, 7};

// Decimal value of an optional '-' and digits, clamped to 32 bits.
long long referenceNumber(const wchar_t* text) {
  bool negative = *text == L'-';
  long long value = 0;
  for (const wchar_t* p = text + (negative ? 1 : 0); *p; ++p) value = std::min(value * 10 + (*p - L'0'), 1LL << 32);
  value = negative ? -value : value;
  return std::clamp<long long>(value, INT_MIN, INT_MAX);
}

void checkNumber(const wchar_t* text) {
  int isNumber = -1;
  FUZZ_CHECK(regIsNumber(text, &isNumber) == 0);
  FUZZ_CHECK(isNumber == 0 || isNumber == 1);
  if (isNumber == 1) FUZZ_CHECK(regNumberValue(text) == referenceNumber(text));
}

// A read into bufferBytes: on success with a value the text is terminated within the buffer.
void readValue(const wchar_t* path, uint32_t bufferBytes) {
  std::vector<wchar_t> buffer(bufferBytes / 2 + 1, L'\x7f');
  int exists = -1;
  if (regReadValue(kRootCurrentUser, path, &exists, buffer.data(), bufferBytes) != 0) return;
  FUZZ_CHECK(exists == 1);
  FUZZ_CHECK(std::wmemchr(buffer.data(), 0, bufferBytes / 2) != nullptr);
  checkNumber(buffer.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string storeFolder = fuzzScratchSubfolder("store");
  nativeRegistryReset();
  wchar_t path[kPathUnits];
  FUZZ_CHECK(regBuildUserPath(kScope, kSectionProcessing, L"level", path) == 0);
  nativeRegistrySetRawBytes(kRootCurrentUser, path, std::vector<uint8_t>(data, data + size));

  const auto sized = static_cast<uint32_t>(size);
  for (uint32_t bufferBytes : {0u, 2u, kRegBufferBytes, sized, sized + 1, sized + 2}) readValue(path, bufferBytes);

  // What the typed readers must give: the number when the stored text is one, else the default.
  wchar_t text[kRegBufferUnits];
  int exists = -1;
  bool tooLong = false;
  const int textStatus = regReadUserString(kScope, kSectionProcessing, L"level", &exists, text, &tooLong);
  const bool readable = textStatus == 0;
  // A text too long for the buffer is no number: the integer readers give their default.
  const bool numberReadable = readable || tooLong;
  int isNumber = 0;
  if (readable && exists == 1) {
    FUZZ_CHECK(std::wcslen(text) < kRegBufferUnits);
    checkNumber(text);
    regIsNumber(text, &isNumber);
  }

  long number = 12345;
  FUZZ_CHECK(regReadUserInt(kScope, kSectionProcessing, L"missing", -7, &number) == 0 && number == -7);
  number = 12345;
  FUZZ_CHECK((regReadUserInt(kScope, kSectionProcessing, L"level", -7, &number) == 0) == numberReadable);
  if (numberReadable) FUZZ_CHECK(number == (isNumber == 1 ? referenceNumber(text) : -7));
  exists = -1;
  number = 12345;
  if (regReadUserIntExists(kScope, kSectionProcessing, L"level", &exists, &number) == 0)
    FUZZ_CHECK(exists == isNumber && number == (isNumber == 1 ? referenceNumber(text) : 12345));

  // The folder store reads the first line of Default.txt.
  fuzzWriteFile(storeFolder + "/Default.txt", data, size);
  wchar_t line[kPathUnits];
  if (regReadKey(fuzzWide(storeFolder).c_str(), &exists, line) == 0 && exists == 1)
    FUZZ_CHECK(std::wcslen(line) < kPathUnits && std::wcschr(line, L'\n') == nullptr);
  return 0;
}
