// The player's core DSP chain: the dsp_config_manager of the host API, stored in a text file.
//
// File format (UTF-8, one DSP per line, first runs first; blank lines and lines starting with
// '#' are ignored):
//   {D6E08D17-7DC8-465B-B27C-5A1CACE96221}
//   {0E06EBF4-48F2-4100-A766-ADFBF8C664A7} 0000803e
// the owner GUID, then the preset's data bytes in hex when it has any.
//
// get_core_settings may be called from any thread (the playback thread reads the chain when
// generation() moved); set_core_settings only from the main thread. Both work through the
// caller's chain object's slots, as the real player does. The player registers the chain as a
// service_impl_single_t<CoreChain> (the core API dsp_config_manager).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/dsp.h"

class CoreChain : public dsp_config_manager {
 public:
  explicit CoreChain(std::wstring path) : path_(std::move(path)) {}

  // Reads the file; a missing file is an empty chain. Returns false with error set when the
  // file exists but a line cannot be read (the chain is then empty).
  bool load(std::string& error);

  void get_core_settings(dsp_chain_config& out) override;
  // Stores a changed chain, writes the file, moves generation() and tells every callback.
  void set_core_settings(const dsp_chain_config& chain) override;
  // This player has no chain editor of its own: the popup is cancelled, nothing is embedded.
  bool configure_popup(dsp_chain_config&, HWND, const char*) override { return false; }
  HWND configure_embedded(const dsp_chain_config&, HWND, unsigned, bool) override { return nullptr; }
  void configure_embedded_retrieve(HWND, dsp_chain_config&) override {}
  void configure_embedded_change(HWND, const dsp_chain_config&) override {}

  void setCallbacks(std::vector<dsp_config_callback*> callbacks) { callbacks_ = std::move(callbacks); }
  // Counts the changes; the playback thread rebuilds its DSPs when it moves.
  unsigned generation() const { return generation_.load(std::memory_order_acquire); }

 private:
  bool save() const;

  std::wstring path_;
  mutable std::mutex mutex_;
  dsp_chain_config_impl chain_;
  std::atomic<unsigned> generation_{0};
  std::vector<dsp_config_callback*> callbacks_;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and back.
std::string guidToText(const GUID& guid);
bool guidFromText(const std::string& text, GUID& out);
