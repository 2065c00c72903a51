// Loading skins: the fallback to the default skin and its failure message, the bitmap fallbacks,
// mini mode on a real window, and the window region from the outline.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "skins/skin_window.h"
#include "skins/tests/skin_win32_support.h"

namespace {

namespace fs = std::filesystem;
using skintest::SkinHandleFixture;

// Makes a copy of the default skin under another name.
void copyDefaultSkin(const SkinHandleFixture& fixture, const std::string& name) {
  // Tests damage or select the copy, while the original stays intact as the skin to fall back to.
  fs::copy(fixture.skinPath("default_foobar2000"), fixture.skinPath(name), fs::copy_options::recursive);
}

void selectInLocalFile(const SkinHandleFixture& fixture, const std::wstring& name) {
  // ASSERT_EQ needs a function returning void, and a failure leaves only this helper; the calling
  // test runs on.
  ASSERT_EQ(skinWriteSelectionFile(fixture.setup().localSelectionFile, name), 0);
}

std::wstring localSelection(const SkinHandleFixture& fixture) {
  std::wstring name;
  // Reads the file itself rather than the state in memory, so a test sees what a load really
  // stored for the next start.
  skinReadSelectionFile(fixture.setup().localSelectionFile, &name);
  return name;
}

TEST(SkinLoad, StartUpLoadsTheStoredSelection) {
  SkinHandleFixture fixture;
  copyDefaultSkin(fixture, "studio");
  selectInLocalFile(fixture, L"studio");
  // The skin folder and the selection file must be in place before this call, which builds the
  // catalogue and reads the stored name.
  ASSERT_EQ(fixture.initSkin(), 0);
  EXPECT_EQ(skinCurrentName(fixture.skin().selection), L"studio");
  EXPECT_EQ(fixture.skin().catalogue, (std::vector<std::wstring>{L"default_foobar2000", L"studio"}));
  int width = 0, height = 0;
  ASSERT_EQ(ryng_GetMainBitmapSize(fixture.handle(), &width, &height), 0);
  // The size of the default skin's background, which the copy shares.
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 318);
}

