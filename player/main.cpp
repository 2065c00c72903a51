// player.exe: a small host for components. It loads the component DLLs, keeps the core DSP
// chain, runs start and stop, shows a main window and plays files through the chain on a
// playback thread while the main thread runs the message loop (see usage below).
//
// Exit code: 0 when every file played (or --help), 1 when any file could not be played, 2 when
// the command line or a chain edit was wrong, 3 when the preset of --load-preset could not be
// loaded (nothing is played in either case).
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/gdi_objects.h"
#include "player/core_chain.h"
#include "player/host.h"
#include "player/playback.h"
#include "player/ryn_preset.h"
#include "player/ryn_setting.h"
#include "player/track.h"

namespace {

// Hosts audio components behind one main window and plays a list of files through their DSPs.
// wmain parses the options, loads the chain, creates the window, loads and starts the components,
// edits the chain and then runs the message loop. A Player holds the state that these steps and
// windowProc share. Playback reports to the main thread through window messages, so component
// callbacks for tracks and stops are made there. Closing the window runs shutDown, which ends
// playback before the components quit.
constexpr wchar_t kWindowClass[] = L"RynPlayerMain";
constexpr wchar_t kWindowTitle[] = L"Ryn Player";
// Must differ from the other kMsg values that windowProc switches on; a clash would be a duplicate
// case and not compile.
constexpr UINT kMsgConfigDsp = WM_APP + 3;
constexpr size_t kMaxBlockFrames = 1 << 20;
constexpr UINT_PTR kRestartTimer = 1;
constexpr UINT kRestartIntervalMs = 75;
constexpr int kMaxRestarts = 10000;
constexpr int kMaxPresetNumber = 1024;

constexpr char kUsage[] =
    "usage: player [options] [files...]\n"
    "  --components DIR   load the component DLLs of DIR (default: components beside player.exe)\n"
    "  --chain FILE       the core DSP chain file (default: player_dsp_chain.txt beside player.exe)\n"
    "  --add-dsp GUID     append that DSP to the chain with its default preset (kept when present)\n"
    "  --remove-dsp GUID  remove that DSP from the chain\n"
    "  --list-dsp         print the components, their DSPs and the chain\n"
    "  --config-dsp GUID  open that DSP's configuration popup after start-up\n"
    "  --load-preset N    load preset N of the Ryn component before playing, through its control\n"
    "                     window: Presets, Select..., the line \"(N) ...\", OK\n"
    "  --block N[,N...]   frames per block (default 4096); a list is used in turn, block by block\n"
    "  --set-at FRAME NAME=VALUE\n"
    "                     before the first block from stream frame FRAME on, write the Ryn setting\n"
    "                     NAME (LASTUSED_RYNP) and let its control window take it; may repeat\n"
    "  --out FILE         write the processed audio as a 32-bit float WAV file (RF64 past 4 GiB);\n"
    "                     FILE is replaced only once it is complete (exit status 4 when it cannot be)\n"
    "  --realtime         pace playback to the clock\n"
    "  --inline           run playback and the DSPs on the main thread\n"
    "  --exit-at-end      quit when the playlist ends\n"
    "  --window X,Y,W,H   initial position and size of the main window\n"
    "  --minimized        start with the main window minimised\n"
    "  --restart-components N\n"
    "                     while playing, stop and start the components N times, 75 ms apart\n"
    "                     (every on_quit, then every on_init); --exit-at-end waits for them\n"
    "  --report-resources print the GDI objects and private bytes of the process before the\n"
    "                     components start and after they quit\n"
    "  --help             print this text\n";

// The command line in parsed form. Defaults here hold for options not given, except the two paths
// beside the executable, which parseOptions fills in first.
struct Options {
  std::wstring components_folder;
  std::wstring chain_path;
  std::vector<std::string> add_dsp;
  std::vector<std::string> remove_dsp;
  bool list_dsp = false;
  std::optional<std::string> config_dsp;
  int load_preset = 0;  // 0: none
  PlaybackOptions playback;
  bool inline_model = false;
  bool exit_at_end = false;
  // X, Y, width and height, in the order that --window reads them and CreateWindowExW takes them.
  int window[4] = {CW_USEDEFAULT, CW_USEDEFAULT, 480, 160};
  bool minimized = false;
  int restart_components = 0;
  bool report_resources = false;
  std::vector<std::wstring> files;
};

// The folder comes without a trailing separator, so callers add their own before a file name.
std::wstring exeFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

// Reads text as a whole decimal number from lowest to highest into value; false otherwise.
bool parseWholeNumber(const std::wstring& text, int lowest, int highest, int& value) {
  wchar_t* end = nullptr;
  const long number = std::wcstol(text.c_str(), &end, 10);
  // wcstol stops at the first character it can't use, so anything but the terminator at end means
  // trailing text: "12x" fails. Numbers too big for a long are clamped to its limit and then fail
  // the range test of the present callers. value is left alone on failure.
  if (text.empty() || *end != L'\0' || number < lowest || number > highest) return false;
  value = static_cast<int>(number);
  return true;
}

enum class ParseResult { kRun, kHelp, kWrong };

// Parses the command line; prints the reason when it is wrong.
ParseResult parseOptions(int argc, wchar_t** argv, Options& options) {
  options.components_folder = exeFolder() + L"\\components";
  options.chain_path = exeFolder() + L"\\player_dsp_chain.txt";
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool has_value = i + 1 < argc;
    // Steps i onto the value, so the loop does not read it again as an option. Each call consumes
    // one argument, and the caller must know that one is there.
    auto value = [&] { return std::wstring(argv[++i]); };
    // Anything that does not begin with two dashes is a file, and files play in the order given.
    if (arg.rfind(L"--", 0) != 0) {
      options.files.push_back(arg);
    } else if (arg == L"--help") {
      return ParseResult::kHelp;
    } else if (arg == L"--list-dsp") {
      options.list_dsp = true;
    } else if (arg == L"--realtime") {
      options.playback.realtime = true;
    } else if (arg == L"--inline") {
      options.inline_model = true;
    } else if (arg == L"--exit-at-end") {
      options.exit_at_end = true;
    } else if (arg == L"--minimized") {
      options.minimized = true;
    } else if (arg == L"--report-resources") {
      options.report_resources = true;
    } else if (!has_value) {
      std::fprintf(stderr, "player: %s needs a value\n%s", toUtf8(arg).c_str(), kUsage);
      return ParseResult::kWrong;
    } else if (arg == L"--components") {
      options.components_folder = value();
    } else if (arg == L"--chain") {
      options.chain_path = value();
    } else if (arg == L"--add-dsp") {
      options.add_dsp.push_back(toUtf8(value()));
    } else if (arg == L"--remove-dsp") {
      options.remove_dsp.push_back(toUtf8(value()));
    } else if (arg == L"--config-dsp") {
      options.config_dsp = toUtf8(value());
    } else if (arg == L"--out") {
      options.playback.outPath = value();
    } else if (arg == L"--block") {
      const std::wstring text = value();
      // Drops the default so that the list holds just what the user gave.
      options.playback.blockFrames.clear();
      // Each round reads one number and leaves item on the comma or the terminator; the increment
      // then steps over the comma. "4096,1" gives 4096 and 1, while "4096," fails because no
      // digits follow the comma.
      for (const wchar_t* item = text.c_str();; ++item) {
        wchar_t* end = nullptr;
        const unsigned long frames = std::wcstoul(item, &end, 10);
        if (end == item || (*end != L'\0' && *end != L',') || frames == 0 || frames > kMaxBlockFrames) {
          std::fprintf(stderr, "player: --block needs 1 to %zu frames (or a list of such, separated by commas)\n",
                       kMaxBlockFrames);
          return ParseResult::kWrong;
        }
        options.playback.blockFrames.push_back(frames);
        item = end;
        if (*item == L'\0') break;
      }
    } else if (arg == L"--set-at") {
      const std::wstring frameText = value();
      // has_value only vouched for FRAME, so the second argument needs its own test.
      if (i + 1 >= argc) {
        std::fprintf(stderr, "player: --set-at needs FRAME NAME=VALUE\n");
        return ParseResult::kWrong;
      }
      const std::wstring setting = value();
      // The first equals sign splits the argument, so a value may itself contain one.
      const size_t equals = setting.find(L'=');
      wchar_t* end = nullptr;
      const unsigned long long frame = std::wcstoull(frameText.c_str(), &end, 10);
      // Without an equals sign this takes the whole argument as the name; the test for npos below
      // rejects that case.
      const std::wstring name = setting.substr(0, equals);
      const bool nameOk = !name.empty() && name.find_first_not_of(
          L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_") == std::wstring::npos;
      if (frameText.empty() || *end != L'\0' || equals == std::wstring::npos || !nameOk) {
        std::fprintf(stderr, "player: --set-at needs FRAME NAME=VALUE (NAME of letters and _)\n");
        return ParseResult::kWrong;
      }
      // Playback goes through this list once with a single index, so a smaller frame after a
      // larger one would be applied late. Equal frames are allowed and keep their order.
      if (!options.playback.settingsAt.empty() && frame < options.playback.settingsAt.back().frame) {
        std::fprintf(stderr, "player: --set-at frames must not decrease\n");
        return ParseResult::kWrong;
      }
      options.playback.settingsAt.push_back({frame, name, setting.substr(equals + 1)});
    } else if (arg == L"--restart-components") {
      if (!parseWholeNumber(value(), 1, kMaxRestarts, options.restart_components)) {
        std::fprintf(stderr, "player: --restart-components needs 1 to %d\n", kMaxRestarts);
        return ParseResult::kWrong;
      }
    } else if (arg == L"--load-preset") {
      if (!parseWholeNumber(value(), 1, kMaxPresetNumber, options.load_preset)) {
        std::fprintf(stderr, "player: --load-preset needs a preset number from 1 to %d\n", kMaxPresetNumber);
        return ParseResult::kWrong;
      }
    } else if (arg == L"--window") {
      int* w = options.window;
      // All four numbers must be read. The position may be negative, but width and height must be
      // above zero.
      if (std::swscanf(value().c_str(), L"%d,%d,%d,%d", &w[0], &w[1], &w[2], &w[3]) != 4 || w[2] <= 0 || w[3] <= 0) {
        std::fprintf(stderr, "player: --window needs X,Y,W,H\n");
        return ParseResult::kWrong;
      }
    } else {
      std::fprintf(stderr, "player: unknown option %s\n%s", toUtf8(arg).c_str(), kUsage);
      return ParseResult::kWrong;
    }
  }
  return ParseResult::kRun;
}

// What --report-resources prints: the process's GDI objects and private bytes.
struct ResourceFigures {
  int gdiObjects = 0;
  size_t privateBytes = 0;
};

ResourceFigures measureResources() {
  // The figures stay 0 when the query fails.
  ResourceFigures figures;
  figures.gdiObjects = gdiObjectCount();
  // The commit charge is the process's private memory; Wine fills it but not PrivateUsage.
  PROCESS_MEMORY_COUNTERS memory = {};
  if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) figures.privateBytes = memory.PagefileUsage;
  return figures;
}

