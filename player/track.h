// Tracks of the playlist and their decoders (Win32).
//
// A Track is made on the main thread from a command-line file name: its location and tags
// are read once, so the main thread can hand it to playback callbacks while the playback
// thread decodes it through its own Decoder.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "player/wav.h"
#include "sdk/host_objects.h"

class Track final : public metadb_handle {
 public:
  explicit Track(std::wstring path);

  const std::wstring& path() const { return path_; }
  // The file name for messages, UTF-8.
  const std::string& displayName() const { return display_name_; }

  const playable_location& get_location() const override { return location_; }
  bool get_info(file_info& out) const override;

 private:
  class location final : public playable_location {
   public:
    const char* get_path() const override { return path_.c_str(); }
    std::string path_;  // "file://" and the full path, UTF-8
  };

  std::wstring path_;
  std::string display_name_;
  location location_;
  TrackTags tags_;
  bool tags_read_ = false;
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
