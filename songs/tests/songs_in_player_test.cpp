// foo_ryn.dll inside the stand-in player: the current track published under CURRENT_SONG, and
// tuned tracks (an ID3v2 tag with the tuned-track marker) passed through unprocessed.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/platform_testing.h"
#include "common/settings_store.h"
#include "player/tests/player_harness.h"
#include "songs/tests/song_files.h"

namespace {

const std::wstring kCurrentSong = L"SOFTWARE\\Ryn\\10\\18\\CURRENT_SONG\\";
const wchar_t kTunedFlag[] = L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNP\\rynTunedTrackPlaying";
constexpr unsigned kRateHz = 44100;

class SongsInPlayerTest : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    nativeRegistryReset();
    std::ifstream tone(RYN_TEST_MP3, std::ios::binary);
    toneMp3_.assign(std::istreambuf_iterator<char>(tone), std::istreambuf_iterator<char>());
    ASSERT_FALSE(toneMp3_.empty()) << RYN_TEST_MP3;
    installComponent(RYN_COMPONENT_DLL, L"foo_ryn.dll");
  }
  void TearDown() override { nativeRegistryReset(); }

  // The encoded test tone behind an ID3v2.3 tag with the given frames.
  void writeMp3(const std::wstring& name, const Bytes& frames) { writeBytes(name, id3Tag(3, frames) + toneMp3_); }
  Bytes titleAndArtist(const std::string& title, const std::string& artist) {
    return id3TextFrame(3, "TIT2", title) + id3TextFrame(3, "TPE1", artist);
  }
  std::wstring currentSong(const wchar_t* name) {
    std::wstring text;
    return nativeRegistryGet(kRootCurrentUser, (kCurrentSong + name).c_str(), &text) ? text : L"<missing>";
  }
  std::vector<std::wstring> allCurrentSong() {
    return {currentSong(L"source_url"), currentSong(L"song_name"), currentSong(L"explore_song_name"),
            currentSong(L"explore_artist_name")};
  }
  RunResult play(const std::wstring& args, const std::function<void()>& whileRunning = {}) {
    RunResult r = run(args, false, whileRunning);
    EXPECT_EQ(0u, r.exit_code) << r.stderr_text;
    return r;
  }

  Bytes toneMp3_;
};

TEST_F(SongsInPlayerTest, ANewTrackIsPublishedWithItsLocationTitleAndArtist) {
  writeMp3(L"alpha.mp3", titleAndArtist("Alpha", "Artist A"));
  writeMp3(L"untitled.mp3", titleAndArtist("", "Artist U"));
  play(L"alpha.mp3");
  EXPECT_EQ(allCurrentSong(), (std::vector<std::wstring>{path(L"alpha.mp3"), L"Alpha", L"Alpha", L"Artist A"}));

  play(L"untitled.mp3");
  EXPECT_EQ(allCurrentSong(), (std::vector<std::wstring>{path(L"untitled.mp3"), path(L"untitled.mp3"), L"",
                                                         L"Artist U"}))
      << "an empty title publishes the location as the song name";
}

// A track without a title or an artist field is published as one with an empty title or artist,
// so its song change is seen; a title too long for its buffer is cut to it, so that track is seen
// as a new one too (after a tuned track it would otherwise play bypassed).
TEST_F(SongsInPlayerTest, MissingTitleOrArtistFieldsReadAsEmptyAndTooLongATitleIsCutToItsBuffer) {
  writeMp3(L"alpha.mp3", titleAndArtist("Alpha", "Artist A"));
  writeMp3(L"no_artist.mp3", id3TextFrame(3, "TIT2", "No artist"));
  writeBytes(L"untagged.mp3", toneMp3_);
  writeMp3(L"long.mp3", titleAndArtist(std::string(512, 'L'), "Artist L"));
  writeMp3(L"longest.mp3", titleAndArtist(std::string(511, 'M'), "Artist M"));

  play(L"alpha.mp3 no_artist.mp3");
  EXPECT_EQ(allCurrentSong(), (std::vector<std::wstring>{path(L"no_artist.mp3"), L"No artist", L"No artist", L""}));
  play(L"alpha.mp3 untagged.mp3");
  EXPECT_EQ(allCurrentSong(), (std::vector<std::wstring>{path(L"untagged.mp3"), path(L"untagged.mp3"), L"", L""}))
      << "no title field: the location is the song name, as for an empty title";
  play(L"alpha.mp3 long.mp3");
  EXPECT_EQ(allCurrentSong(), (std::vector<std::wstring>{path(L"long.mp3"), std::wstring(511, L'L'),
                                                         std::wstring(511, L'L'), L"Artist L"}));
  play(L"alpha.mp3 longest.mp3");
  EXPECT_EQ(std::wstring(511, L'M'), currentSong(L"song_name")) << "511 characters still fit";
}