// Everything the main window works with.
struct Player {
  explicit Player(Options parsed)
      : options(std::move(parsed)), chain(options.chain_path), host(exeFolder(), chain) {}
  Options options;
  service_impl_single_t<CoreChain> chain;
  Host host;
  std::vector<std::unique_ptr<Track>> tracks;
  std::unique_ptr<Playback> playback;
  bool playlist_ended = false;
  int failed_tracks = 0;
  bool output_failed = false;
  std::wstring now_playing = L"(nothing)";
  HWND window = nullptr;
  int restarts_left = 0;
  bool close_after_restarts = false;  // the playlist ended with --exit-at-end during the restarts
  ResourceFigures before_start_up;
};

// Applies the edits of a DSP's configuration popup to the chain's preset of that DSP.
class ChainPresetEditor final : public dsp_preset_edit_callback {
 public:
  explicit ChainPresetEditor(CoreChain& chain) : chain_(chain) {}
  void on_preset_changed(const dsp_preset& preset) override {
    dsp_preset_impl current;
    if (core_query_dsp(chain_, preset.owner(), current)) core_enable_dsp(chain_, preset);
  }

 private:
  CoreChain& chain_;
};

void deliverNewTrack(Player& player, size_t index) {
  Track& track = *player.tracks.at(index);
  player.now_playing = track.path();
  InvalidateRect(player.window, nullptr, TRUE);
  for (const Host::PlayCallback& callback : player.host.playCallbacks())
    if (callback.flags & play_callback_static::flag_on_playback_new_track)
      callback.service->on_playback_new_track(service_argument<metadb_handle>(track.handle()));
}

