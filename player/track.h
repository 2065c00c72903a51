// Tracks of the playlist and their decoders (Win32).
//
// A Track is made on the main thread from a command-line file name: its location and tags
// are read once into its track handle (the metadb_handle components see), so the main thread
// can hand it to playback callbacks while the playback thread decodes it through its own
// Decoder and hands the same handle to the DSPs.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "player/wav.h"
#include "sdk/host_side.h"

class Track final {
 public:
  explicit Track(std::wstring path);

  const std::wstring& path() const { return path_; }
  // The file name for messages, UTF-8.
  const std::string& displayName() const { return display_name_; }
  // Location "file://" and the full path; tags title and artist when the file has them.
  metadb_handle* handle() const { return handle_.get(); }

 private:
  std::wstring path_;
  std::string display_name_;
  service_ptr<metadb_handle> handle_;
};

// Decodes one track into interleaved float frames.
class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual const WavFormat& format() const = 0;
  // Up to maxFrames frames into out; 0 at the end. error() is set when the stream broke.
  virtual size_t read(float* out, size_t maxFrames) = 0;
  virtual const std::string& error() const = 0;
};

// Opens the decoder for the track's file: WAV by its header, MP3 by an ID3v2 tag or a frame
// header (decoded by the system's ACM MP3 codec; without one played as silence of the tagged or
// estimated length). Null with error set when the file cannot be played.
std::unique_ptr<Decoder> openDecoder(const std::wstring& path, std::string& error);

// UTF-8 of a wide text.
std::string toUtf8(const std::wstring& text);