TEST_F(SongsInPlayerTest, TheSameTrackTwiceInARowIsWrittenOnce) {
  writeMp3(L"alpha.mp3", titleAndArtist("Alpha", "Artist A"));
  const std::wstring songName = kCurrentSong + L"song_name";
  bool overwritten = false;
  // Paced playback: once the first track is published, the test overwrites song_name; a second
  // write for the repeated track would put "Alpha" back.
  play(L"--realtime alpha.mp3 alpha.mp3", [&] {
    for (int waited = 0; waited < 3000 && !overwritten; waited += 10) {
      Sleep(10);
      if (currentSong(L"song_name") == L"Alpha")
        overwritten = regWriteValue(kRootCurrentUser, songName.c_str(), L"overwritten") == 0;
    }
  });
  ASSERT_TRUE(overwritten) << "the first track was never published";
  EXPECT_EQ(L"overwritten", currentSong(L"song_name"));
}

// Frames [first, last) of interleaved stereo.
std::vector<float> framesOf(const std::vector<float>& samples, size_t first, size_t last) {
  return std::vector<float>(samples.begin() + 2 * first, samples.begin() + 2 * last);
}

// The track after the tuned one carries no tags at all: its song change must still be seen, or it
// would inherit the tuned track's bypass.
TEST_F(SongsInPlayerTest, ATunedTrackPassesUnprocessedAndTheNextTrackIsProcessedAgain) {
  writeMp3(L"tuned.mp3", titleAndArtist("Tuned", "Artist T") + id3Frame(3, "PRIV", bytesOf("x") + markerBytes()));
  writeBytes(L"plain.mp3", toneMp3_);
  WavFormat format;
  ASSERT_TRUE(DeleteFileW(path(L"components\\foo_ryn.dll").c_str()));
  const RunResult reference = run(L"--out reference.wav tuned.mp3 plain.mp3");
  ASSERT_EQ(0u, reference.exit_code) << reference.stderr_text;
  const std::vector<float> unprocessed = readWav(L"reference.wav", format);
  installComponent(RYN_COMPONENT_DLL, L"foo_ryn.dll");

  // Paced playback, so the control window's 100 ms poll sees each track while it plays.
  play(L"--realtime --block 1024 --out out.wav tuned.mp3 plain.mp3");
  const std::vector<float> output = readWav(L"out.wav", format);
  ASSERT_EQ(unprocessed.size(), output.size());
  const size_t trackFrames = unprocessed.size() / 4;  // both tracks decode alike
  const size_t settled = kRateHz / 2;                  // the poll has seen the track by then
  EXPECT_TRUE(framesOf(output, settled, trackFrames) == framesOf(unprocessed, settled, trackFrames))
      << "the tuned track must pass unchanged";
  EXPECT_NE(framesOf(output, trackFrames + settled, 2 * trackFrames),
            framesOf(unprocessed, trackFrames + settled, 2 * trackFrames))
      << "the next track must be processed";
  std::wstring flag;
  ASSERT_TRUE(nativeRegistryGet(kRootCurrentUser, kTunedFlag, &flag));
  EXPECT_EQ(L"0", flag);
}

}  // namespace
