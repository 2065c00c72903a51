// The control window's start-up and shutdown under Wine: the window as it first appears, its
// class and placement, hiding and restoring, the saved session, the trace file, the message
// dialog, the timers' jobs, and the start-up failures of a broken installation.
//
// Needs the installation in the Wine prefix (tools/install/install.sh). Tests that break it
// restore the machine values they change.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/platform_testing.h"
#include "common/settings_store.h"
#include "common/slout.h"
#include "dsp/dsp_words.h"
#include "engine/processing_state.h"
#include "resources/resource.h"
#include "skins/skin_window.h"
#include "window/ryng.h"
#include "window/ryng_internal.h"
#include "window/tests/message_pump.h"
#include "window/tests/start_parameters.h"

// Every allocation that may fail (the nothrow forms) of at least this many bytes fails: the
// engines' large memory can be refused without touching anything smaller.
namespace {
// As a threshold, the largest size_t refuses nothing a program really asks for, so outside the one
// test that lowers it the replaced operators just allocate.
constexpr std::size_t kRefusingNone = SIZE_MAX;
// The operators below serve the whole test program, so another thread may read the threshold while
// a test changes it. Relaxed order is enough because no other data is published through it.
std::atomic<std::size_t> refusingFrom{kRefusingNone};
}  // namespace

// Replaces the library's nothrow new for this test program. Plain new, which throws on failure, is
// not replaced, so the strings and vectors of the tests are never refused memory.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (size >= refusingFrom.load(std::memory_order_relaxed)) return nullptr;
  // malloc(0) may return null, which a caller would take for a refused allocation, so an empty
  // request asks for one byte.
  return std::malloc(size ? size : 1);
}
// Passing the tag on selects the nothrow operator above, so arrays obey the same threshold: 1000
// floats arrive there as 4000 bytes.
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }

