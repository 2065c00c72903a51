// Playback: decodes the playlist block by block, runs every block through the DSPs of the
// core chain and writes the result to the output (Win32).
//
// step() runs on the playback thread (or on the main thread in the inline model). It posts
// kMsgNewTrack before the first block of each track and kMsgPlaylistEnd after the last block to
// the main window, whose thread delivers the playback callbacks.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <cstdint>
#include <string>
#include <vector>

#include "player/core_chain.h"
#include "player/host.h"
#include "player/output_file.h"
#include "player/track.h"
#include "player/wav.h"

constexpr UINT kMsgNewTrack = WM_APP + 1;      // wParam: index of the track in the playlist
constexpr UINT kMsgPlaylistEnd = WM_APP + 2;
// Sent (the playback thread waits) before the block at which a --set-at change is due; wParam:
// index into PlaybackOptions::settingsAt.
constexpr UINT kMsgApplySetting = WM_APP + 4;  // kMsgConfigDsp (main.cpp) is WM_APP + 3

// A change of one of the Ryn component's settings before the first block that starts at or after
// a frame of the stream (frames counted over every track played).
struct SettingAt {
  uint64_t frame;
  std::wstring name;
  std::wstring value;
};

struct PlaybackOptions {
  std::vector<size_t> blockFrames = {4096};  // frames of each block, used in turn
  std::vector<SettingAt> settingsAt;         // in the order given
  bool realtime = false;   // pace the decoded audio to the clock (a null sink unless outPath is set)
  std::wstring outPath;    // float WAV output (empty when no audio reached it); empty for none
};

class Playback {
 public:
  Playback(const std::vector<std::unique_ptr<Track>>& tracks, const Host& host, CoreChain& chain,
           PlaybackOptions options, HWND window);
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // Plays one block, opening the next track when the current one ended: the block goes into the
  // chunk list, every DSP runs over the list (run_v2), and the chunks left in it are the output.
  // Returns false once the playlist is done (then the DSPs have run with the end-of-playback
  // flag, the output is closed and kMsgPlaylistEnd is posted).
  bool step();

  // The threaded model: step() on a thread of its own until the playlist ends or stopThread.
  void startThread();
  void stopThread();

  // Tracks that could not be played (reported on stderr).
  int failedTracks() const { return failed_tracks_.load(); }
  // Whether the output could not be written whole (reported on stderr); the file named by
  // outPath is then as it was before.
  bool outputFailed() const { return output_failed_.load(); }

 private:
  bool openNextTrack();
  void rebuildDsps();
  void releaseDsps();
  // Every DSP over the chunk list with flags, then the chunks left to the output.
  void runChain(int flags);
  void paceToClock(size_t frames, unsigned rateHz);
  bool openOutput(unsigned channels, unsigned rateHz);
  void writeFile(const audio_chunk_impl& chunk);
  void outputFailure();
  void finish();

  const std::vector<std::unique_ptr<Track>>& tracks_;
  const Host& host_;
  CoreChain& chain_;
  const PlaybackOptions options_;
  const HWND window_;

  size_t next_track_ = 0;
  std::unique_ptr<Decoder> decoder_;
  std::vector<float> buffer_;
  size_t blocks_read_ = 0;  // picks the next entry of PlaybackOptions::blockFrames
  uint64_t stream_frames_ = 0;  // frames decoded so far, over every track
  size_t settings_applied_ = 0;  // entries of PlaybackOptions::settingsAt done
  metadb_handle* track_ = nullptr;  // of the track being played, held by its Track
  dsp_chunk_list_impl chunks_;
  abort_callback_never never_abort_;
  std::vector<service_ptr<dsp_v2>> dsps_;
  unsigned built_generation_ = 0;
  bool dsps_built_ = false;
  bool finished_ = false;

  std::optional<WavFormat> first_track_format_;  // of the first track that opened
  OutputFile output_;
  std::atomic<bool> output_failed_{false};
  bool format_change_reported_ = false;

  std::chrono::steady_clock::time_point clock_start_;
  double seconds_played_ = 0.0;
  double dsp_seconds_ = 0.0;    // time spent in the DSPs (not in the output file)
  double audio_seconds_ = 0.0;  // audio that went through it

  std::atomic<int> failed_tracks_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
