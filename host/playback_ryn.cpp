// Publishes the player's current track under CURRENT_SONG, where the control window picks it up
// on its timer. Main thread.
#include <windows.h>

#include <cwchar>
#include <string>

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

// Converts the first value of a UTF-8 field into out (units wide units with the NUL). A track
// without the field reads it as empty, so an untagged track is still published and its song
// change seen. A value too long for the buffer is cut to it (never inside a surrogate pair): the
// track is still told apart from the previous one. False when the text cannot be converted.
bool readField(const file_info& info, const char* name, wchar_t* out, size_t units) {
  const char* value = file_info_first_value(info, name);
  if (!value) value = "";
  const int needed = MultiByteToWideChar(CP_UTF8, 0, value, -1, nullptr, 0);
  if (needed <= 0) return false;
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, value, -1, wide.data(), needed);
  wide.resize(static_cast<size_t>(needed) - 1);
  if (wide.size() >= units) {
    wide.resize(units - 1);
    if (IS_HIGH_SURROGATE(wide.back())) wide.pop_back();
  }
  textCopy(out, units, wide.c_str());
  return true;
}

void publishTrack(const metadb_handle& track, LastTrack& last) {
  wchar_t location[kPathUnits];
  if (MultiByteToWideChar(CP_UTF8, 0, track.get_location().get_path(), -1, location, kPathUnits) <= 0) return;
  const wchar_t* scheme = std::wcsstr(location, L"://");
  if (!scheme || scheme[3] == 0) return;
  const wchar_t* source = scheme + 3;

  service_ptr<metadb_info_container> tags;
  if (!track.get_info_ref(tags.slot()) || !tags) return;
  wchar_t title[kTitleUnits], artist[kTitleUnits];
  if (!readField(tags->info(), "title", title, kTitleUnits) || !readField(tags->info(), "artist", artist, kTitleUnits))
    return;

  if (std::wcscmp(source, last.source) == 0 && std::wcscmp(title, last.title) == 0 &&
      std::wcscmp(artist, last.artist) == 0)
    return;
  textCopy(last.source, kPathUnits, source);
  textCopy(last.title, kTitleUnits, title);
  textCopy(last.artist, kTitleUnits, artist);

  if (regWriteUserString(kScope, kSectionCurrentSong, L"source_url", source) != 0) return;
  if (regWriteUserString(kScope, kSectionCurrentSong, L"song_name", title[0] ? title : source) != 0) return;
  if (regWriteUserString(kScope, kSectionCurrentSong, L"explore_song_name", title) != 0) return;
  regWriteUserString(kScope, kSectionCurrentSong, L"explore_artist_name", artist);
}

class dsp_ryn_playback : public play_callback_static_impl_base {
 public:
  // 759: every event but seek and time.
  unsigned get_flags() override {
    return (flag_on_playback_all | flag_on_volume_change) & ~(flag_on_playback_seek | flag_on_playback_time);
  }

  void on_playback_new_track(service_by_value<metadb_handle> argument) override {
    const service_ptr<metadb_handle> track = service_ptr<metadb_handle>::adopt_by_value(argument);
    try {
      if (track) publishTrack(*track, last_);
    } catch (...) {
    }
  }

 private:
  LastTrack last_;
};

service_factory_single_t<dsp_ryn_playback> g_playback_factory;

}  // namespace
