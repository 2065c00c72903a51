// The tuned-track check on arbitrary song files, read both as ".mp3" (ID3v2 path) and as ".m4a"
// (MP4 path) through two hard links to one file. A tuned verdict needs the marker or the
// identifier somewhere in the file; a failed check leaves both outputs 0.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "songs/tags_check.h"

namespace {

bool holds(const uint8_t* data, size_t size, const void* needle, size_t needleBytes) {
  const auto* first = static_cast<const uint8_t*>(needle);
  return std::search(data, data + size, first, first + needleBytes) != data + size;
}

void check(const std::wstring& path, const uint8_t* data, size_t size) {
  int tuned = -1, done = -1;
  int result = TagsCheckRYNTag(path.c_str(), &tuned, &done);
  FUZZ_CHECK(result == 0 || result == 1);
  if (result != 0) {
    FUZZ_CHECK(tuned == 0 && done == 0);
    return;
  }
  FUZZ_CHECK(done == 1 && (tuned == 0 || tuned == 1));
  if (tuned == 1)
    FUZZ_CHECK(holds(data, size, kTunedTrackMarker, kTunedTrackMarkerBytes) ||
               holds(data, size, kTunedTrackIdentifier, sizeof kTunedTrackIdentifier));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string song = fuzzScratchPath("song.bin");
  static const std::wstring mp3 = (fuzzWriteFile(song, nullptr, 0), fuzzLink(song, fuzzScratchPath("song.mp3")),
                                   fuzzWide(fuzzScratchPath("song.mp3")));
  static const std::wstring m4a = (fuzzLink(song, fuzzScratchPath("song.M4A")), fuzzWide(fuzzScratchPath("song.M4A")));
  fuzzWriteFile(song, data, size);
  check(mp3, data, size);
  check(m4a, data, size);
  return 0;
}
