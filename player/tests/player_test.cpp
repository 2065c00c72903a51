// player.exe with a recording component (test_component.dll): audio through the chain in
// order and per block, both thread models, tags and callbacks on the main thread, chain edits
// and their persistence, the configuration popup, broken and unusual files.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/synth_source.h"
#include "player/tests/player_harness.h"
#include "player/wav.h"

namespace {

// Runs player.exe as a separate process for each step and judges it from outside: exit code,
// console text, the WAV it writes, chain.txt and the event lines of the test component. A typical
// test first runs the player once just to build the chain, then runs it again with files, so the
// chain has to survive in chain.txt between the two processes. Samples are compared exactly
// wherever the arithmetic is exact. The exit codes expected here are 0 for success, 1 when a file
// could not be played, 2 for a wrong option or unknown DSP and 3 when a preset cannot be loaded.
const std::string kInverter = "{D6E08D17-7DC8-465B-B27C-5A1CACE96221}";
// Both strings must spell the GUIDs of test_component.cpp in braces and upper case, because they
// are compared as text with the lines of chain.txt and the --list-dsp output.
const std::string kScaler = "{0E06EBF4-48F2-4100-A766-ADFBF8C664A7}";

class PlayerTest : public PlayerFixture {
 protected:
  // The base class has to run first, since it creates the components folder that the DLL is copied
  // into. If the copy fails, the fatal failure keeps gtest from running the test body.
  void SetUp() override {
    PlayerFixture::SetUp();
    installComponent(RYN_TEST_COMPONENT_DLL, L"test_component.dll");
  }
};

}  // namespace

TEST_F(PlayerTest, PlaysThroughTheChainInBlocksInBothThreadModels) {
  std::vector<float> input(2500 * 2);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i % 200) / 256.0f - 0.3f;
  writeFloatWav(L"in.wav", 2, 44100, input);
  // This run plays nothing; it only stores the chain, scaler before inverter. The runs in the loop
  // name no DSP and get both from chain.txt.
  ASSERT_EQ(run(L"--add-dsp " + wide(kScaler) + L" --add-dsp " + wide(kInverter)).exit_code, 0u);

  for (const bool inline_model : {false, true}) {
    SCOPED_TRACE(inline_model ? "inline" : "playback thread");
    const RunResult r = run(std::wstring(inline_model ? L"--inline " : L"") + L"--block 1000 --out out.wav in.wav");
    EXPECT_EQ(r.exit_code, 0u) << r.stderr_text;
    WavFormat format;
    const std::vector<float> output = readWav(L"out.wav", format);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_EQ(format.rateHz, 44100u);
    ASSERT_EQ(output.size(), input.size());
    // Halving and negating change only the exponent and sign of these floats, so equality needs no
    // tolerance. A sample that skipped either DSP, or passed one twice, would fail.
    for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(output[i], -0.5f * input[i]) << "sample " << i;

    // 2500 frames in blocks of 1000 give 1000, 1000 and a last short block of 500, which must be
    // neither padded nor dropped.
    EXPECT_EQ(startingWith(r.events, "scaler chunk"),
              (std::vector<std::string>{"scaler chunk frames=1000 channels=2 rate=44100",
                                        "scaler chunk frames=1000 channels=2 rate=44100",
                                        "scaler chunk frames=500 channels=2 rate=44100"}));
    EXPECT_TRUE(contains(r.events, std::string("inverter first_chunk thread=") + (inline_model ? "main" : "other") +
                                       " channels=2 rate=44100"));
    // The path is narrowed character by character, which matches the player's text only while the
    // temp folder's name is plain ASCII.
    EXPECT_EQ(startingWith(r.events, "new_track"), std::vector<std::string>{"new_track thread=main path=file://" +
                                                                             std::string(dir_.begin(), dir_.end()) +
                                                                             "\\in.wav title=(none) artist=(none)"});
    // RYN_TEST_ENABLE_ON_INIT is unset here, so has_inverter=yes shows that the stored chain is
    // already loaded when on_init runs.
    EXPECT_EQ(r.events.front(), "init main_window=yes has_inverter=yes");
    const std::vector<std::string> tail(r.events.end() - 4, r.events.end());
    // The order matters: the DSPs see the end of the track and of playback before the stop
    // callback, and on_quit comes last of all.
    EXPECT_EQ(tail, (std::vector<std::string>{"inverter endoftrack", "inverter endofplayback", "stop reason=1",
                                              "quit thread=main"}));
  }
}

