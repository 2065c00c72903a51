// The settings store on the platform seam's registry and files.
#include "common/settings_store.h"

#include <climits>
#include <cstdio>
#include <cwchar>

#include "common/text_utils.h"

int regWriteValue(int root, const wchar_t* path, const wchar_t* text) {
  if (!path || !text || root < kRootClassesRoot || root > kRootCurrentUser) return 1;
  PlatformKey key;
  if (platformRegCreate(root, path, &key) != 0) return 1;
  int status = platformRegSetDefault(key, text);
  if (platformRegClose(key) != 0) status = 1;
  return status;
}

namespace {

// regReadValue, telling a value too long for the buffer (*tooLong = true, status 1) from other
// failures.
int readDefaultValue(int root, const wchar_t* path, int* exists, wchar_t* buffer, uint32_t bufferBytes, bool* tooLong) {
  *tooLong = false;
  if (exists) *exists = 0;
  if (!path || !exists || !buffer || root < kRootClassesRoot || root > kRootCurrentUser) return 1;
  PlatformKey key;
  if (platformRegOpenForQuery(root, path, &key) != 0) return 0;
  uint32_t stored = 0;
  int status = platformRegQueryDefault(key, buffer, bufferBytes, &stored);
  if (platformRegClose(key) != 0) status = 1;
  // A key whose value is not there (yet) holds no setting: another writer may just have created
  // the key and not set its value, so this is "missing", not a failure. Every reader then falls
  // back to its default instead of failing a block or a start-up.
  if (status == kRegValueAbsent) return 0;
  *tooLong = status == kRegValueTooLong;
  if (status != 0) return 1;
  // Terminate the text. A well-formed value carries its terminator; one stored without it is
  // accepted when the terminator still fits, and fails like an over-long value otherwise.
  uint32_t units = stored / 2;
  if (units == 0 || buffer[units - 1] != 0) {
    if ((units + 1) * 2 > bufferBytes) {
      *tooLong = true;
      return 1;
    }
    buffer[units] = 0;
  }
  *exists = 1;
  return 0;
}

}  // namespace

int regReadValue(int root, const wchar_t* path, int* exists, wchar_t* buffer, uint32_t bufferBytes) {
  bool tooLong = false;
  return readDefaultValue(root, path, exists, buffer, bufferBytes, &tooLong);
}

int regIsNumber(const wchar_t* text, int* isNumber) {
  if (!text || !isNumber) return 1;
  *isNumber = 0;
  if (text[0] == 0) return 0;
  for (size_t i = 0; text[i]; ++i) {
    bool digit = text[i] >= L'0' && text[i] <= L'9';
    if (!digit && !(i == 0 && text[i] == L'-')) return 0;
  }
  *isNumber = 1;
  return 0;
}

