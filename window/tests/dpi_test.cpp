// The control window on monitors of 144 and 192 DPI under Wine, told by WM_DPICHANGED as a move to
// such a monitor tells it: the window takes the skin's size at that DPI, paints the skin scaled
// (every pixel repeated at 192, blended at 144), and its hit test, hover, tooltips, fader drag,
// outline and snapping work in the scaled window.
//
// Needs the installation in the Wine prefix (tools/install/install.sh) and a display.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/tests/control_window_fixture.h"

namespace {

using windowtest::centreOf;
using windowtest::ControlWindowTest;
using windowtest::pump;
using windowtest::stateValue;

class DpiTest : public ControlWindowTest {
 protected:
  void TearDown() override {
    if (host_) DestroyWindow(host_);
    ControlWindowTest::TearDown();
  }

  // The window is told it is now on a monitor of this DPI, its top-left corner at (x, y).
  void moveToMonitorOf(int dpi, int x, int y) {
    RECT suggested = {x, y, x + 100, y + 100};
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    UpdateWindow(window_);
  }

  // The window point that shows a skin point.
  POINT shown(POINT skinPoint) {
    return {skinToWindow(skinPoint.x, skin().dpi), skinToWindow(skinPoint.y, skin().dpi)};
  }

  HWND host_ = nullptr;
};

LRESULT CALLBACK plainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TEST_F(DpiTest, TheSkinIsPaintedScaledAndTheWindowTakesItsSize) {
  start();
  int width = 0, height = 0;
  const std::vector<uint32_t> base = capture(&width, &height);
  ASSERT_EQ(640, width);

  // 192 DPI: twice the size, every skin pixel shown as two by two.
  moveToMonitorOf(192, 0, 100);
  RECT rect;
  GetWindowRect(window_, &rect);
  EXPECT_EQ((std::vector<LONG>{0, 100, 1280, 736}), (std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}));
  int w2 = 0, h2 = 0;
  const std::vector<uint32_t> doubled = capture(&w2, &h2);
  ASSERT_EQ(1280, w2);
  ASSERT_EQ(636, h2);
  int differing = 0;
  for (int y = 0; y < h2; ++y)
    for (int x = 0; x < w2; ++x)
      if (doubled[static_cast<size_t>(y) * w2 + x] != base[static_cast<size_t>(y / 2) * width + x / 2]) ++differing;
  EXPECT_EQ(0, differing) << "pixels of the 200 % window that are not their skin pixel";

  // 144 DPI: one and a half times the size; flat areas keep their colour, edges are blended.
  moveToMonitorOf(144, 10, 20);
  int w15 = 0, h15 = 0;
  const std::vector<uint32_t> scaled = capture(&w15, &h15);
  ASSERT_EQ(960, w15);
  ASSERT_EQ(477, h15);
  int flatWrong = 0, blended = 0;
  for (int y = 1; y + 1 < height; ++y)
    for (int x = 1; x + 1 < width; ++x) {
      const uint32_t colour = base[static_cast<size_t>(y) * width + x];
      bool flat = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) flat = flat && base[static_cast<size_t>(y + dy) * width + x + dx] == colour;
      const uint32_t shownColour = scaled[static_cast<size_t>(skinToWindow(y, 144)) * w15 + skinToWindow(x, 144)];
      if (flat && shownColour != colour) ++flatWrong;
    }
  for (int y = 0; y < h15; ++y)
    for (int x = 0; x < w15; ++x)
      if (scaled[static_cast<size_t>(y) * w15 + x] !=
          base[static_cast<size_t>(skinFromWindow(y, 144)) * width + skinFromWindow(x, 144)])
        ++blended;
  EXPECT_EQ(0, flatWrong) << "flat areas of the skin keep their colour at 150 %";
  EXPECT_GT(blended, 1000) << "edges are blended, not only repeated";

  // The outline is the skin's at that size.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(ERROR, GetWindowRgn(window_, region));
  RECT box;
  GetRgnBox(region, &box);
  DeleteObject(region);
  EXPECT_NEAR(960, box.right - box.left, 1);
  EXPECT_NEAR(477, box.bottom - box.top, 1);

  // Back at 96 DPI it is the skin itself again.
  moveToMonitorOf(96, 100, 100);
  int w1 = 0, h1 = 0;
  EXPECT_EQ(base, capture(&w1, &h1));
}

// At 144 DPI the user points at the scaled window: the hit test, the hover, the tooltips, a
// click and a fader drag all find the element shown there.
TEST_F(DpiTest, PointerAndTooltipsWorkInTheScaledWindow) {
  start();
  moveToMonitorOf(144, 40, 60);
  const SkinDefinition& d = definition();

  RECT rect;
  GetWindowRect(window_, &rect);
  const POINT bar = shown(centreOf(d.titleBar));
  EXPECT_EQ(HTCAPTION, SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(rect.left + bar.x, rect.top + bar.y)));
  const POINT menu = shown(centreOf(d.menu));
  EXPECT_EQ(HTCLIENT, SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(rect.left + menu.x, rect.top + menu.y)));
  SendMessageW(window_, WM_MOUSEMOVE, 0, MAKELPARAM(menu.x, menu.y));
  EXPECT_EQ(kElementMenu, skin().hoveredElement);

  EXPECT_EQ(L"Menu", windowtest::toolTextAt(static_cast<HWND>(handle_->tooltipWindow), window_, menu));

  click(shown(centreOf(d.power)));
  EXPECT_EQ(L"1", stateValue(L"byAll"));
  click(shown(centreOf(d.power)));
  EXPECT_EQ(L"0", stateValue(L"byAll"));

  // A real drag of the Fidelity knob, in window pixels, to beyond both ends of its track.
  const SkinFader& track = d.faders[kSkinFidelity];
  drag(shown(knobOf(kSkinFidelity)), shown({track.xMax + 10, track.y}));
  EXPECT_EQ(L"127", stateValue(L"valFidelity"));
  EXPECT_EQ(handle_->faderMappings[kSkinFidelity].right, skin().faders[kSkinFidelity].knobX);
  drag(shown(knobOf(kSkinFidelity)), shown({track.xMin - 10, track.y}));
  EXPECT_EQ(L"0", stateValue(L"valFidelity"));
  EXPECT_EQ(handle_->faderMappings[kSkinFidelity].left, skin().faders[kSkinFidelity].knobX);
}

// The 20-pixel snapping distance is 40 pixels at 192 DPI.
TEST_F(DpiTest, SnappingDistanceGrowsWithTheDpi) {
  start();
  moveToMonitorOf(192, 0, 0);
  static const ATOM hostClass = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = plainWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"RynDpiTestHost";
    return RegisterClassW(&windowClass);
  }();
  ASSERT_NE(0, hostClass);
  host_ = CreateWindowExW(0, L"RynDpiTestHost", L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 1300, 50, 400, 300, nullptr,
                          nullptr, GetModuleHandleW(nullptr), nullptr);
  ryngSetParentWindow(handle_, host_);
  handle_->chrome.firstAttachDone = 1;
  RECT hostRect;
  GetWindowRect(host_, &hostRect);
  int width = 0, height = 0;
  ryng_GetMainWindowSize(handle_, &width, &height);
  for (const auto& c : {std::pair<int, int>{41, 0}, std::pair<int, int>{40, 1}}) {
    ryng_ResetAttach(handle_->chrome);
    SetWindowPos(window_, nullptr, hostRect.left - width - c.first, hostRect.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(window_, WM_TIMER, kTimerSnap, 0);
    EXPECT_EQ(c.second, handle_->chrome.attachSide) << c.first << " pixels away";
  }
}