// A generated stream changes its format from block to block; every block must reach the chain in
// its own format (once the next block's format was given to it, and a block with more channels
// than the one before read past the end of the buffer).
TEST_F(PlayerTest, EveryGeneratedBlockReachesTheChainInItsOwnFormat) {
  const std::wstring stream = L"synth:seed=2049,blocks=60";
  std::string error;
  std::unique_ptr<SynthSource> source = SynthSource::open(stream, error);
  ASSERT_NE(nullptr, source) << error;
  std::vector<std::string> expected;
  std::vector<float> block;
  bool formatsChange = false;
  for (;;) {
    // The format is copied before read(), because read() moves format() on to the block after it.
    // A reference would describe the wrong block.
    const WavFormat format = source->format();
    // Generated blocks have at most 20000 frames, so room for 32768 means none is split. The
    // player run below uses the same limit and therefore gets the same block sizes.
    block.resize(32768 * format.channels);
    const size_t frames = source->read(block.data(), 32768);
    if (frames == 0) break;
    // After read() the source already holds the next block's format, so this compares two
    // neighbouring blocks. Without a change of channel count the test would prove nothing, hence
    // the assertion after the loop.
    formatsChange = formatsChange || format.channels != source->format().channels;
    expected.push_back("scaler chunk frames=" + std::to_string(frames) + " channels=" + std::to_string(format.channels) +
                       " rate=" + std::to_string(format.rateHz));
  }
  ASSERT_TRUE(formatsChange) << "the stream must change its channel count";
  ASSERT_EQ(run(L"--add-dsp " + wide(kScaler)).exit_code, 0u);
  const RunResult r = run(L"--block 32768 " + stream);
  EXPECT_EQ(r.exit_code, 0u) << r.stderr_text;
  // Comparing the whole list also catches blocks that are missing, repeated, merged or out of
  // order.
  EXPECT_EQ(startingWith(r.events, "scaler chunk"), expected);
}