long regNumberValue(const wchar_t* text) {
  bool negative = text[0] == L'-';
  long long value = 0;
  for (const wchar_t* p = text + (negative ? 1 : 0); *p; ++p) {
    value = value * 10 + (*p - L'0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<long>(value);
}

int regReadKey(const wchar_t* folder, int* exists, wchar_t* buffer) {
  if (!folder || !exists || !buffer) return 1;
  buffer[0] = 0;
  *exists = 0;
  wchar_t base[kPathUnits];
  if (textCopy(base, kPathUnits, folder) != 0) return 1;
  textCutTrailingBackslash(base);
  wchar_t path[kPathUnits];
  if (std::swprintf(path, kPathUnits, L"%ls\\Default.txt", base) < 0) return 1;
  FILE* f = platformOpenFile(path, L"r");
  if (!f) return 0;
  char line[kPathUnits];
  if (std::fgets(line, sizeof line, f)) {
    // The file holds one byte per character.
    if (textAnsiToWide(line, buffer, kPathUnits) == 0) {
      textCutTrailingLineEnds(buffer);
      *exists = 1;
    }
  }
  std::fclose(f);
  return 0;
}

int regWriteKey(const wchar_t* base, const wchar_t* name, const wchar_t* text) {
  if (!base || !name || !text) return 1;
  wchar_t folder[kPathUnits];
  if (textCopy(folder, kPathUnits, base) != 0) return 1;
  textCutTrailingBackslash(folder);
  size_t n = std::wcslen(folder);
  if (std::swprintf(folder + n, kPathUnits - n, L"\\%ls", name) < 0) return 1;
  // Create every missing folder along the path (the first component is the drive or root).
  for (size_t i = 1; folder[i]; ++i) {
    if (folder[i] != L'\\') continue;
    folder[i] = 0;
    if (!platformFolderExists(folder)) platformCreateFolder(folder);
    folder[i] = L'\\';
  }
  if (!platformFolderExists(folder) && platformCreateFolder(folder) != 0) return 1;
  wchar_t path[kPathUnits];
  if (std::swprintf(path, kPathUnits, L"%ls\\Default.txt", folder) < 0) return 1;
  FILE* f = platformOpenFile(path, L"w");
  if (!f) return 1;
  char bytes[kPathUnits];
  int status = textWideToAnsi(text, bytes, sizeof bytes);
  if (status == 0 && std::fputs(bytes, f) < 0) status = 1;
  if (std::fclose(f) != 0) status = 1;
  return status;
}

int regBuildUserPath(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, wchar_t* out) {
  if (!scope.product || !name || !out) return 1;
  int n = section ? std::swprintf(out, kPathUnits, L"%ls\\%ls\\%d\\%d\\%ls\\%ls", L"SOFTWARE", scope.product,
                                  scope.majorVersion, scope.vendorCode, section, name)
                  : std::swprintf(out, kPathUnits, L"%ls\\%ls\\%d\\%d\\%ls", L"SOFTWARE", scope.product,
                                  scope.majorVersion, scope.vendorCode, name);
  return n < 0 ? 1 : 0;
}

int regReadUserString(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, int* exists,
                      wchar_t* buffer, bool* tooLong) {
  bool longText = false;
  if (tooLong) *tooLong = false;
  wchar_t path[kPathUnits];
  if (regBuildUserPath(scope, section, name, path) != 0) return 1;
  wchar_t text[kRegBufferUnits];
  const int status = readDefaultValue(kRootCurrentUser, path, exists, text, kRegBufferBytes, &longText);
  if (tooLong) *tooLong = longText;
  if (status != 0) return 1;
  if (*exists) std::wmemcpy(buffer, text, std::wcslen(text) + 1);
  return 0;
}

int regReadUserIntExists(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, int* exists,
                         long* value) {
  wchar_t text[kRegBufferUnits];
  bool tooLong = false;
  const int status = regReadUserString(scope, section, name, exists, text, &tooLong);
  // Text too long for the buffer is no number either: the setting counts as missing, so one
  // damaged value cannot fail every read of it (a start-up, every block).
  if (tooLong) return 0;
  if (status != 0) return 1;
  if (!*exists) return 0;
  int isNumber = 0;
  regIsNumber(text, &isNumber);
  if (!isNumber) {
    *exists = 0;
    return 0;
  }
  *value = regNumberValue(text);
  return 0;
}

int regReadUserInt(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, long defaultValue,
                   long* value) {
  int exists = 0;
  long stored = 0;
  if (regReadUserIntExists(scope, section, name, &exists, &stored) != 0) return 1;
  *value = exists ? stored : defaultValue;
  return 0;
}

int regWriteUserString(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, const wchar_t* text) {
  wchar_t path[kPathUnits];
  if (regBuildUserPath(scope, section, name, path) != 0) return 1;
  return regWriteValue(kRootCurrentUser, path, text);
}

int regWriteUserInt(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, int value) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%d", value);
  return regWriteUserString(scope, section, name, text);
}

int regWriteUserLong(const RegistryScope& scope, const wchar_t* section, const wchar_t* name, long value) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%ld", value);
  return regWriteUserString(scope, section, name, text);
}