namespace {

const wchar_t* const kTopFolderKey = L"SOFTWARE\\Ryn\\18\\top_folder";
const wchar_t* const kSharedFolderKey = L"SOFTWARE\\Ryn\\Shared\\top_shared_folde1";
const wchar_t* const kWindowSection = L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNG\\";

using windowtest::foobarParameters;

// Gives the saved value as text, so numbers are compared in decimal form, such as L"100". The
// status of the lookup is not reported.
std::wstring windowValue(const wchar_t* name) {
  std::wstring text;
  nativeRegistryGet(kRootCurrentUser, (std::wstring(kWindowSection) + name).c_str(), &text);
  return text;
}

// Stores the number as decimal text, the form windowValue() is compared in: -3000 becomes
// L"-3000". A start sees the value only if it is written beforehand.
void writeWindowValue(const wchar_t* name, long value) {
  regWriteValue(kRootCurrentUser, (std::wstring(kWindowSection) + name).c_str(), std::to_wstring(value).c_str());
}

// A file that cannot be opened gives an empty list, because the first getline already fails.
std::vector<std::string> fileLines(const std::wstring& path) {
  std::vector<std::string> lines;
  std::ifstream in(path.c_str());
  for (std::string line; std::getline(in, line);) {
    // With a CR left at its end, a line would never equal the expected text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Renders the window into a 32-bit memory bitmap through WM_PRINTCLIENT and returns its pixels.
std::vector<uint32_t> capture(HWND window, int width, int height) {
  BITMAPINFO info = skinPixelBitmapInfo(width, height);
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // A DIB section lets the test read the pixels straight from memory. If it cannot be made, bits
  // stays null and the function returns an empty vector, which the caller detects by its size.
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  std::vector<uint32_t> pixels;
  if (bits) {
    // Marks every pixel before painting. One that the window leaves alone still holds the mark,
    // which the mask at the end turns from 0xDEADBEEF into 0xADBEEF, the value the first test
    // looks for.
    for (int i = 0; i < width * height; ++i) static_cast<uint32_t*>(bits)[i] = 0xDEADBEEF;
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    // GDI may hold drawing calls back in a batch; they must be carried out before the memory is
    // read directly.
    GdiFlush();
    // Copies the pixels out, since deleting the bitmap below also frees the memory that bits
    // points to.
    pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + width * height);
  }
  // A bitmap must not be deleted while it is selected into a device context, so the previous one
  // goes back first.
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // The top byte of a 32-bit pixel carries no colour, so it is cleared to make equal colours
  // compare equal.
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

// Owns at most one running window at a time. SetUp remembers the two machine folders, a test may
// then break them, and TearDown writes them back whether or not the test passed.
class RyngInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nativeRegistryReset();
    ASSERT_TRUE(nativeRegistryGet(kRootLocalMachine, kTopFolderKey, &topFolder_))
        << "the installation is missing: run tools/install/install.sh into this prefix";
    ASSERT_TRUE(nativeRegistryGet(kRootLocalMachine, kSharedFolderKey, &sharedFolder_));
    // Taking the recorded message boxes also empties the record, so a test counts only the boxes
    // raised since this point.
    nativeTakeMessageBoxes();
  }
  // The quit comes first so that the window is gone before its folders and files are touched. It
  // also suits tests that have already quit, or never started, as a null slot is accepted.
  void TearDown() override {
    ryngQuit(&handle_);
    regWriteValue(kRootLocalMachine, kTopFolderKey, topFolder_.c_str());
    regWriteValue(kRootLocalMachine, kSharedFolderKey, sharedFolder_.c_str());
    // The folder is known only after start() or tmpFolder(). Without this check an empty path
    // would give "\trace_on.txt", in the root of the current drive. A switch file left behind
    // would turn tracing on for later tests.
    if (!tmpFolder_.empty()) {
      DeleteFileW((tmpFolder_ + L"\\trace_on.txt").c_str());
      DeleteFileW((tmpFolder_ + L"\\trace_ui.txt").c_str());
    }
    nativeRegistryReset();
  }

  // Fills handle_, window_ and tmpFolder_ together. A test may call it again after ryngQuit, which
  // sets handle_ back to null.
  void start(const RyngStartParameters& parameters = foobarParameters()) {
    ASSERT_EQ(0, ryngInit(&handle_, nullptr, GetModuleHandleW(nullptr), parameters));
    ASSERT_NE(nullptr, handle_);
    window_ = ryng_Window(*handle_);
    tmpFolder_ = std::wstring(handle_->product.folders.programDataUserSpecific) + L"\\Tmp";
  }

  // The Tmp folder of this user, known before any start.
  std::wstring tmpFolder() {
    wchar_t local[MAX_PATH];
    EXPECT_EQ(0, platformGetSpecialFolder(kFolderLocalAppData, true, local, MAX_PATH));
    tmpFolder_ = std::wstring(local) + L"\\Ryn\\18\\Tmp";
    // CreateDirectoryW makes one level at a time, so the parents come first. For a folder that
    // already exists the call merely fails, which is why the results are ignored.
    CreateDirectoryW((std::wstring(local) + L"\\Ryn").c_str(), nullptr);
    CreateDirectoryW((std::wstring(local) + L"\\Ryn\\18").c_str(), nullptr);
    CreateDirectoryW(tmpFolder_.c_str(), nullptr);
    return tmpFolder_;
  }

  RyngHandle* handle_ = nullptr;
  HWND window_ = nullptr;
  std::wstring topFolder_, sharedFolder_, tmpFolder_;
};

}  // namespace

