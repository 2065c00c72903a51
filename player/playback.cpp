// Playback (see playback.h). Everything here runs on the thread that calls step().
#include "player/playback.h"

// Decodes the tracks block by block, sends each block through the DSP chain and optionally writes
// the result to a file. Each step() call does one piece of work, on the thread from startThread or
// from the caller's own loop. DSP instances are kept until the chain's generation changes.
// finish() closes everything once and tells the window that the playlist ended.
Playback::Playback(const std::vector<std::unique_ptr<Track>>& tracks, const Host& host, CoreChain& chain,
                   PlaybackOptions options, HWND window)
    : tracks_(tracks), host_(host), chain_(chain), options_(std::move(options)), window_(window) {}

Playback::~Playback() {
  // The thread must be joined before finish() touches the decoder, the DSPs and the file that
  // step() uses.
  stopThread();
  finish();
}

void Playback::startThread() {
  thread_ = std::thread([this] {
    while (!stop_.load() && step()) {
    }
  });
}

void Playback::stopThread() {
  stop_.store(true);
  // Without startThread there is nothing to join. stop_ stays set afterwards.
  if (thread_.joinable()) thread_.join();
}

void Playback::releaseDsps() { dsps_.clear(); }

// Instantiates the DSPs of the current chain; presets of DSPs no component offers are skipped.
void Playback::rebuildDsps() {
  releaseDsps();
  built_generation_ = chain_.generation();
  dsp_chain_config_impl chain;
  chain_.get_core_settings(chain);
  for (size_t i = 0; i < chain.get_count(); ++i) {
    const dsp_preset& preset = chain.get_item(i);
    dsp_entry* entry = host_.findDsp(preset.owner());
    service_ptr<dsp> made;
    service_ptr<dsp_v2> dsp2;
    if (entry != nullptr && entry->instantiate(made.slot(), preset)) dsp2 = service_query_t<dsp_v2>(made.get());
    if (dsp2) {
      dsps_.push_back(dsp2);
    } else {
      std::fprintf(stderr, "player: DSP %s of the chain is not available; skipped\n",
                   guidToText(preset.owner()).c_str());
    }
  }
  dsps_built_ = true;
}

bool Playback::openNextTrack() {
  while (next_track_ < tracks_.size()) {
    const size_t index = next_track_++;
    std::string error;
    decoder_ = openDecoder(tracks_[index]->path(), error);
    if (decoder_) {
      if (!first_track_format_) first_track_format_ = decoder_->format();
      track_ = tracks_[index]->handle();
      PostMessageW(window_, kMsgNewTrack, index, 0);
      return true;
    }
    std::fprintf(stderr, "player: cannot play '%s': %s\n", tracks_[index]->displayName().c_str(), error.c_str());
    ++failed_tracks_;
  }
  return false;
}

bool Playback::step() {
  if (finished_) return false;
  if (!decoder_ && !openNextTrack()) {
    finish();
    return false;
  }
  if (!dsps_built_ || built_generation_ != chain_.generation()) rebuildDsps();

  // A copy: a generated stream plans its next block's format as it reads this one.
  const WavFormat format = decoder_->format();
  const size_t blockFrames = options_.blockFrames[blocks_read_++ % options_.blockFrames.size()];
  buffer_.resize(blockFrames * format.channels);
  const size_t frames = decoder_->read(buffer_.data(), blockFrames);
  if (frames == 0) {
    if (!decoder_->error().empty())
      std::fprintf(stderr, "player: '%s' ended early: %s\n", tracks_[next_track_ - 1]->displayName().c_str(),
                   decoder_->error().c_str());
    chunks_.clear();
    runChain(dsp::flag_end_of_track);
    decoder_.reset();
    return true;
  }
  while (settings_applied_ < options_.settingsAt.size() &&
         options_.settingsAt[settings_applied_].frame <= stream_frames_) {
    SendMessageW(window_, kMsgApplySetting, settings_applied_, 0);
    ++settings_applied_;
  }
  stream_frames_ += frames;
  chunks_.clear();
  static_cast<audio_chunk_impl*>(chunks_.insert_item(0, frames * format.channels))
      ->set_data_from_float(buffer_.data(), frames, format.channels, format.rateHz);
  runChain(0);
  audio_seconds_ += static_cast<double>(frames) / format.rateHz;
  if (options_.realtime) paceToClock(frames, format.rateHz);
  return true;
}

void Playback::runChain(int flags) {
  const auto dspStart = std::chrono::steady_clock::now();
  for (const service_ptr<dsp_v2>& dsp : dsps_) dsp->run_v2(&chunks_, track_, flags, never_abort_);
  dsp_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - dspStart).count();
  if (options_.outPath.empty() || output_failed_) return;
  for (size_t i = 0; i < chunks_.get_count(); ++i) writeFile(chunks_.item(i));
}

// The clock follows the decoded audio, so a block a DSP removes takes its time as well.
void Playback::paceToClock(size_t frames, unsigned rateHz) {
  if (seconds_played_ == 0.0) clock_start_ = std::chrono::steady_clock::now();
  seconds_played_ += static_cast<double>(frames) / rateHz;
  // Sleeping until a point counted from the start, not for a block's length, keeps processing time
  // from adding up. A block of 4096 frames at 48000 Hz moves that point by 85.3 ms.
  std::this_thread::sleep_until(clock_start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(seconds_played_)));
}

bool Playback::openOutput(unsigned channels, unsigned rateHz) {
  std::vector<std::wstring> inputs;
  for (const std::unique_ptr<Track>& track : tracks_) inputs.push_back(track->path());
  if (output_.open(options_.outPath, inputs, channels, rateHz)) return true;
  outputFailure();
  return false;
}

void Playback::outputFailure() {
  std::fprintf(stderr, "player: %s\n", output_.error().c_str());
  output_failed_ = true;
}

// The output file takes the format of the first chunk that reaches it.
void Playback::writeFile(const audio_chunk_impl& chunk) {
  if (output_failed_) return;  // told once; the earlier file stays
  if (!output_.isOpen() && !openOutput(chunk.get_channels(), chunk.get_srate())) return;
  if (chunk.get_channels() == output_.channels() && chunk.get_srate() == output_.rateHz()) {
    if (!output_.write(chunk.get_data(), chunk.get_sample_count())) outputFailure();
  } else if (!format_change_reported_) {
    std::fprintf(stderr, "player: output format changed to %u channels at %u Hz; '%s' keeps the first format\n",
                 chunk.get_channels(), chunk.get_srate(), toUtf8(options_.outPath).c_str());
    format_change_reported_ = true;
  }
}

void Playback::finish() {
  if (finished_) return;
  finished_ = true;
  decoder_.reset();
  chunks_.clear();
  runChain(dsp::flag_flush);
  releaseDsps();
  // No chunk reached the output (empty tracks, or the DSPs removed every chunk): it is written
  // empty, in the format of the first track.
  if (!output_.isOpen() && !options_.outPath.empty() && !output_failed_ && first_track_format_)
    openOutput(first_track_format_->channels, first_track_format_->rateHz);
  if (output_.isOpen() && !output_.commit()) outputFailure();
  // The time spent inside the DSP chain, for scripts that report the processing speed.
  if (audio_seconds_ > 0.0 && dsp_seconds_ > 0.0)
    std::printf("player: DSP chain processed %.2f s of audio in %.4f s (%.0f x real time)\n", audio_seconds_,
                dsp_seconds_, audio_seconds_ / dsp_seconds_);
  std::fflush(stdout);
  PostMessageW(window_, kMsgPlaylistEnd, 0, 0);
}
