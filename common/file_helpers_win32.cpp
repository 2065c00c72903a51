// The Win32-only file helper: opening a file as a system handle.
#include <windows.h>

#include <cstdio>

#include "common/file_helpers.h"
#include "common/slout.h"
#include "common/text_utils.h"

// Passes the request to CreateFileW with default security and no template file, and turns a
// failure into one narrow message for the sink; the caller owns the returned handle.
void* file_CreateHandle(const wchar_t* path, uint32_t access, uint32_t sharing, uint32_t disposition,
                        uint32_t attributes, CSlout* sink) {
  HANDLE file = CreateFileW(path, access, sharing, nullptr, disposition, attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE && sink != nullptr) {
    char ansiPath[kPathUnits * 2];
    // A null path or one that cannot be converted is reported as empty quotes.
    if (path == nullptr || textWideToAnsi(path, ansiPath, sizeof ansiPath) != 0) ansiPath[0] = 0;
    char message[sizeof ansiPath + 64];
    std::snprintf(message, sizeof message, "Unable to create file \"%s\"", ansiPath);
    sink->errorNarrow(1, message);
  }
  return file;
}