TEST_F(PlayerTest, ChainEditsPersistAndCoreEnableInsertsAtTheHead) {
  RunResult r = run(L"--add-dsp " + wide(kScaler));
  EXPECT_EQ(r.exit_code, 0u) << r.stderr_text;
  EXPECT_TRUE(contains(r.events, "chain_changed thread=main chain=scaler"));
  // The preset is written as hex bytes in memory order: 0.5f is 0x3F000000, stored little-endian
  // as 00 00 00 3f.
  EXPECT_EQ(chainFile(), std::vector<std::string>{kScaler + " 0000003f"});  // 0.5f

  r = run(L"", true);
  EXPECT_TRUE(contains(r.events, "chain_changed thread=main chain=inverter,scaler"));
  EXPECT_TRUE(contains(r.events, "init main_window=yes has_inverter=yes"));
  // The inverter's preset is empty, so its line is the GUID alone, with no hex part.
  EXPECT_EQ(chainFile(), (std::vector<std::string>{kInverter, kScaler + " 0000003f"}));

  r = run(L"--list-dsp", true);  // already in the chain with the same preset: no change
  EXPECT_TRUE(startingWith(r.events, "chain_changed").empty());
  EXPECT_NE(r.stdout_text.find("chain 1 " + kInverter + " Test Inverter\r\n"), std::string::npos) << r.stdout_text;
  EXPECT_NE(r.stdout_text.find("chain 2 " + kScaler + " Test Scaler\r\n"), std::string::npos) << r.stdout_text;

  // on_init enabling is off again in this run; otherwise the component would ask for the inverter
  // that the option removes.
  r = run(L"--remove-dsp " + wide(kInverter));
  EXPECT_TRUE(contains(r.events, "chain_changed thread=main chain=scaler"));
  EXPECT_EQ(chainFile(), std::vector<std::string>{kScaler + " 0000003f"});

  // No component registers this GUID. The player must refuse the option and leave the stored chain
  // as it was.
  r = run(L"--add-dsp {00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(r.exit_code, 2u);
  EXPECT_EQ(chainFile(), std::vector<std::string>{kScaler + " 0000003f"});
}

TEST_F(PlayerTest, ConfigPopupEditReplacesTheChainPreset) {
  RunResult r = run(L"--add-dsp " + wide(kScaler) + L" --config-dsp " + wide(kScaler));
  EXPECT_EQ(r.exit_code, 0u) << r.stderr_text;
  EXPECT_TRUE(contains(r.events, "scaler config_popup thread=main parent=RynPlayerMain"));
  // The add stores 0.5 and the popup then reports 0.25, so the edit has to replace the preset of
  // the existing entry rather than add a second one. 0.25f is 0x3E800000, bytes 00 00 80 3e.
  EXPECT_EQ(chainFile(), std::vector<std::string>{kScaler + " 0000803e"});  // 0.25f

  // A new process reads the edited preset back: 1.0 * 0.25 = 0.25 and -0.5 * 0.25 = -0.125.
  writeFloatWav(L"in.wav", 1, 8000, {1.0f, -0.5f});
  r = run(L"--out out.wav in.wav");
  WavFormat format;
  EXPECT_EQ(readWav(L"out.wav", format), (std::vector<float>{0.25f, -0.125f}));
}

TEST_F(PlayerTest, ReportsUnplayableFilesAndGoesOnWithTheNext) {
  ASSERT_EQ(run(L"--add-dsp " + wide(kInverter)).exit_code, 0u);
  // 12 channels at 8 kHz: decoded and handed to the DSPs like any other stream.
  std::vector<float> twelve(3 * 12);
  for (size_t i = 0; i < twelve.size(); ++i) twelve[i] = static_cast<float>(i) / 64.0f;
  writeFloatWav(L"twelve.wav", 12, 8000, twelve);
  // The data chunk announces 4000 bytes but only two follow.
  std::vector<unsigned char> truncated = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                          1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0,
                                          'd', 'a', 't', 'a', 0xA0, 0x0F, 0x00, 0x00, 1, 2};  // 4000 bytes
  writeBytes(L"truncated.wav", truncated);
  std::vector<unsigned char> no_channels = truncated;
  // Offset 22 is the low byte of the channel count. The data size at offset 40 becomes 2, which
  // matches the bytes present, so the file is rejected for its channels and not for being
  // truncated.
  no_channels[22] = 0;
  no_channels[40] = 2;
  no_channels[41] = no_channels[42] = no_channels[43] = 0;
  writeBytes(L"zero.wav", no_channels);

  const RunResult r = run(L"truncated.wav missing.wav zero.wav twelve.wav --out out.wav");
  // One unplayable file is enough for exit code 1, even though the last file plays to its end.
  EXPECT_EQ(r.exit_code, 1u);
  const std::vector<std::string> errors = lines(r.stderr_text);
  EXPECT_EQ(errors, (std::vector<std::string>{"player: cannot play 'truncated.wav': truncated data chunk",
                                              "player: cannot play 'missing.wav': cannot open the file",
                                              "player: cannot play 'zero.wav': no channels"}));
  WavFormat format;
  const std::vector<float> output = readWav(L"out.wav", format);
  EXPECT_EQ(format.channels, 12u);
  // The output holds twelve.wav and nothing else, in its format: the failed files before it add no
  // samples and do not fix the format of out.wav.
  ASSERT_EQ(output.size(), twelve.size());
  for (size_t i = 0; i < twelve.size(); ++i) EXPECT_EQ(output[i], -twelve[i]);
  EXPECT_TRUE(contains(r.events, "inverter first_chunk thread=other channels=12 rate=8000"));
}

TEST_F(PlayerTest, Mp3TagsAreReadAndAStreamWithoutAudioPlaysNothing) {
  // ID3v2.3: TIT2 "Song", TPE1 "Artist", TLEN 100 ms; then one MPEG-1 layer III header and no
  // audio the codec could decode.
  std::vector<unsigned char> frames;
  // Builds one text frame: id, four size bytes, two flag bytes, one encoding byte, text. The size
  // counts the encoding byte, so "Song" gives 5 and the frame takes 15 bytes. Only the lowest size
  // byte is filled, which limits the text to 254 characters.
  auto frame = [&](const char* id, const std::string& text) {
    frames.insert(frames.end(), id, id + 4);
    const auto size = static_cast<unsigned char>(text.size() + 1);
    frames.insert(frames.end(), {0, 0, 0, size, 0, 0, 0});
    frames.insert(frames.end(), text.begin(), text.end());
  };
  frame("TIT2", "Song");
  frame("TPE1", "Artist");
  frame("TLEN", "100");
  // The tag size stores seven bits per byte, so a single byte works only below 128. The three
  // frames take 15 + 17 + 14 = 46 bytes.
  std::vector<unsigned char> file = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, static_cast<unsigned char>(frames.size())};
  file.insert(file.end(), frames.begin(), frames.end());
  file.insert(file.end(), {0xFF, 0xFB, 0x90, 0x00});
  file.resize(file.size() + 400, 0);
  writeBytes(L"song.mp3", file);

  const RunResult r = run(L"--out out.wav song.mp3");
  // A stream that yields no audio is not an error: the track is still announced with its tags and
  // the exit code stays 0.
  EXPECT_EQ(r.exit_code, 0u) << r.stderr_text;
  ASSERT_EQ(startingWith(r.events, "new_track").size(), 1u);
  EXPECT_NE(startingWith(r.events, "new_track")[0].find("\\song.mp3 title=Song artist=Artist"), std::string::npos);
  WavFormat format;
  EXPECT_TRUE(readWav(L"out.wav", format).empty());
}

