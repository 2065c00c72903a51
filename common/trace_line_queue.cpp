// The playback thread's trace line queue. See trace_line_queue.h.
#include "common/trace_line_queue.h"

#include <cwchar>

#include "common/slout.h"

// Passes formatted lines between two threads through counters that only grow; a counter modulo
// kLines names the slot. push fills a slot before it publishes the new count, and writeTo frees a
// slot only after the logger has returned, so neither side touches a slot the other is using.
bool TraceLineQueue::push(const wchar_t* format, va_list args) {
  const uint32_t written = written_.load(std::memory_order_relaxed);
  // The unsigned difference stays right when the counters wrap.
  if (written - taken_.load(std::memory_order_acquire) == kLines) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  wchar_t* line = lines_[written % kLines];
  // A line that does not fit is cut at the slot's end.
  if (std::vswprintf(line, kLineUnits, format, args) < 0) line[kLineUnits - 1] = L'\0';
  written_.store(written + 1, std::memory_order_release);
  return true;
}

void TraceLineQueue::writeTo(CSlout* logger) {
  const uint32_t written = written_.load(std::memory_order_acquire);
  for (uint32_t taken = taken_.load(std::memory_order_relaxed); taken != written; ++taken) {
    logger->infoWide(1, lines_[taken % kLines]);
    taken_.store(taken + 1, std::memory_order_release);
  }
  // The exchange reads and clears in one step, so a drop counted meanwhile is kept for the next
  // call.
  if (const uint32_t dropped = dropped_.exchange(0, std::memory_order_relaxed)) {
    wchar_t line[128];
    std::swprintf(line, 128, L"trace: %u lines of the playback thread were dropped (the queue was full)", dropped);
    logger->infoWide(1, line);
  }
}