// Lines of a recorded list that begin with a prefix.
std::vector<std::wstring> linesStartingWith(const std::vector<std::wstring>& lines, const std::wstring& prefix) {
  std::vector<std::wstring> found;
  // rfind with position 0 can match only at the start of the line, so it serves as a prefix test
  // without searching the rest.
  for (const std::wstring& line : lines)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

// A broken skin falls back to the default skin, which is then written as the current skin, and
// the user is told once which skin failed and why; the definition reader traces what it read.
TEST(SkinLoad, BrokenSkinFallsBackToTheDefaultSkinAndTellsWhy) {
  // The expected message is kNotLoaded, the row's reason and kInstead joined together, so each row
  // gives only the part that differs.
  const std::wstring kNotLoaded = L"The skin \"broken\" could not be loaded: ";
  const std::wstring kInstead = L". The default skin is shown instead.";
  const struct {
    const char* what;
    void (*breakSkin)(const fs::path& folder);
    std::wstring why;
    std::vector<std::wstring> definitionTrace;  // "ryng_ReadSkinDefinition: " lines
  } cases[] = {
      {"no definition file", [](const fs::path& folder) { fs::remove(folder / "skin_definition.txt"); },
       L"it has no skin_definition.txt",
       {L"ryng_ReadSkinDefinition: Skin Definition File does not exist"}},
      {"definition ends early after the border width",
       [](const fs::path& folder) { skintest::writeText(folder / "skin_definition.txt", "a\nb\nVersion 12\n\n4\n"); },
       L"its skin_definition.txt ends early, at line 5",
       {L"ryng_ReadSkinDefinition: Skin Version Number = 12", L"ryng_ReadSkinDefinition: Border Width = 4"}},
      {"definition ends before the border width",
       [](const fs::path& folder) { skintest::writeText(folder / "skin_definition.txt", "a\nb\nVersion 12\n"); },
       L"its skin_definition.txt ends early, at line 3",
       {L"ryng_ReadSkinDefinition: Skin Version Number = 12"}},
      {"background missing", [](const fs::path& folder) { fs::remove(folder / "master.bmp"); },
       L"its picture master.bmp is missing", {}},
      {"background undecodable", [](const fs::path& folder) { skintest::writeUndecodableBitmap(folder / "master.bmp"); },
       L"its picture master.bmp is not a bitmap that can be read",
       {L"ryng_ReadSkinDefinition: Skin Version Number = 12", L"ryng_ReadSkinDefinition: Border Width = 4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SkinHandleFixture fixture;
    // Tracing must be on before initSkin, since the broken skin is read during that call.
    fixture.handle()->traceOn = 1;
    copyDefaultSkin(fixture, "broken");
    // The damage is done after copying, so the default skin remains loadable.
    c.breakSkin(fixture.skinPath("broken"));
    selectInLocalFile(fixture, L"broken");
    ASSERT_EQ(fixture.initSkin(), 0);
    // initSkin succeeds although the chosen skin failed; the selection now names the skin that is
    // really shown.
    EXPECT_EQ(skinCurrentName(fixture.skin().selection), L"default_foobar2000");
    EXPECT_EQ(fixture.skin().version, 12);
    EXPECT_NE(fixture.skin().bitmaps[kBmpBackground].handle, nullptr);
    // The fallback is also stored, so the next start does not try the broken skin again.
    EXPECT_EQ(localSelection(fixture), L"default_foobar2000");
    // Comparing the whole list also proves that there was exactly one message.
    EXPECT_EQ(fixture.logger().errors, (std::vector<std::wstring>{kNotLoaded + c.why + kInstead}));
    // The broken skin's reading, then the default skin's.
    std::vector<std::wstring> expectedTrace = c.definitionTrace;
    for (const wchar_t* line :
         {L"ryng_ReadSkinDefinition: Skin Version Number = 12", L"ryng_ReadSkinDefinition: Border Width = 4"})
      expectedTrace.push_back(line);
    // The order counts: what was read of the broken skin must come before the default skin's two
    // lines.
    EXPECT_EQ(linesStartingWith(fixture.logger().traces, L"ryng_ReadSkinDefinition: "), expectedTrace);

    // Chosen again in the same session, it falls back without a second message.
    skinSelectByName(fixture.setup().skinsFolder, L"broken", &fixture.skin().selection);
    // The fallback changed the selection, so the broken skin has to be selected again before this
    // load. The flag 0 leaves out the refit, as the test has no window.
    ASSERT_EQ(ryng_LoadSelectedSkin(fixture.handle(), 0), 0);
    // The one error is still the message from start-up.
    EXPECT_EQ(fixture.logger().errors.size(), 1u);
  }
}

// A skin that is not there (deleted since it was chosen) falls back without a word.
TEST(SkinLoad, AMissingSkinFallsBackSilently) {
  SkinHandleFixture fixture;
  // No folder of this name is ever made; only the selection file mentions it.
  selectInLocalFile(fixture, L"gone");
  ASSERT_EQ(fixture.initSkin(), 0);
  EXPECT_EQ(skinCurrentName(fixture.skin().selection), L"default_foobar2000");
  // This is the difference from a broken skin, whose folder exists and whose failure is reported.
  EXPECT_TRUE(fixture.logger().errors.empty());
}

TEST(SkinLoad, StartUpFailsWhenTheDefaultSkinCannotLoad) {
  SkinHandleFixture fixture;
  // The default skin itself is damaged, so there is nothing left to fall back to and start-up has
  // to fail.
  skintest::writeUndecodableBitmap(fixture.skinPath("default_foobar2000") / "master.bmp");
  EXPECT_EQ(fixture.initSkin(), 1);
  // The reason comes as the message's second line.
  EXPECT_EQ(fixture.logger().errors, (std::vector<std::wstring>{L"Unable to load the default skin: default_foobar2000",
                                                                L"its picture master.bmp is not a bitmap that can be read"}));
}

TEST(SkinLoad, StartUpFailsWithoutAnySkinFolder) {
  // The empty list gives the fixture no skins at all, so the catalogue stays empty and start-up
  // stops before any load.
  SkinHandleFixture fixture({});
  EXPECT_EQ(fixture.initSkin(), 1);
  EXPECT_TRUE(fixture.skin().catalogue.empty());
}

// Each row: files written into a copy of the default skin, and the slot that must hold a
// picture of the given width (0: empty).
TEST(SkinLoad, BitmapFallbacks) {
  // The pictures written here have small widths of their own, so the width found in the slot tells
  // which file filled it: 7 for the fader, 5 for ten, 3 for a bar's own picture and 4 for bar 1's.
  // Two rows expect 0 although a possible substitute exists: fader.bmp replaces only a missing
  // slider, not an undecodable one, and section_off.bmp is not used for a version-12 skin.
  const struct {
    const char* what;
    void (*prepare)(const fs::path& folder);
    int bar;  // 0: bitmap slot `slot`; else spectrum slot (bar, level)
    int slotOrLevel;
    int width;
  } cases[] = {
      {"fader stands in for a missing slider",
       [](const fs::path& f) {
         fs::remove(f / "slider.bmp");
         skintest::writeSolidBitmap(f / "fader.bmp", 7, 9, 0x123456);
       },
       0, kBmpSlider, 7},
      {"an undecodable slider is not replaced by fader",
       [](const fs::path& f) {
         skintest::writeUndecodableBitmap(f / "slider.bmp");
         skintest::writeSolidBitmap(f / "fader.bmp", 7, 9, 0x123456);
       },
       0, kBmpSlider, 0},
      {"ten stands in for a missing number_10",
       [](const fs::path& f) {
         fs::remove(f / "number_10.bmp");
         skintest::writeSolidBitmap(f / "ten.bmp", 5, 5, 0x654321);
       },
       0, kBmpNumber10, 5},
      {"a version-12 skin has no shared section_off picture",
       [](const fs::path& f) { skintest::writeSolidBitmap(f / "section_off.bmp", 5, 5, 0); }, 0, kBmpSectionOff, 0},
      {"a bar's own picture wins over bar 1",
       [](const fs::path& f) { skintest::writeSolidBitmap(f / "spectrum_7_3.bmp", 3, 3, 0xFF0000); }, 7, 3, 3},
      {"bar 1 stands in for another bar",
       [](const fs::path& f) { skintest::writeSolidBitmap(f / "spectrum_1_3.bmp", 4, 4, 0x00FF00); }, 7, 3, 4},
      {"no picture at all for a level", [](const fs::path& f) { fs::remove(f / "spectrum_1_4.bmp"); }, 7, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SkinHandleFixture fixture;
    // The files are changed before initSkin because the pictures are read during the load.
    c.prepare(fixture.skinPath("default_foobar2000"));
    ASSERT_EQ(fixture.initSkin(), 0);
    const RyngSkinState& skin = fixture.skin();
    // Bars and levels count from 1 in the file names and from 0 in the array: bar 7, level 3 is
    // spectrum[6][2], filled from spectrum_7_3.bmp or else spectrum_1_3.bmp.
    const SkinBitmap& slot = c.bar ? skin.spectrum[c.bar - 1][c.slotOrLevel - 1] : skin.bitmaps[c.slotOrLevel];
    EXPECT_EQ(slot.width, c.width);
    // Width and handle must agree: an empty slot has width 0 and a null handle, a filled one has
    // neither.
    EXPECT_EQ(slot.handle != nullptr, c.width != 0);
  }
}

// A plain popup window to shape and resize; destroyed with the object.
class TestWindow {
 public:
  TestWindow() {
    // STATIC is a system class, so nothing needs registering. The popup starts at 100, 100 with
    // 300 x 200 pixels, a size that differs from the default skin's, so a refit shows.
    window_ = CreateWindowExW(0, L"STATIC", L"skin test", WS_POPUP, 100, 100, 300, 200, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  }
  ~TestWindow() { DestroyWindow(window_); }
  HWND get() const { return window_; }

  // The window region's bounding box; false when the window has no region.
  bool regionBox(RECT* box) const {
    // GetWindowRgn copies into a region that must already exist, hence the empty one made first.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    bool hasRegion = GetWindowRgn(window_, region) != ERROR;
    // Without a region the caller's box is left as it was, so only a true result makes it usable.
    if (hasRegion) GetRgnBox(region, box);
    // The copy belongs to this function; the window keeps its own region.
    DeleteObject(region);
    return hasRegion;
  }

 private:
  HWND window_;
};

RECT outlineBounds(const SkinDefinition& definition) {
  // The box starts inside out, so the first point sets all four sides: after (10, 20) it is 10,
  // 20, 10, 20, and a further point (5, 30) makes it 5, 20, 10, 30. With no points it stays inside
  // out.
  RECT box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int i = 0; i < definition.outlineCount; ++i) {
    box.left = std::min<LONG>(box.left, definition.outline[i].x);
    box.top = std::min<LONG>(box.top, definition.outline[i].y);
    box.right = std::max<LONG>(box.right, definition.outline[i].x);
    box.bottom = std::max<LONG>(box.bottom, definition.outline[i].y);
  }
  return box;
}

TEST(SkinShape, RegionFollowsTheOutlineAndEmptyOutlineRemovesIt) {
  SkinHandleFixture fixture;
  ASSERT_EQ(fixture.initSkin(), 0);
  TestWindow window;
  // Fewer than three points enclose no area, and the region checks below would then say nothing
  // about the outline.
  ASSERT_GT(fixture.skin().definition.outlineCount, 2);
  ASSERT_EQ(ryng_ApplySkinShape(fixture.handle(), window.get()), 0);
  RECT box = {};
  ASSERT_TRUE(window.regionBox(&box));
  // The outline is compared unscaled, so the expected box holds for a window shown at scale one.
  RECT expected = outlineBounds(fixture.skin().definition);
  // A polygon region excludes its right and bottom edges' pixels beyond the outline's extremes.
  EXPECT_EQ(box.left, expected.left);
  EXPECT_EQ(box.top, expected.top);
  EXPECT_NEAR(box.right, expected.right, 1);
  EXPECT_NEAR(box.bottom, expected.bottom, 1);

  // A count of 0 makes the outline empty whatever points remain in the array. The window still has
  // its region from the first call, so the check below proves a removal.
  fixture.skin().definition.outlineCount = 0;
  ASSERT_EQ(ryng_ApplySkinShape(fixture.handle(), window.get()), 0);
  EXPECT_FALSE(window.regionBox(&box));
}

RECT windowRect(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return rect;
}

TEST(SkinMiniMode, ToggleSwitchesToTheCompanionAndRefitsTheWindow) {
  // Mini mode finds the companion by its folder, so both skins have to be there.
  SkinHandleFixture fixture({"default_foobar2000", "default_foobar2000_mini"});
  ASSERT_EQ(fixture.initSkin(), 0);
  TestWindow window;
  // The window is attached after start-up, which loads without one; from here on the toggles have
  // something to refit.
  fixture.handle()->window = window.get();

  ASSERT_EQ(ryng_ToggleMiniMode(fixture.handle()), 0);
  EXPECT_EQ(skinCurrentName(fixture.skin().selection), L"default_foobar2000_mini");
  // The switch to the small skin is stored as well, not only kept in memory.
  EXPECT_EQ(localSelection(fixture), L"default_foobar2000_mini");
  int width = 0, height = 0;
  ASSERT_EQ(ryng_GetMainBitmapSize(fixture.handle(), &width, &height), 0);
  RECT rect = windowRect(window.get());
  // The refit changes the size but leaves the top-left corner where the window was created.
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.right - rect.left, width);
  EXPECT_EQ(rect.bottom - rect.top, height);
  // Guards against a toggle that changes the name but still loads the full-size background.
  EXPECT_LT(width, 640);
  RECT box = {};
  // Whether the window has a region must follow the skin now loaded, so a region from another skin
  // may not linger.
  EXPECT_EQ(window.regionBox(&box), fixture.skin().definition.outlineCount > 0);

  ASSERT_EQ(ryng_ToggleMiniMode(fixture.handle()), 0);
  EXPECT_EQ(skinCurrentName(fixture.skin().selection), L"default_foobar2000");
  rect = windowRect(window.get());
  // Toggling back has to enlarge the window again to the full background, 640 x 318.
  EXPECT_EQ(rect.right - rect.left, 640);
  EXPECT_EQ(rect.bottom - rect.top, 318);
  // The window object is declared after the fixture and so is destroyed before it; clearing the
  // handle keeps the fixture from being left with a destroyed window.
  fixture.handle()->window = nullptr;
}

TEST(SkinMiniMode, SkinWithoutCompanionShowsTheDefaultSmallSkinAndComesBack) {
  SkinHandleFixture fixture({"default_foobar2000", "default_foobar2000_mini"});
  // Only the full skin is copied, so there is no small skin belonging to "studio".
  copyDefaultSkin(fixture, "studio");
  selectInLocalFile(fixture, L"studio");
  ASSERT_EQ(fixture.initSkin(), 0);
  ASSERT_EQ(ryng_ToggleMiniMode(fixture.handle()), 0);
  // The default small skin stands in for the missing companion.
  EXPECT_EQ(skinCurrentName(fixture.skin().selection), L"default_foobar2000_mini");
  ASSERT_EQ(ryng_ToggleMiniMode(fixture.handle()), 0);
  EXPECT_EQ(skinCurrentName(fixture.skin().selection), L"studio");
}

}  // namespace