TEST_F(RyngInitTest, FirstStartShowsTheShapedSkinnedWindowAt100And100) {
  start();
  EXPECT_EQ(window_, FindWindowW(L"RYN_WINDOW_18", L"Ryn 10 foobar2000"));
  int width = 0, height = 0;
  ASSERT_EQ(0, ryng_GetMainBitmapSize(handle_, &width, &height));
  ASSERT_GT(width, 0);
  RECT rect;
  GetWindowRect(window_, &rect);
  EXPECT_EQ(100, rect.left);
  EXPECT_EQ(100, rect.top);
  EXPECT_EQ(width, rect.right - rect.left);
  EXPECT_EQ(height, rect.bottom - rect.top);
  EXPECT_TRUE(IsWindowVisible(window_));

  // GetWindowRgn copies into a region that must already exist, and returns ERROR when the window
  // has none of its own.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(ERROR, GetWindowRgn(window_, region)) << "the skin's outline shapes the window";
  DeleteObject(region);

  const DWORD expectedStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  // The visible bit is masked out because the window is already shown; the other style bits must
  // match exactly.
  EXPECT_EQ(expectedStyle, static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)) & ~WS_VISIBLE);
  EXPECT_EQ(static_cast<UINT>(CS_CLASSDC | CS_BYTEALIGNCLIENT), GetClassLongW(window_, GCL_STYLE));
  EXPECT_NE(0u, GetClassLongPtrW(window_, GCLP_HICON)) << "MAIN_RYN_ICON_STRING";
  EXPECT_NE(0u, GetClassLongPtrW(window_, GCLP_HICONSM));

  // The skin is painted through the window procedure: many colours, every pixel written.
  const std::vector<uint32_t> pixels = capture(window_, width, height);
  ASSERT_EQ(static_cast<size_t>(width * height), pixels.size());
  std::set<uint32_t> colours(pixels.begin(), pixels.end());
  EXPECT_EQ(0u, colours.count(0xADBEEF)) << "some pixels were not painted";
  EXPECT_GT(colours.size(), 50u);

  // The end of start-up saved the placement.
  EXPECT_EQ(L"100", windowValue(L"windNormPosLeft"));
  // The bottom edge is the default top plus the skin's height: a skin 318 pixels high is saved as
  // 418.
  EXPECT_EQ(std::to_wstring(100 + height), windowValue(L"windNormPosBottom"));
  EXPECT_EQ(L"1", windowValue(L"allowSnapping"));
  EXPECT_EQ(L"1", windowValue(L"displayHeadphoneMsg"));

  ASSERT_EQ(0, ryngQuit(&handle_));
  EXPECT_EQ(nullptr, handle_);
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_EQ(0, ryngQuit(&handle_)) << "a second quit sees a null slot";
  EXPECT_TRUE(nativeTakeMessageBoxes().empty());
}

