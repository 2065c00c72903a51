// The player's output file (Win32): processed audio as a 32-bit float WAV (RF64 past 4 GiB),
// written to a temporary file in the destination's folder and renamed over the destination only
// once every byte is written. A failure, a crash or an interruption therefore never leaves half a
// file where a good one was: the earlier file stays, and a failed run removes its temporary.
//
// The samples go to the file on a writing thread of the file's own, a batch at a time, while the
// caller fills the next batch: the disk's time overlaps the caller's work (the DSP chain). A
// failed write is told by the write() or commit() after it.
//
// Called from one thread (the playback thread); not shared between threads.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/wav.h"
#include "sdk/audio.h"

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the file for path. Refuses a path that names the same file as one of inputs (by the
  // file's identity, so another spelling or a link is caught too). False with error() set.
  bool open(const std::wstring& path, const std::vector<std::wstring>& inputs, unsigned channels, unsigned rateHz);
  // Appends frames (as 32-bit float); false (and error() set) once a write failed, and for every
  // call after it.
  bool write(const audio_sample* samples, size_t frames);
  // Writes what is left, completes the header and renames the temporary file over path. On any
  // failure the temporary is removed, path is left as it was, and error() says why.
  bool commit();

  bool isOpen() const { return file_ != nullptr; }
  unsigned channels() const { return writer_.channels(); }
  unsigned rateHz() const { return writer_.rateHz(); }
  // The first failure, UTF-8 ("cannot write 'D:\out.wav': No space left on device").
  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& what, const std::string& reason);
  void discard();
  // Gives the filled batch to the writing thread once it is done with the one before; false when
  // a write of the thread failed (writeFailure_ says why).
  bool handOver();
  // The writing thread: writes each batch handed over, until stopWriting.
  void writeBatches();
  // Lets the writing thread finish the batch it has, and ends it.
  void stopWriting();

  std::wstring path_;
  std::wstring temporary_path_;
  FILE* file_ = nullptr;
  WavWriter writer_;  // used by the writing thread while it runs
  std::string error_;

  std::vector<float> filling_;  // the caller's batch
  std::vector<float> writing_;  // the writing thread's batch, while batchReady_
  std::mutex mutex_;
  std::condition_variable changed_;
  bool batchReady_ = false;    // guarded by mutex_
  bool stopping_ = false;      // guarded by mutex_
  bool writeFailed_ = false;   // guarded by mutex_
  std::string writeFailure_;   // the reason, set by the writing thread before writeFailed_
  std::thread thread_;
};

// Whether two paths name the same existing file (the same volume and file index).
bool sameFile(const std::wstring& a, const std::wstring& b);