TEST_F(PlayerTest, Mp3AudioIsDecodedByTheSystemCodec) {
  // The tone of tests/tone_wav.py: 440 Hz at 12000 / 32768 left, 660 Hz at 9000 / 32768 right.
  ASSERT_TRUE(CopyFileW(wide(RYN_TEST_MP3).c_str(), path(L"tone.mp3").c_str(), FALSE));
  const RunResult r = run(L"--block 1000 --out out.wav tone.mp3");
  EXPECT_EQ(r.exit_code, 0u) << r.stderr_text;
  WavFormat format;
  const std::vector<float> output = readWav(L"out.wav", format);
  EXPECT_EQ(format.channels, 2u);
  EXPECT_EQ(format.rateHz, 44100u);
  const size_t frames = output.size() / 2;
  EXPECT_GE(frames, 44100u);
  // The upper bound is 44100 + 4608 = 48708 frames.
  EXPECT_LE(frames, 44100u + 4 * 1152) << "no more than the encoder's delay and padding";
  for (unsigned channel = 0; channel < 2; ++channel) {
    double energy = 0.0;
    // The window of 36000 frames leaves out the start and end, where codec delay and padding would
    // lower the level.
    for (size_t i = 4000; i < 40000; ++i) energy += output[i * 2 + channel] * output[i * 2 + channel];
    const double rms = std::sqrt(energy / 36000.0);
    // The RMS of a sine is its amplitude divided by the square root of 2: about 0.259 left and
    // 0.194 right. The two differ by more than the 8 % tolerance, so swapped channels fail as
    // well.
    const double expected = (channel == 0 ? 12000.0 : 9000.0) / 32768.0 / std::sqrt(2.0);
    EXPECT_NEAR(rms, expected, 0.08 * expected) << "channel " << channel;  // the codec chain loses about 5 %
  }
}

TEST_F(PlayerTest, TracksWithoutFramesGiveAnEmptyOutputInTheFirstTracksFormat) {
  ASSERT_EQ(run(L"--add-dsp " + wide(kInverter)).exit_code, 0u);
  writeFloatWav(L"empty.wav", 2, 22050, {});
  writeFloatWav(L"also-empty.wav", 1, 8000, {});
  const RunResult r = run(L"--out out.wav empty.wav also-empty.wav");
  EXPECT_EQ(r.exit_code, 0u) << r.stderr_text;
  WavFormat format;
  // readWav also returns an empty vector when the file cannot be opened, and then leaves format
  // untouched, so the format checks that follow are what show that a header was written.
  EXPECT_TRUE(readWav(L"out.wav", format).empty());
  EXPECT_EQ(format.channels, 2u) << "out.wav must exist, in the format of empty.wav";
  EXPECT_EQ(format.rateHz, 22050u);
}

TEST_F(PlayerTest, HelpPrintsTheUsageAndAWrongOptionItsReason) {
  RunResult r = run(L"--help");
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.stdout_text.rfind("usage: player [options] [files...]", 0), 0u) << r.stdout_text;
  EXPECT_EQ(r.stderr_text, "");
  r = run(L"--load-preset 0");
  EXPECT_EQ(r.exit_code, 2u);
  EXPECT_EQ(lines(r.stderr_text), std::vector<std::string>{"player: --load-preset needs a preset number from 1 to 1024"});
  // Without the Ryn component there is no preset to load, and nothing is played.
  writeFloatWav(L"in.wav", 1, 8000, std::vector<float>(100, 0.25f));
  r = run(L"--load-preset 5 --out out.wav in.wav");
  EXPECT_EQ(r.exit_code, 3u);
  EXPECT_EQ(lines(r.stderr_text), std::vector<std::string>{"player: cannot load preset 5: the Ryn control window is not open"});
  // SetUp deletes any old out.wav, so its absence shows that the player gave up before creating
  // the output.
  EXPECT_EQ(GetFileAttributesW(path(L"out.wav").c_str()), INVALID_FILE_ATTRIBUTES);
}