void deliverStop(Player& player, play_callback::stop_reason reason) {
  for (const Host::PlayCallback& callback : player.host.playCallbacks())
    if (callback.flags & play_callback_static::flag_on_playback_stop) callback.service->on_playback_stop(reason);
}

// As the DSP preferences' configure button: the chain's preset of the DSP, else its default.
void showConfigPopup(Player& player, const GUID& owner) {
  dsp_entry* entry = player.host.findDsp(owner);
  if (entry == nullptr || !entry->have_config_popup()) return;
  dsp_preset_impl preset;
  if (!core_query_dsp(player.chain, owner, preset)) entry->get_default_preset(preset);
  ChainPresetEditor editor(player.chain);
  if (const service_ptr<dsp_entry_v2> entry_v2 = service_query_t<dsp_entry_v2>(entry)) {
    entry_v2->show_config_popup_v2(preset, player.window, editor);
  } else if (entry->show_config_popup(preset, player.window)) {
    editor.on_preset_changed(preset);
  }
}

// Start-up and exit of the components, in the order they were loaded.
void startComponents(Player& player) {
  for (initquit* service : player.host.services<initquit>()) service->on_init();
}
void stopComponents(Player& player) {
  for (initquit* service : player.host.services<initquit>()) service->on_quit();
}

