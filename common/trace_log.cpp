// The trace file writer and the error display of the message-output object. See trace_log.h.
#include "common/trace_log.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/platform.h"

// Sends messages to a trace file and, for errors, first to a display function. Narrow texts are
// widened and handed to the wide methods, so writeWideLine is the one place that touches the file.
// The lock is held through these nested calls and must therefore be recursive.
CDerivedSlout1::CDerivedSlout1(void* owner, const wchar_t* traceFilePath, int vendorCode,
                               ShowMessageFunction show)
    : owner_(owner), vendorCode_(vendorCode), show_(show) {
  // A path that does not fit is not copied and leaves the member empty.
  textCopy(traceFilePath_, kPathUnits, traceFilePath ? traceFilePath : L"");
}

int CDerivedSlout1::writeNarrowLine(int lineNumber, const char* text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  wchar_t wide[1024];
  if (textAnsiToWide(text ? text : "", wide, 1024) != 0) return 1;
  return writeWideLine(lineNumber, wide);
}

int CDerivedSlout1::errorNarrow(int level, const char* text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  wchar_t wide[1024];
  // A text that does not fit 1024 units is neither shown nor written.
  if (textAnsiToWide(text ? text : "", wide, 1024) != 0) return 1;
  return errorWide(level, wide);
}

void CDerivedSlout1::giveUpFile() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  fileGivenUp_ = true;
}

int CDerivedSlout1::writeWideLine(int, const wchar_t* text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (fileGivenUp_) return 1;
  FILE* file = nullptr;
  for (int attempt = 0; attempt < kTraceOpenAttempts; ++attempt) {
    file = platformOpenFile(traceFilePath_, L"a");
    if (file) break;
    // Sleeps with the lock held, so other threads' messages wait too.
    std::this_thread::sleep_for(std::chrono::milliseconds(kTraceOpenRetryMs));
  }
  if (!file) {
    fileGivenUp_ = true;
    return 1;
  }
  // One byte per character, as the product's other text files are written.
  for (const wchar_t* c = text ? text : L""; *c; ++c) std::fputc(static_cast<unsigned char>(*c), file);
  std::fputc('\n', file);
  std::fclose(file);
  return 0;
}

int CDerivedSlout1::errorWide(int level, const wchar_t* text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  lineNumber_ = level == 1 ? 1 : lineNumber_ + 1;
  // Shown before writing, so an unwritable file does not hide or delay the error.
  if (show_ && vendorCode_ != 0) show_(owner_, text ? text : L"");
  return writeWideLine(lineNumber_, text);
}
