// Trace lines from the playback thread to the main thread, which writes them out: a fixed ring of
// formatted lines, filled by one producer thread and emptied by one consumer thread, with no
// allocation, lock or system call on the producer's side. A line that finds the ring full is
// dropped and counted; the next emptying says how many were lost, in one line.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

class CSlout;

class TraceLineQueue {
 public:
  static constexpr int kLines = 32;
  static constexpr int kLineUnits = 1024;

  // Producer: formats a line into the next free slot; false (the line counted as dropped) when full.
  bool push(const wchar_t* format, va_list args);
  // Consumer: writes every queued line through the logger as information, oldest first, then the
  // count of lines dropped since the last call, if any.
  void writeTo(CSlout* logger);

 private:
  wchar_t lines_[kLines][kLineUnits] = {};
  std::atomic<uint32_t> written_{0};  // lines the producer queued (ever)
  std::atomic<uint32_t> taken_{0};    // lines the consumer wrote out (ever)
  std::atomic<uint32_t> dropped_{0};  // lines dropped since the consumer last said so
};