// One stop and start of the components while playback goes on (--restart-components). The next
// one is timed from the end of this one, so blocks are processed between any two.
void restartComponents(Player& player) {
  stopComponents(player);
  startComponents(player);
  if (--player.restarts_left > 0) {
    // Setting a timer with the same window and id replaces the running one, which starts the
    // interval afresh.
    SetTimer(player.window, kRestartTimer, kRestartIntervalMs, nullptr);
    return;
  }
  KillTimer(player.window, kRestartTimer);
  std::printf("player: components restarted %d times\n", player.options.restart_components);
  std::fflush(stdout);
  // Posted rather than sent, so the close is handled after this timer message has returned.
  if (player.close_after_restarts) PostMessageW(player.window, WM_CLOSE, 0, 0);
}

// Stops playback and the components before the main window goes, as a player shuts down.
void shutDown(Player& player) {
  KillTimer(player.window, kRestartTimer);
  if (player.playback) {
    player.playback->stopThread();
    player.failed_tracks = player.playback->failedTracks();
    player.output_failed = player.playback->outputFailed();
    player.playback.reset();
    if (!player.playlist_ended) deliverStop(player, play_callback::stop_reason_shutting_down);
  }
  stopComponents(player);
  player.host.setServicesAvailable(false);
  player.chain.setCallbacks({});
  if (player.options.report_resources) {
    const ResourceFigures after = measureResources();
    std::printf("player: GDI objects before start-up %d, after quit %d\n", player.before_start_up.gdiObjects,
                after.gdiObjects);
    std::printf("player: private bytes before start-up %zu, after quit %zu\n", player.before_start_up.privateBytes,
                after.privateBytes);
    std::fflush(stdout);
  }
}

