// A started control window for the interaction and menu tests: the real window of ryngInit in
// the installed Wine prefix, with helpers for real mouse input (SetCursorPos and SendInput, so
// that GetAsyncKeyState sees the button), client clicks through messages, the processing state in
// the registry, captures of the painted window and skins made from the definition fixtures.
//
// Needs the installation in the Wine prefix (tools/install/install.sh) and a display.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/platform_testing.h"
#include "common/settings_store.h"
#include "skins/skin_window.h"
#include "skins/skins_dialog_ids.h"
#include "window/ryng.h"
#include "window/ryng_internal.h"
#include "window/tests/message_pump.h"
#include "window/tests/start_parameters.h"

namespace windowtest {

// Pumps until the condition holds or the time is up; returns the condition's last value.
template <typename Condition>
bool pumpUntil(DWORD milliseconds, Condition condition) {
  const DWORD end = GetTickCount() + milliseconds;
  while (!condition()) {
    if (GetTickCount() > end) return false;
    pump(10);
  }
  return true;
}

inline void sendMouseButton(DWORD flag) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flag;
  SendInput(1, &input, sizeof input);
}

inline std::wstring stateValue(const wchar_t* name) {
  std::wstring text;
  nativeRegistryGet(kRootCurrentUser, (std::wstring(L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNP\\") + name).c_str(), &text);
  return text;
}

inline void writeStateValue(const wchar_t* name, const wchar_t* value) {
  regWriteValue(kRootCurrentUser, (std::wstring(L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNP\\") + name).c_str(), value);
}

// The centre of an element's rectangle.
inline POINT centreOf(const SkinRect& rect) { return {(rect.x1 + rect.x2) / 2, (rect.y1 + rect.y2) / 2}; }

// The text of the tooltip tool under a window point, empty when there is none.
inline std::wstring toolTextAt(HWND tooltips, HWND window, POINT at) {
  wchar_t text[128] = L"";
  TTHITTESTINFOW hit = {};
  hit.hwnd = window;
  hit.pt = at;
  hit.ti.cbSize = TTTOOLINFOW_V2_SIZE;
  hit.ti.lpszText = text;
  if (!SendMessageW(tooltips, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit))) return L"";
  return text;
}

// A 24-bit bottom-up bitmap file of one colour.
inline void writeSolidBitmap(const std::filesystem::path& path, int width, int height, uint32_t colour) {
  const int rowBytes = (width * 3 + 3) & ~3;
  std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* at = &rows[static_cast<size_t>(y) * rowBytes + x * 3];
      at[0] = static_cast<uint8_t>(colour);
      at[1] = static_cast<uint8_t>(colour >> 8);
      at[2] = static_cast<uint8_t>(colour >> 16);
    }
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER header = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(rows.size());
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size()));
}

// The pixels (0x00RRGGBB, top row first) of a width x height area of a picture handle.
inline std::vector<uint32_t> bitmapPixels(HBITMAP bitmap, int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  BITMAPINFO info = skinPixelBitmapInfo(width, height);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

class ControlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nativeRegistryReset();
    std::wstring topFolder;
    ASSERT_TRUE(nativeRegistryGet(kRootLocalMachine, L"SOFTWARE\\Ryn\\18\\top_folder", &topFolder))
        << "the installation is missing: run tools/install/install.sh into this prefix";
  }

  void TearDown() override {
    if (handle_) {
      const std::wstring selectionFile = handle_->skin.setup.localSelectionFile;
      ryngQuit(&handle_);
      DeleteFileW(selectionFile.c_str());
    }
    for (const std::filesystem::path& folder : madeSkins_) std::filesystem::remove_all(folder);
    nativeRegistryReset();
  }

  void start(const RyngStartParameters& parameters = foobarParameters(0)) {
    ASSERT_EQ(0, ryngInit(&handle_, nullptr, GetModuleHandleW(nullptr), parameters));
    window_ = ryng_Window(*handle_);
    SetForegroundWindow(window_);
    pump(50);
  }

  void quit() {
    ryngQuit(&handle_);
    window_ = nullptr;
  }

  RyngSkinState& skin() { return handle_->skin; }
  const SkinDefinition& definition() { return handle_->skin.definition; }

  POINT screenPoint(int x, int y) {
    RECT rect;
    GetWindowRect(window_, &rect);
    return {rect.left + x, rect.top + y};
  }

  // A left click at a window point through messages (no real button state).
  void click(POINT at) {
    const LPARAM point = MAKELPARAM(at.x, at.y);
    SendMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(window_, WM_LBUTTONUP, 0, point);
  }
  void click(const SkinRect& rect) { click(centreOf(rect)); }

  // A real drag with the left button from one window point to another, in steps.
  void drag(POINT from, POINT to) {
    const POINT start = screenPoint(from.x, from.y);
    SetCursorPos(start.x, start.y);
    pump(30);
    sendMouseButton(MOUSEEVENTF_LEFTDOWN);
    pump(30);
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
      const POINT at = screenPoint(from.x + (to.x - from.x) * step / kSteps, from.y + (to.y - from.y) * step / kSteps);
      SetCursorPos(at.x, at.y);
      pump(20);
    }
    sendMouseButton(MOUSEEVENTF_LEFTUP);
    pump(50);
  }

  // The knob centre of a fader (SkinEffect order).
  POINT knobOf(int fader) { return {skin().faders[fader].knobX, definition().faders[fader].y}; }

  // Renders the window at its size through WM_PRINTCLIENT; pixels 0x00RRGGBB, top row first.
  std::vector<uint32_t> capture(int* width, int* windowHeight = nullptr) {
    int height = 0;
    ryng_GetMainWindowSize(handle_, width, &height);
    if (windowHeight) *windowHeight = height;
    BITMAPINFO info = skinPixelBitmapInfo(*width, height);
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    SendMessageW(window_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    GdiFlush();
    std::vector<uint32_t> pixels(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + *width * height);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }

  // Whether the painted window shows the picture with its top-left at (x, y).
  bool showsPicture(const SkinBitmap& picture, int x, int y) {
    if (!picture.handle) return false;
    int width = 0;
    const std::vector<uint32_t> window = capture(&width);
    const std::vector<uint32_t> expected = bitmapPixels(static_cast<HBITMAP>(picture.handle), picture.width, picture.height);
    for (int row = 0; row < picture.height; ++row)
      for (int column = 0; column < picture.width; ++column)
        if (window[static_cast<size_t>(y + row) * width + x + column] != expected[static_cast<size_t>(row) * picture.width + column])
          return false;
    return true;
  }

  // Whether the window's pending update region covers a window point.
  bool needsRepaintAt(POINT at) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(window_, region, FALSE);
    const bool covered = PtInRegion(region, at.x, at.y) != FALSE;
    DeleteObject(region);
    return covered;
  }

  // Chooses a skin in the Select Skin dialog and presses OK, as the user does.
  void chooseSkinInDialog(const std::wstring& name) {
    ASSERT_EQ(0, ryng_OpenSkinsDialog(handle_));
    HWND dialog = static_cast<HWND>(handle_->dialogs.dialogWindows[kDialogBitSkins]);
    ASSERT_NE(nullptr, dialog);
    const LRESULT index =
        SendDlgItemMessageW(dialog, IDC_SKINS_LIST, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(name.c_str()));
    ASSERT_NE(LB_ERR, index) << "no skin " << std::string(name.begin(), name.end()) << " in the dialog";
    SendDlgItemMessageW(dialog, IDC_SKINS_LIST, LB_SETCURSEL, index, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SKINS_OK, BN_CLICKED), 0);
    ASSERT_EQ(nullptr, handle_->dialogs.dialogWindows[kDialogBitSkins]) << "OK closes the dialog";
  }

  // A copy of an installed skin under another name, removed by TearDown; returns its folder.
  std::filesystem::path copySkin(const wchar_t* from, const wchar_t* name) {
    const std::filesystem::path skins = handle_->skin.setup.skinsFolder;
    std::filesystem::remove_all(skins / name);
    std::filesystem::copy(skins / from, skins / name, std::filesystem::copy_options::recursive);
    madeSkins_.push_back(skins / name);
    return skins / name;
  }

  // Makes a skin from a definition fixture (the outline left out, so the window stays a
  // rectangle) with a plain background and slider, and loads it as a skin change does.
  void useFixtureSkin(const char* fixture) {
    const std::filesystem::path folder =
        std::filesystem::path(handle_->skin.setup.skinsFolder) / (std::string("interaction_") + fixture);
    std::filesystem::create_directories(folder);
    madeSkins_.push_back(folder);
    std::ifstream in(std::filesystem::path(RYN_SKIN_FIXTURES_DIR) / fixture / "skin_definition.txt");
    std::ostringstream definition;
    for (std::string line; std::getline(in, line) && line.find("outline points") == std::string::npos;)
      definition << line << "\n";
    std::ofstream(folder / "skin_definition.txt") << definition.str();
    writeSolidBitmap(folder / "master.bmp", 220, 200, 0x336699);
    writeSolidBitmap(folder / "slider.bmp", 6, 6, 0xEEEEEE);
    ASSERT_EQ(0, ryng_CreateSkinNameList(handle_));
    skinSelectByName(handle_->skin.setup.skinsFolder, folder.filename().wstring(), &handle_->skin.selection);
    ASSERT_EQ(0, ryng_LoadSelectedSkin(handle_, 1));
    ASSERT_EQ(skinCurrentName(handle_->skin.selection), folder.filename().wstring()) << "the fixture skin did not load";
  }

  RyngHandle* handle_ = nullptr;
  HWND window_ = nullptr;
  std::vector<std::filesystem::path> madeSkins_;
};

// Screenshots for people: with RYN_SCREENSHOT_DIR set, a test that reaches an interesting
// state asks screenshotTaken(name) while it keeps that state going. The first call writes
// "<dir>/<name>.ready"; calls return true once an outside capture has written "<dir>/<name>.done"
// (or 20 seconds have passed). Without the variable they return true at once.
inline bool screenshotTaken(const char* name) {
  const char* folder = std::getenv("RYN_SCREENSHOT_DIR");
  if (!folder) return true;
  static DWORD offeredAt = 0;
  const std::filesystem::path ready = std::filesystem::path(folder) / (std::string(name) + ".ready");
  if (!std::filesystem::exists(ready)) {
    std::ofstream(ready) << name;
    offeredAt = GetTickCount();
  }
  return std::filesystem::exists(std::filesystem::path(folder) / (std::string(name) + ".done")) ||
         GetTickCount() - offeredAt > 20000;
}

}  // namespace windowtest
