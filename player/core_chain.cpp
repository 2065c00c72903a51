// The core DSP chain and its file (see core_chain.h).
#include "player/core_chain.h"

#include <cctype>
#include <cstdio>

#include <objbase.h>

#include "player/track.h"

// Holds a DSP chain in memory under mutex_ and mirrors it to a text file, one preset per line in
// running order. load() replaces the chain from the file without touching generation_ or calling
// the callbacks. set_core_settings() changes it, saves it, then raises generation_ and tells the
// callbacks. The two GUID helpers convert the 38-character braced form that starts each preset
// line.
std::string guidToText(const GUID& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

// The length is tested first, so a cut-off line fails here without reaching the conversion.
bool guidFromText(const std::string& text, GUID& out) {
  std::wstring wide(text.begin(), text.end());
  return text.size() == 38 && CLSIDFromString(wide.c_str(), &out) == NOERROR;
}

bool CoreChain::load(std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  chain_.remove_all();
  FILE* file = _wfopen(path_.c_str(), L"rb");
  // A file that cannot be opened counts as an empty chain, not as an error.
  if (file == nullptr) return true;
  char line[8192];
  int number = 0;
  bool ok = true;
  while (ok && std::fgets(line, sizeof line, file) != nullptr) {
    ++number;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    GUID owner;
    // Index 38 is the separator, so a 43-character line ending in " 0aff" gives the hex "0aff" and
    // the bytes 0x0a, 0xff.
    const std::string hex = text.size() > 39 ? text.substr(39) : "";
    ok = guidFromText(text.substr(0, 38), owner) && (text.size() == 38 || text[38] == ' ') && hex.size() % 2 == 0;
    std::vector<unsigned char> data;
    for (size_t i = 0; ok && i < hex.size(); i += 2) {
      // Checked before std::stoul, which would throw on non-hex text and accept a sign or a
      // leading space.
      ok = std::isxdigit(static_cast<unsigned char>(hex[i])) && std::isxdigit(static_cast<unsigned char>(hex[i + 1]));
      if (ok) data.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    if (!ok) break;
    dsp_preset_impl preset(owner);
    preset.set_data(data.data(), data.size());
    chain_.insert_item(preset, chain_.get_count());
  }
  std::fclose(file);
  if (!ok) {
    // All or nothing: presets read before the bad line are dropped too.
    chain_.remove_all();
    error = "line " + std::to_string(number) + " is not \"{GUID} [hex data]\"";
  }
  return ok;
}

// Takes no lock itself: set_core_settings() calls it with mutex_ held, and locking again would
// deadlock.
bool CoreChain::save() const {
  // Written beside the file and moved over it, so a crash never leaves half a chain.
  const std::wstring temporary = path_ + L".new";
  FILE* file = _wfopen(temporary.c_str(), L"wb");
  if (file == nullptr) return false;
  bool ok = std::fputs("# Core DSP chain of the player: {owner GUID} [preset data in hex], first runs first\n", file) >= 0;
  for (size_t i = 0; i < chain_.get_count(); ++i) {
    const dsp_preset& preset = chain_.get_item(i);
    std::string line = guidToText(preset.owner());
    const auto* bytes = static_cast<const unsigned char*>(preset.get_data());
    if (preset.get_data_size() > 0) line += ' ';
    for (size_t k = 0; k < preset.get_data_size(); ++k) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", bytes[k]);
      line += hex;
    }
    ok = ok && std::fprintf(file, "%s\n", line.c_str()) > 0;
  }
  // fclose comes first so the file is closed even after a failed write, and its own flush error
  // counts before the move.
  ok = std::fclose(file) == 0 && ok;
  return ok && MoveFileExW(temporary.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void CoreChain::get_core_settings(dsp_chain_config& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  dsp_chain_copy(out, chain_);
}

void CoreChain::set_core_settings(const dsp_chain_config& chain) {
  dsp_chain_config_impl changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An equal chain causes no write, no new generation and no callbacks.
    if (dsp_chain_equal(chain_, chain)) return;
    dsp_chain_copy(chain_, chain);
    // A failed save is only logged; the new chain stays in force.
    if (!save()) std::fprintf(stderr, "player: cannot write the DSP chain to '%s'\n", toUtf8(path_).c_str());
    dsp_chain_copy(changed, chain_);
  }
  // Outside the lock, with a copy, so a callback can call get_core_settings() without deadlocking.
  generation_.fetch_add(1, std::memory_order_acq_rel);
  for (dsp_config_callback* callback : callbacks_) callback->on_core_settings_change(changed);
}