TEST_F(RyngInitTest, HiddenStartStaysHiddenUntilRestored) {
  RyngStartParameters parameters = foobarParameters();
  parameters.i_hide = 1;
  start(parameters);
  EXPECT_FALSE(IsWindowVisible(window_));
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement needs the structure's length set before the call.
  placement.length = sizeof placement;
  GetWindowPlacement(window_, &placement);
  EXPECT_EQ(100, placement.rcNormalPosition.left);
  EXPECT_EQ(L"Ryn 10 foobar2000", std::wstring(handle_->chrome.title)) << "processing-only needs remix present";

  // SendMessageW returns only after the window procedure has handled the command, so both results
  // can be checked at once without pumping messages.
  SendMessageW(window_, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_EQ(std::to_wstring(SW_SHOWNORMAL), windowValue(L"windShowCmd"));
}

TEST_F(RyngInitTest, CloseHidesOnlyWhenClosingIsAllowed) {
  for (int allowClose : {1, 0}) {
    RyngStartParameters parameters = foobarParameters();
    parameters.i_allow_close = allowClose;
    parameters.i_display_close_dialog = 0;  // the close dialog has tests of its own
    start(parameters);
    const UINT classStyle = GetClassLongW(window_, GCL_STYLE);
    EXPECT_EQ(allowClose ? 0u : static_cast<UINT>(CS_NOCLOSE), classStyle & CS_NOCLOSE) << allowClose;
    SendMessageW(window_, WM_CLOSE, 0, 0);
    // With closing allowed (1) the window must be hidden after WM_CLOSE; with 0 it must still be
    // visible. Both sides are turned into bool so that they compare directly.
    EXPECT_EQ(allowClose == 0, IsWindowVisible(window_) != FALSE) << allowClose;
    EXPECT_TRUE(IsWindow(window_)) << "close never destroys the window";
    ryngQuit(&handle_);
  }
}

// The saved position is used inside the work area; reaching out of it, the default position is
// used; lying outside every monitor (a screen gone since), the window is moved back onto the
// nearest one. The size is always the skin's, whatever size was saved.
TEST_F(RyngInitTest, SavedPlacementIsUsedOnlyInsideTheWorkArea) {
  // The width of a maximised window stands for the work area's width. In the second case below the
  // saved window begins 50 pixels before that edge and is 400 wide, so it reaches out and the
  // default 100, 100 applies.
  const int workWidth = GetSystemMetrics(SM_CXMAXIMIZED);
  struct {
    long left, top;
    int expectedLeft, expectedTop;
  } const cases[] = {{300, 200, 300, 200}, {workWidth - 50, 200, 100, 100}, {-3000, 200, 0, 200}};
  for (const auto& c : cases) {
    // Drops what the previous pass saved, so that each case sees only its own values.
    nativeRegistryReset();
    // The values stand in the same order as the names below; the two arrays must be changed
    // together.
    const long values[] = {0, SW_SHOWNORMAL, -1, -1, -1, -1, c.left, c.top, c.left + 400, c.top + 200};
    const wchar_t* names[] = {L"windFlags",     L"windShowCmd",     L"windMinPosX",     L"windMinPosY",
                              L"windMaxPosX",   L"windMaxPosY",     L"windNormPosLeft", L"windNormPosTop",
                              L"windNormPosRight", L"windNormPosBottom"};
    for (int i = 0; i < 10; ++i) writeWindowValue(names[i], values[i]);
    // A first start saves 1 for both allowSnapping and displayHeadphoneMsg, so 2 and 0 show that
    // the session was really read and not filled with defaults.
    writeWindowValue(L"allowSnapping", 2);
    writeWindowValue(L"disableSongPresets", 0);
    writeWindowValue(L"displayHeadphoneMsg", 0);
    start();
    RECT rect;
    GetWindowRect(window_, &rect);
    EXPECT_EQ(c.expectedLeft, rect.left) << c.left;
    EXPECT_EQ(c.expectedTop, rect.top) << c.left;
    int width = 0, height = 0;
    ryng_GetMainBitmapSize(handle_, &width, &height);
    EXPECT_EQ(width, rect.right - rect.left) << "the skin's width, not the saved 400";
    EXPECT_EQ(2, handle_->session.allowSnapping);
    EXPECT_EQ(0, handle_->session.displayHeadphoneMsg);
    ryngQuit(&handle_);
  }
}

TEST_F(RyngInitTest, TraceFileStartsWithTheVersionOnlyWhenSwitchedOn) {
  const std::wstring tmp = tmpFolder();
  const std::wstring trace = tmp + L"\\trace_ui.txt";
  FILE* stale = _wfopen(trace.c_str(), L"w");
  ASSERT_NE(nullptr, stale);
  std::fputs("a line of the last start\n", stale);
  std::fclose(stale);
  start();
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(trace.c_str())) << "each start deletes the last trace";
  ryngQuit(&handle_);

  // The empty file is the whole switch: its presence turns tracing on. It is made after the first
  // start has ended, so only the second one traces.
  FILE* on = _wfopen((tmp + L"\\trace_on.txt").c_str(), L"w");
  ASSERT_NE(nullptr, on);
  std::fclose(on);
  start();
  const std::vector<std::string> lines = fileLines(trace);
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ("ryngInit: Version 10.0080", lines[0]);
  EXPECT_EQ("ryngInit: Parameters to ryngInit():", lines[1]);
  EXPECT_EQ("   i_vendor_code = 18", lines[2]);
  EXPECT_EQ("   wcp_host_name = foobar2000", lines[4]);
  EXPECT_EQ("   l_host_buffer_delay_msecs = 2000", lines[11]);
  EXPECT_EQ("   i_oem_build = 0", lines[12]);
  EXPECT_EQ("ryngInit: Successfully Complete", lines.back());
  for (const std::string& line : lines) EXPECT_EQ(std::string::npos, line.find("Unable to start")) << line;
}

