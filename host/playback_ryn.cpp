// Publishes the player's current track under CURRENT_SONG, where the control window picks it up
// on its timer. Main thread.
#include <windows.h>

#include <cwchar>

#include "common/settings_store.h"
#include "common/text_utils.h"
#include "host/component.h"
#include "sdk/foobar2000.h"

namespace {

const RegistryScope kScope{L"Ryn", kRynMajorVersion, kRynVendorCode};

// The last track written, remembered before the writes so a failed write is not retried until
// the track changes.
struct LastTrack {
  wchar_t source[kPathUnits] = L"";
  wchar_t title[kTitleUnits] = L"";
  wchar_t artist[kTitleUnits] = L"";
};

// Converts a UTF-8 field of at most units - 1 wide units; a track without the field reads it as
// empty, so an untagged track is still published and its song change seen. False when too long.
bool readField(const file_info& info, const char* name, wchar_t* out, size_t units) {
  const char* value = info.meta_get(name, 0);
  if (!value) value = "";
  return MultiByteToWideChar(CP_UTF8, 0, value, -1, out, static_cast<int>(units)) > 0;
}

class dsp_ryn_playback : public play_callback_static {
 public:
  unsigned get_flags() override {
    return flag_on_playback_all & ~(flag_on_playback_seek | flag_on_playback_time);
  }

  void on_playback_new_track(metadb_handle* track) override {
    wchar_t location[kPathUnits];
    if (MultiByteToWideChar(CP_UTF8, 0, track->get_location().get_path(), -1, location, kPathUnits) <= 0) return;
    const wchar_t* scheme = std::wcsstr(location, L"://");
    if (!scheme || scheme[3] == 0) return;
    const wchar_t* source = scheme + 3;

    file_info_impl info;
    track->get_info(info);
    wchar_t title[kTitleUnits], artist[kTitleUnits];
    if (!readField(info, "title", title, kTitleUnits) || !readField(info, "artist", artist, kTitleUnits)) return;

    if (std::wcscmp(source, last_.source) == 0 && std::wcscmp(title, last_.title) == 0 &&
        std::wcscmp(artist, last_.artist) == 0)
      return;
    textCopy(last_.source, kPathUnits, source);
    textCopy(last_.title, kTitleUnits, title);
    textCopy(last_.artist, kTitleUnits, artist);

    if (regWriteUserString(kScope, kSectionCurrentSong, L"source_url", source) != 0) return;
    if (regWriteUserString(kScope, kSectionCurrentSong, L"song_name", title[0] ? title : source) != 0) return;
    if (regWriteUserString(kScope, kSectionCurrentSong, L"explore_song_name", title) != 0) return;
    regWriteUserString(kScope, kSectionCurrentSong, L"explore_artist_name", artist);
  }

 private:
  LastTrack last_;
};

static play_callback_static_factory_t<dsp_ryn_playback> g_playback_factory;

}  // namespace