void paint(Player& player, HDC dc) {
  RECT area;
  GetClientRect(player.window, &area);
  const std::wstring text = L"Now playing: " + player.now_playing;
  DrawTextW(dc, text.c_str(), -1, &area, DT_LEFT | DT_TOP | DT_WORDBREAK);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* player = reinterpret_cast<Player*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    player = static_cast<Player*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    player->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(player));
  }
  if (player == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case kMsgNewTrack:
      deliverNewTrack(*player, wparam);
      return 0;
    case kMsgApplySetting: {
      const SettingAt& change = player->options.playback.settingsAt[wparam];
      if (!applyRynSetting(change.name, change.value))
        std::fprintf(stderr, "player: --set-at %llu %s could not be applied\n",
                     static_cast<unsigned long long>(change.frame), toUtf8(change.name).c_str());
      return 0;
    }
    case kMsgPlaylistEnd:
      player->playlist_ended = true;
      deliverStop(*player, play_callback::stop_reason_eof);
      if (player->options.exit_at_end && player->restarts_left > 0)
        player->close_after_restarts = true;
      else if (player->options.exit_at_end)
        PostMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_TIMER:
      if (wparam == kRestartTimer && player->restarts_left > 0) restartComponents(*player);
      return 0;
    case kMsgConfigDsp: {
      GUID owner;
      if (guidFromText(*player->options.config_dsp, owner)) showConfigPopup(*player, owner);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      paint(*player, BeginPaint(window, &ps));
      EndPaint(window, &ps);
      return 0;
    }
    case WM_CLOSE:
      shutDown(*player);
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Modeless dialogs of components get their keyboard navigation (Tab, Enter, Esc) here: a
// message for any window inside a dialog goes through IsDialogMessage of that dialog.
bool routeToDialog(MSG& msg, HWND main_window) {
  // Messages for a child control carry the control's own window, so the search goes up to the
  // top-level one. Thread messages have no window and take the normal path.
  HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (root == nullptr || root == main_window) return false;
  // Longer class names are cut to fit, which can't produce a false match with this short name.
  wchar_t cls[16];
  if (GetClassNameW(root, cls, 16) == 0 || wcscmp(cls, L"#32770") != 0) return false;
  return IsDialogMessageW(root, &msg) != 0;
}

void runMessageLoop(Player& player) {
  MSG msg;
  for (;;) {
    // With --inline this loop also drives playback: it takes waiting messages first and processes
    // one block whenever the queue is empty. Once the playlist has ended or playback is gone, it
    // blocks in GetMessageW instead of spinning.
    const bool stepping = player.options.inline_model && player.playback && !player.playlist_ended;
    if (stepping && !PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      player.playback->step();
      continue;
    }
    // Ends on WM_QUIT, which returns 0, and on an error, which returns -1.
    if (!stepping && GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    // PeekMessageW hands out WM_QUIT like any other message, so the stepping path needs this test.
    if (msg.message == WM_QUIT) break;
    if (routeToDialog(msg, player.window)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Applies --remove-dsp and --add-dsp; false when a GUID is wrong or unknown.
bool editChain(Player& player) {
  for (const std::string& text : player.options.remove_dsp) {
    GUID owner;
    if (!guidFromText(text, owner)) {
      std::fprintf(stderr, "player: '%s' is not a GUID\n", text.c_str());
      return false;
    }
    core_disable_dsp(player.chain, owner);
  }
  for (const std::string& text : player.options.add_dsp) {
    GUID owner;
    dsp_entry* entry = guidFromText(text, owner) ? player.host.findDsp(owner) : nullptr;
    dsp_preset_impl preset;
    if (entry == nullptr || !entry->get_default_preset(preset)) {
      std::fprintf(stderr, "player: no DSP %s in the loaded components\n", text.c_str());
      return false;
    }
    dsp_chain_config_impl chain;
    player.chain.get_core_settings(chain);
    if (dsp_chain_find(chain, owner) == chain.get_count()) {
      chain.insert_item(preset, chain.get_count());
      player.chain.set_core_settings(chain);
    }
  }
  return true;
}

std::string dspName(dsp_entry* entry) {
  string_impl name;
  entry->get_name(name);
  return name.text();
}

void listDsps(Player& player) {
  for (componentversion* version : player.host.services<componentversion>()) {
    string_impl file, name, number;
    version->get_file_name(file);
    version->get_component_name(name);
    version->get_component_version(number);
    std::printf("component %s: %s %s\n", file.get_ptr(), name.get_ptr(), number.get_ptr());
  }
  for (dsp_entry* entry : player.host.services<dsp_entry>())
    std::printf("dsp %s %s\n", guidToText(entry->guid()).c_str(), dspName(entry).c_str());
  dsp_chain_config_impl chain;
  player.chain.get_core_settings(chain);
  for (size_t i = 0; i < chain.get_count(); ++i) {
    dsp_entry* entry = player.host.findDsp(chain.get_item(i).owner());
    std::printf("chain %zu %s %s\n", i + 1, guidToText(chain.get_item(i).owner()).c_str(),
                entry != nullptr ? dspName(entry).c_str() : "(not available)");
  }
  std::fflush(stdout);
}

constexpr DWORD kDesktopWaitMs = 20000;
constexpr DWORD kDesktopPollMs = 100;

HWND createMainWindow(Player& player) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  RegisterClassW(&wc);
  const int* w = player.options.window;
  // NOTE: the desktop window comes from Wine's explorer, which the first program of a new wine
  // server starts; until it is there a top-level window fails with ERROR_INVALID_WINDOW_HANDLE
  // (1400). The window is made again while that is the reason, for up to kDesktopWaitMs.
  HWND window = nullptr;
  for (DWORD waited = 0;; waited += kDesktopPollMs) {
    window = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, w[0], w[1], w[2], w[3], nullptr,
                             nullptr, wc.hInstance, &player);
    if (window != nullptr || GetLastError() != ERROR_INVALID_WINDOW_HANDLE || waited >= kDesktopWaitMs) break;
    Sleep(kDesktopPollMs);
  }
  if (window != nullptr) ShowWindow(window, player.options.minimized ? SW_SHOWMINNOACTIVE : SW_SHOW);
  return window;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  switch (parseOptions(argc, argv, options)) {
    case ParseResult::kRun: break;
    case ParseResult::kHelp: std::fputs(kUsage, stdout); return 0;
    case ParseResult::kWrong: return 2;
  }
  Player player(std::move(options));
  std::string error;
  if (!player.chain.load(error)) {
    std::fprintf(stderr, "player: cannot read the DSP chain '%s': %s\n", toUtf8(player.options.chain_path).c_str(),
                 error.c_str());
    return 2;
  }
  if (createMainWindow(player) == nullptr) {
    std::fprintf(stderr, "player: cannot create the main window: error %lu\n", GetLastError());
    return 2;
  }
  player.host.setMainWindow(player.window);
  player.host.loadComponents(player.options.components_folder);
  player.chain.setCallbacks(player.host.services<dsp_config_callback>());
  player.host.setServicesAvailable(true);
  if (player.options.report_resources) player.before_start_up = measureResources();
  startComponents(player);

  GUID config_owner;
  bool ok = editChain(player);
  if (ok && player.options.config_dsp &&
      !(guidFromText(*player.options.config_dsp, config_owner) && player.host.findDsp(config_owner) != nullptr)) {
    std::fprintf(stderr, "player: no DSP %s in the loaded components\n", player.options.config_dsp->c_str());
    ok = false;
  }
  if (!ok) {
    SendMessageW(player.window, WM_CLOSE, 0, 0);
    return 2;
  }
  std::string preset_error;
  if (player.options.load_preset != 0 && !loadRynPreset(player.options.load_preset, preset_error)) {
    std::fprintf(stderr, "player: cannot load preset %d: %s\n", player.options.load_preset, preset_error.c_str());
    SendMessageW(player.window, WM_CLOSE, 0, 0);
    return 3;
  }
  if (player.options.list_dsp) listDsps(player);
  if (player.options.config_dsp) PostMessageW(player.window, kMsgConfigDsp, 0, 0);

  for (const std::wstring& file : player.options.files) player.tracks.push_back(std::make_unique<Track>(file));
  if (!player.tracks.empty()) {
    // Command 0: the player's default play command.
    for (const Host::PlayCallback& callback : player.host.playCallbacks())
      if (callback.flags & play_callback_static::flag_on_playback_starting)
        callback.service->on_playback_starting(0, false);
  }
  player.playback =
      std::make_unique<Playback>(player.tracks, player.host, player.chain, player.options.playback, player.window);
  if (!player.options.inline_model) player.playback->startThread();
  player.restarts_left = player.options.restart_components;
  if (player.restarts_left > 0) SetTimer(player.window, kRestartTimer, kRestartIntervalMs, nullptr);
  runMessageLoop(player);
  if (player.output_failed) return 4;
  return player.failed_tracks > 0 ? 1 : 0;
}