TEST_F(RyngInitTest, MessageDialogStacksTheNewerTextAboveAndIsClosedByQuit) {
  const std::wstring trace = tmpFolder() + L"\\trace_ui.txt";
  start();
  handle_->logger->errorWide(1, L"No available preset locations.");
  handle_->logger->errorWide(2, L"You must delete a preset.");
  HWND dialog = FindWindowW(L"#32770", L"Message");
  ASSERT_NE(nullptr, dialog);
  wchar_t text[512];
  GetDlgItemTextW(dialog, IDC_MESSAGE_TEXT, text, 512);
  // The dialog puts the newest message on top, while the trace file checked below keeps them in
  // the order they were raised.
  EXPECT_EQ(std::wstring(L"You must delete a preset.\nNo available preset locations.\n"), text);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_MESSAGE_OK)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_MESSAGE_CANCEL)));
  const std::vector<std::string> expected = {"No available preset locations.", "You must delete a preset."};
  EXPECT_EQ(expected, fileLines(trace)) << "errors reach the trace file even with tracing off";

  // Windows sends IDCANCEL to a dialog when Esc is pressed, even if its Cancel button is hidden.
  SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(IsWindow(dialog)) << "Esc acts as OK in the single-button form";
  EXPECT_EQ(0u, handle_->dialogs.openDialogMasks[0] & (1u << kDialogBitMessage));

  ryng_ShowMessageDialog(handle_, L"two buttons", 1, nullptr);
  dialog = FindWindowW(L"#32770", L"Message");
  ASSERT_NE(nullptr, dialog);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_MESSAGE_CANCEL)));
  ryngQuit(&handle_);
  EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(RyngInitTest, TimersRunTheSpectrumAndSettingsJobs) {
  start();
  // Timer ids count from 1 and the slots from 0, hence the id - 1 here and below.
  for (int id : {kTimerSnap, kTimerToTopOnStartup, kTimerSpectrum, kTimerSettings})
    EXPECT_EQ(1, handle_->timers.slots[id - 1].active) << id;
  for (int id : {kTimerRecordingLimit, kTimerVendorTask, kTimerRemix, kTimerRemixMeters, kTimerRemixSongCheck})
    EXPECT_EQ(0, handle_->timers.slots[id - 1].active) << id;

  // The engine's spectrum payload is kept for the display.
  const UINT spectrum = RegisterWindowMessageW(L"ryng_user_msg_spectrum_data");
  SendMessageW(window_, spectrum, 0x1234, 0x2000000);
  EXPECT_EQ(0x1234u, handle_->skin.spectrumFirst);
  EXPECT_EQ(0x2000000u, handle_->skin.spectrumSecond);

  // A level and a switch ("by..." stores the bypass: "1" is off) changed by another writer reach the faders on the next settings tick.
  ASSERT_EQ(0, regWriteValue(kRootCurrentUser, L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNP\\valFidelity", L"127"));
  ASSERT_EQ(0, regWriteValue(kRootCurrentUser, L"SOFTWARE\\Ryn\\10\\18\\LASTUSED_RYNP\\byAmbience", L"1"));
  // Shows that the new level has not arrived yet, so the timer message sent next must be what
  // brings it in. The stored 127 is the top of the range and becomes 1.0.
  EXPECT_NE(1.0f, handle_->skin.faders[kSkinFidelity].value);
  SendMessageW(window_, WM_TIMER, kTimerSettings, 0);
  EXPECT_FLOAT_EQ(1.0f, handle_->skin.faders[kSkinFidelity].value);
  EXPECT_EQ(1, handle_->skin.faders[kSkinAmbience].sectionOff);

  // The start-up raise runs once: its later ticks are skipped.
  SendMessageW(window_, WM_TIMER, kTimerToTopOnStartup, 0);
  SendMessageW(window_, WM_TIMER, kTimerToTopOnStartup, 0);
  // Both ticks are counted although the job itself runs only once. The count is exact because this
  // test has pumped no messages yet, so the timer's own ticks are still undelivered.
  EXPECT_EQ(2u, handle_->timers.slots[kTimerToTopOnStartup - 1].tickCount);
  // 150 ms leaves room for about three ticks of 40 ms. Only one is required, since timer messages
  // give way to other messages and may be merged.
  windowtest::pump(150);
  EXPECT_GT(handle_->timers.slots[kTimerSpectrum - 1].tickCount, 0u) << "the 40 ms timer ticks on its own";
}

TEST_F(RyngInitTest, BrokenInstallationsFailStartUpWithTheReinstallMessage) {
  const std::wstring file = tmpFolder() + L"\\not_a_folder.txt";
  FILE* f = _wfopen(file.c_str(), L"w");
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  const std::wstring emptyShared = tmpFolder_ + L"\\empty_shared";
  CreateDirectoryW(emptyShared.c_str(), nullptr);
  struct {
    const char* what;
    const wchar_t* key;
    std::wstring value;  // empty: the key is removed
  } const cases[] = {{"no top_folder", kTopFolderKey, L""},
                     {"top_folder naming a file", kTopFolderKey, file},
                     {"no skin folder", kSharedFolderKey, emptyShared}};
  for (const auto& c : cases) {
    if (c.value.empty())
      platformRegDeleteTree(kRootLocalMachine, c.key);
    else
      regWriteValue(kRootLocalMachine, c.key, c.value.c_str());
    // A slot of its own keeps these failing starts away from handle_, which TearDown quits.
    RyngHandle* slot = nullptr;
    EXPECT_EQ(1, ryngStartUp(&slot, nullptr, GetModuleHandleW(nullptr), foobarParameters())) << c.what;
    EXPECT_EQ(nullptr, slot) << c.what;
    const std::vector<NativeMessageBox> boxes = nativeTakeMessageBoxes();
    // Exactly one box per case, as each pass takes the boxes it caused.
    ASSERT_EQ(1u, boxes.size()) << c.what;
    EXPECT_EQ(L"Unable to initialize Ryn.\nPlease re-install Ryn", boxes[0].text);
    EXPECT_EQ(L"Ryn Message", boxes[0].caption);
    EXPECT_EQ(nullptr, FindWindowW(L"RYN_WINDOW_18", nullptr)) << c.what;
    // Both values are put back after every case, so the next one breaks a single value of an
    // otherwise whole installation.
    regWriteValue(kRootLocalMachine, kTopFolderKey, topFolder_.c_str());
    regWriteValue(kRootLocalMachine, kSharedFolderKey, sharedFolder_.c_str());
  }
  // A failed start leaves its windows behind (nothing is undone); remove the message dialog.
  if (HWND dialog = FindWindowW(L"#32770", L"Message")) DestroyWindow(dialog);
  // The folder is empty by design, and RemoveDirectoryW removes only empty folders.
  DeleteFileW(file.c_str());
  RemoveDirectoryW(emptyShared.c_str());
}

// The engines get their large memory at start-up: without it the start fails, and the user is
// told why before the start-up failure itself, from this (the main) thread.
TEST_F(RyngInitTest, AStartWithoutTheEnginesMemoryTellsWhyAndFails) {
  // The limit equals the size in bytes of the engines' large block, so that request is refused
  // while smaller ones still succeed.
  refusingFrom = kPlyLargeWords * sizeof(float);
  RyngHandle* slot = nullptr;
  const int status = ryngStartUp(&slot, nullptr, GetModuleHandleW(nullptr), foobarParameters());
  // Lifted before the first check, so that a failed assertion cannot leave later tests without
  // memory.
  refusingFrom = kRefusingNone;
  EXPECT_EQ(1, status);
  EXPECT_EQ(nullptr, slot);
  std::vector<std::wstring> texts;
  for (const NativeMessageBox& box : nativeTakeMessageBoxes()) texts.push_back(box.text);
  const std::vector<std::wstring> expected = {L"Memory allocation failed in comSftwrAllocDspMem",
                                              L"Return NOT_OKAY from comSftwrAllocDspMem",
                                              L"Unable to initialize Ryn.\nPlease re-install Ryn"};
  // Compares order as well as content: the cause comes first, the general start-up failure last.
  EXPECT_EQ(expected, texts);
  // With the memory there, the next start succeeds.
  start();
}

TEST(RyngGetRynpHandle, NullWindowYieldsNullHandle) {
  // Starts from a non-null value that is never dereferenced, so a null afterwards must have been
  // written by the call.
  RynpHandle* slot = reinterpret_cast<RynpHandle*>(0x1);
  EXPECT_EQ(0, ryngGetRynpHandle(nullptr, &slot));
  EXPECT_EQ(nullptr, slot);
  // A zeroed handle that was never started is enough here, so the test needs neither the fixture
  // nor a window. Passing no slot is the one case that returns 1.
  RyngHandle window{};
  EXPECT_EQ(1, ryngGetRynpHandle(&window, nullptr));
  EXPECT_EQ(0, ryngGetRynpHandle(&window, &slot));
  EXPECT_EQ(nullptr, slot);
}
