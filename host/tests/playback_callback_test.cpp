// The playback callback as the player calls it: the track handle comes by value and is released
// once by the component, and the track's location and tags land under CURRENT_SONG.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/settings_store.h"
#include "host/tests/find_service.h"
#include "sdk/host_side.h"

namespace {

std::wstring currentSong(const wchar_t* name) {
  int exists = 0;
  wchar_t text[kRegBufferUnits] = L"";
  regReadUserString(RegistryScope{L"Ryn", 10, 18}, kSectionCurrentSong, name, &exists, text);
  return exists ? text : L"(missing)";
}

// The reference count of a heap service, read through a matched add_ref and release.
int references(metadb_handle* handle) {
  handle->service_add_ref();
  return handle->service_release();
}

}  // namespace

TEST(PlaybackCallbackTest, ANewTrackIsPublishedAndItsHandleReleasedOnce) {
  const service_ptr<play_callback_static> callback = findComponentService<play_callback_static>();
  ASSERT_TRUE(callback);
  EXPECT_EQ(759u, callback->get_flags());
  file_info_impl tags;
  tags.meta_set_ex("TITLE", SIZE_MAX, "Night Drive", SIZE_MAX);
  tags.meta_set_ex("artist", SIZE_MAX, "Ryn Ensemble", SIZE_MAX);
  const service_ptr<metadb_handle> track = make_track_handle("file://C:\\Music\\night drive.wav", tags);
  const int before = references(track.get());

  play_callback& events = *callback;
  events.on_playback_new_track(service_argument<metadb_handle>(track.get()));

  EXPECT_EQ(before, references(track.get())) << "the component releases the reference it was handed, once";
  EXPECT_EQ(L"C:\\Music\\night drive.wav", currentSong(L"source_url"));
  EXPECT_EQ(L"Night Drive", currentSong(L"song_name"));
  EXPECT_EQ(L"Night Drive", currentSong(L"explore_song_name"));
  EXPECT_EQ(L"Ryn Ensemble", currentSong(L"explore_artist_name"));
}
