// The player's output file (Win32): processed audio as a 32-bit float WAV (RF64 past 4 GiB),
// written to a temporary file in the destination's folder and renamed over the destination only
// once every byte is written. A failure, a crash or an interruption therefore never leaves half a
// file where a good one was: the earlier file stays, and a failed run removes its temporary.
//
// Runs on the thread that writes the output (the playback thread); not shared between threads.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "player/wav.h"

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the file for path. Refuses a path that names the same file as one of inputs (by the
  // file's identity, so another spelling or a link is caught too). False with error() set.
  bool open(const std::wstring& path, const std::vector<std::wstring>& inputs, unsigned channels, unsigned rateHz);
  // Appends frames; false (and error() set) once a write failed, and for every call after it.
  bool write(const float* samples, size_t frames);
  // Completes the header and renames the temporary file over path. On any failure the
  // temporary is removed, path is left as it was, and error() says why.
  bool commit();

  bool isOpen() const { return file_ != nullptr; }
  unsigned channels() const { return writer_.channels(); }
  unsigned rateHz() const { return writer_.rateHz(); }
  // The first failure, UTF-8 ("cannot write 'D:\out.wav': No space left on device").
  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& what, const std::string& reason);
  void discard();

  std::wstring path_;
  std::wstring temporary_path_;
  FILE* file_ = nullptr;
  WavWriter writer_;
  std::string error_;
};

// Whether two paths name the same existing file (the same volume and file index).
bool sameFile(const std::wstring& a, const std::wstring& b);
