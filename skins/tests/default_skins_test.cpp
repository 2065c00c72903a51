// The default skins as the skin builder installs them: they parse with the versions they claim,
// every element is present and inside the background, and every bitmap the drawing code looks
// for exists and fits where it is drawn.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "skins/skin_catalogue.h"
#include "skins/skin_definition.h"
#include "skins/tests/skin_test_support.h"

namespace {

using skintest::bitmapSize;

// RYN_BUILT_SKINS_DIR is a macro that the build has to define as the path of the installed skins.
std::filesystem::path builtSkins() { return std::filesystem::path(RYN_BUILT_SKINS_DIR); }

// Holds a reference into a SkinDefinition, so a list of these must not outlive it. The tests build
// the lists in the call that uses them.
struct Placed {
  const char* what;
  const SkinRect& rect;
};

// Pairs a bitmap name without its extension with the point it is drawn at. One point may appear in
// several entries, for instance for the on and the off picture of a button.
struct Picture {
  const char* bitmap;
  const SkinPoint& at;
};

// A test calls load first: it fills the definition, the version and the background size that the
// expect helpers measure against. Each test gets a fresh fixture, so nothing carries over from one
// skin to the next.
class DefaultSkinTest : public ::testing::Test {
 protected:
  // Reads a built skin; fails the test when it does not load.
  void load(const std::string& name) {
    folder_ = builtSkins() / name;
    // A failed ASSERT only returns from load, not from the test that called it. That is why the
    // tests wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(std::filesystem::is_directory(folder_)) << folder_ << " missing: build the skins_assets target";
    bool loaded = false;
    // The status and the loaded flag are checked apart, because the reader can return 0 for a skin
    // whose definition did not load.
    ASSERT_EQ(skinReadDefinition(folder_.wstring(), &d_, &version_, &loaded), 0);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(bitmapSize(folder_ / "master.bmp", &width_, &height_));
  }

  // Both corners are pixels of the element, so they must be below the width and height: in a
  // background 100 wide, x2 may be 99 but not 100. Equal corners, a single pixel, are accepted.
  void expectInside(const char* what, int x1, int y1, int x2, int y2) {
    EXPECT_TRUE(x1 >= 0 && y1 >= 0 && x1 <= x2 && y1 <= y2 && x2 < width_ && y2 < height_)
        << what << " (" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ") in " << width_ << "x" << height_;
  }

  void expectRects(const std::vector<Placed>& rects) {
    for (const Placed& p : rects) {
      EXPECT_EQ(p.rect.enabled, 1) << p.what;
      expectInside(p.what, p.rect.x1, p.rect.y1, p.rect.x2, p.rect.y2);
    }
  }

  // The picture exists, its position is enabled, and drawn there it stays inside the background.
  void expectPictures(const std::vector<Picture>& pictures) {
    for (const Picture& p : pictures) {
      int w = 0, h = 0;
      // This is an EXPECT, so one missing picture does not hide problems with the ones after it.
      EXPECT_TRUE(bitmapSize(folder_ / (std::string(p.bitmap) + ".bmp"), &w, &h)) << p.bitmap;
      EXPECT_EQ(p.at.enabled, 1) << p.bitmap;
      // The last pixel covered is the start plus the size less one: a picture 20 wide drawn at x
      // 10 ends at 29.
      expectInside(p.bitmap, p.at.x, p.at.y, p.at.x + w - 1, p.at.y + h - 1);
    }
  }

  // Tests only that the files exist. Their size and place are not looked at.
  void expectBitmaps(const std::vector<std::string>& names) {
    for (const std::string& name : names) EXPECT_TRUE(std::filesystem::exists(folder_ / (name + ".bmp"))) << name;
  }

  // The five faders with their knob pictures and value displays.
  void expectFaders() {
    int knobWidth = 0, knobHeight = 0;
    // The range checks below need the knob size, so without it this helper stops. The calling test
    // goes on.
    ASSERT_TRUE(bitmapSize(folder_ / "slider.bmp", &knobWidth, &knobHeight));
    int hoverWidth = 0, hoverHeight = 0;
    ASSERT_TRUE(bitmapSize(folder_ / "hover_slider.bmp", &hoverWidth, &hoverHeight));
    // Because both knob pictures have the same size, the range check below needs to measure only
    // the plain one.
    EXPECT_TRUE(hoverWidth == knobWidth && hoverHeight == knobHeight);
    for (int i = 0; i < kSkinFaderCount; ++i) {
      const SkinFader& f = d_.faders[i];
      EXPECT_EQ(f.enabled, 1) << "fader " << i;
      // The travel must be more than two knob widths: a knob 12 wide needs at least 25 between
      // xMin and xMax.
      EXPECT_GT(f.xMax - f.xMin, 2 * knobWidth) << "fader " << i;
      // The fader's y is taken as the middle of the knob, so half the knob height is added on both
      // sides: with a height of 11 and y at 50 the rows 45 to 55 must be inside. Sideways only the
      // ends of the range are tested, without the knob's own width.
      expectInside("fader knob range", f.xMin, f.y - knobHeight / 2, f.xMax, f.y + knobHeight / 2);
    }
    std::vector<std::string> digits;
    // The displays go from 0 to 10 inclusive, which makes eleven pictures.
    for (int i = 0; i <= 10; ++i) digits.push_back("number_" + std::to_string(i));
    expectBitmaps(digits);
    // Only number_10 is measured at each display's point. The other pictures are just checked for
    // existence above.
    for (int i = 0; i < kSkinFaderCount; ++i) expectPictures({{"number_10", d_.numbers[i]}});
  }

  void expectCommonParts() {
    // The definition must give a border wider than zero and an outline of eight points or more, so
    // a skin with no outline fails here.
    EXPECT_GT(d_.borderWidth, 0);
    EXPECT_GE(d_.outlineCount, 8);
    // Region polygons exclude their right and bottom edges, so the outline reaches width and height.
    for (int i = 0; i < d_.outlineCount; ++i) {
      const SkinXY& p = d_.outline[i];
      EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x <= width_ && p.y <= height_) << "outline point " << p.x << "," << p.y;
    }
    if (d_.spectrumArea.enabled) {
      // Definitions hold ten bars from version 9 on and five before. The mini skin may be of
      // version 7 or later, so both counts can apply.
      int bars = version_ >= 9 ? 10 : 5;
      int barWidth = 0, barHeight = 0;
      // Each level writes its size over the one before, so the fit test below works with the size
      // of level 20.
      for (int level = 1; level <= 20; ++level)
        EXPECT_TRUE(bitmapSize(folder_ / ("spectrum_1_" + std::to_string(level) + ".bmp"), &barWidth, &barHeight))
            << "level " << level;
      for (int k = 0; k < bars; ++k) {
        // The spectrum area's right and bottom edges belong to it, hence the less one: a bar 8
        // wide at x 40 ends at 47, and x2 may be 47.
        const SkinXY& bar = d_.spectrumBars[k];
        EXPECT_TRUE(bar.x >= d_.spectrumArea.x1 && bar.y >= d_.spectrumArea.y1 &&
                    bar.x + barWidth - 1 <= d_.spectrumArea.x2 && bar.y + barHeight - 1 <= d_.spectrumArea.y2)
            << "bar " << k + 1 << " leaves the spectrum area";
      }
    }
  }

  std::filesystem::path folder_;
  // Filled by load. The Placed and Picture lists refer into it, so it must not be read again while
  // such a list is in use.
  SkinDefinition d_;
  int version_ = 0;
  // The size of master.bmp in pixels, 0 by 0 until load succeeds. Before that expectInside fails
  // for any rectangle.
  int width_ = 0, height_ = 0;
};

TEST_F(DefaultSkinTest, FullSkinIsACompleteVersionTwelveSkin) {
  ASSERT_NO_FATAL_FAILURE(load("default_foobar2000"));
  EXPECT_EQ(version_, 12);
  expectCommonParts();
  expectFaders();
  const SkinDefinition& d = d_;
  expectRects({{"fidelity", d.effectButtons[0]}, {"ambience", d.effectButtons[1]}, {"surround", d.effectButtons[2]},
               {"boost", d.effectButtons[3]},    {"rizezirad", d.effectButtons[4]}, {"power", d.power},
               {"presets", d.presets},          {"menu", d.menu},                  {"skins", d.skins},
               {"help", d.help},                {"headphones", d.headphones},      {"speakers", d.speakers},
               {"music1", d.music1},            {"music2", d.music2},              {"speech", d.speech},
               {"logo", d.logo},                {"mini mode", d.miniMode},         {"title bar", d.titleBar},
               {"minimise", d.minimise},        {"close", d.close},                {"tuned", d.tunedIndicator},
               {"display spectrum", d.displaySpectrum}, {"display explore", d.displayExplore},
               {"spectrum area", d.spectrumArea}});
  // The hover pictures for the on and off state of a button share one point, and both must fit
  // there. The two display buttons have no hover points in this list: their hover pictures go
  // where the on picture goes.
  expectPictures({{"section_off_fidelity", d.sectionOff[0]}, {"section_off_ambience", d.sectionOff[1]},
                  {"section_off_surround", d.sectionOff[2]}, {"section_off_boost", d.sectionOff[3]},
                  {"section_off_rizezirad", d.sectionOff[4]}, {"all_off", d.allOff},
                  {"headphone_on", d.headphoneOn},          {"music1_on", d.music1On},
                  {"music2_on", d.music2On},                {"speech_on", d.speechOn},
                  {"no_audio", d.noAudio},                  {"ryn_tuned", d.rynTuned},
                  {"display_spectrum_on", d.displaySpectrumOn}, {"display_explore_on", d.displayExploreOn},
                  {"hover_power_on", d.hoverPower},         {"hover_power_off", d.hoverPower},
                  {"hover_presets", d.hoverPresets},        {"hover_menu", d.hoverMenu},
                  {"hover_skins", d.hoverSkins},            {"hover_logo", d.hoverLogo},
                  {"hover_small_mode", d.hoverMiniMode},    {"hover_minimize", d.hoverMinimise},
                  {"hover_ryn_tuned", d.hoverTunedIndicator},
                  {"hover_headphones_on", d.hoverHeadphones}, {"hover_headphones_off", d.hoverHeadphones},
                  {"hover_speakers_on", d.hoverSpeakers},   {"hover_speakers_off", d.hoverSpeakers},
                  {"hover_music1_on", d.hoverMusic1},       {"hover_music1_off", d.hoverMusic1},
                  {"hover_music2_on", d.hoverMusic2},       {"hover_music2_off", d.hoverMusic2},
                  {"hover_speech_on", d.hoverSpeech},       {"hover_speech_off", d.hoverSpeech},
                  {"hover_display_spectrum_on", d.displaySpectrumOn},
                  {"hover_display_spectrum_off", d.displaySpectrumOn},
                  {"hover_display_explore_on", d.displayExploreOn},
                  {"hover_display_explore_off", d.displayExploreOn}});
  // One pair of hover pictures serves all five effect buttons, so it has to fit at five different
  // points.
  for (int i = 0; i < kSkinFaderCount; ++i)
    expectPictures({{"hover_section_on", d.hoverEffectButtons[i]}, {"hover_section_off", d.hoverEffectButtons[i]}});
  expectBitmaps({"hover_titlebar"});
}

TEST_F(DefaultSkinTest, MiniSkinIsASmallSkinOfVersionSevenOrLater) {
  ASSERT_NO_FATAL_FAILURE(load("default_foobar2000_mini"));
  EXPECT_GE(version_, 7);
  expectCommonParts();
  const SkinDefinition& d = d_;
  // A strip of buttons and a small spectrum: the faders and the less used buttons are left out.
  for (int i = 0; i < kSkinFaderCount; ++i) EXPECT_EQ(d.faders[i].enabled, 0) << "fader " << i;
  // A disabled element may still hold coordinates, so only the flag is tested for what the mini
  // skin leaves out.
  EXPECT_EQ(d.presets.enabled, 0);
  expectRects({{"fidelity", d.effectButtons[0]}, {"ambience", d.effectButtons[1]}, {"surround", d.effectButtons[2]},
               {"boost", d.effectButtons[3]}, {"rizezirad", d.effectButtons[4]}, {"power", d.power},
               {"menu", d.menu}, {"headphones", d.headphones}, {"speakers", d.speakers}, {"music1", d.music1},
               {"music2", d.music2}, {"speech", d.speech}, {"mini mode", d.miniMode}, {"title bar", d.titleBar},
               {"close", d.close}, {"minimise", d.minimise}, {"logo", d.logo}, {"spectrum area", d.spectrumArea}});
  expectPictures({{"section_off_fidelity", d.sectionOff[0]}, {"section_off_ambience", d.sectionOff[1]},
                  {"section_off_surround", d.sectionOff[2]}, {"section_off_boost", d.sectionOff[3]},
                  {"section_off_rizezirad", d.sectionOff[4]}, {"all_off", d.allOff},
                  {"headphone_on", d.headphoneOn}, {"music1_on", d.music1On}, {"music2_on", d.music2On},
                  {"speech_on", d.speechOn}, {"no_audio", d.noAudio}, {"hover_power_on", d.hoverPower},
                  {"hover_power_off", d.hoverPower}, {"hover_menu", d.hoverMenu}, {"hover_logo", d.hoverLogo},
                  {"hover_small_mode", d.hoverMiniMode}, {"hover_minimize", d.hoverMinimise},
                  {"hover_headphones_on", d.hoverHeadphones}, {"hover_speakers_off", d.hoverSpeakers},
                  {"hover_music1_on", d.hoverMusic1}, {"hover_speech_off", d.hoverSpeech}});
  for (int i = 0; i < kSkinFaderCount; ++i)
    expectPictures({{"hover_section_on", d.hoverEffectButtons[i]}, {"hover_section_off", d.hoverEffectButtons[i]}});
  int fullWidth = 0, fullHeight = 0;
  ASSERT_TRUE(bitmapSize(builtSkins() / "default_foobar2000" / "master.bmp", &fullWidth, &fullHeight));
  // Compares areas, not sides: if the full skin were 400 by 300, or 120000 pixels, the mini skin
  // would have to stay below 60000.
  EXPECT_LT(width_ * height_, fullWidth * fullHeight / 2);
}

TEST(DefaultSkinsInstallTest, CatalogueAndDefaultChoice) {
  std::vector<std::wstring> names;
  ASSERT_EQ(skinListCatalogue(builtSkins().wstring(), &names), 0);
  // The whole list is compared, so an extra folder among the built skins fails the test too. The
  // shorter name comes first because it is the beginning of the longer one.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"default_foobar2000", L"default_foobar2000_mini"}));
  std::wstring choice;
  ASSERT_TRUE(skinReadSelectionFile((builtSkins() / "ryn_skin.txt").wstring(), &choice));
  // The selection file shipped with the skins must name the full skin, not the mini one.
  EXPECT_EQ(choice, L"default_foobar2000");
  SkinSelection selection;
  skinInitDefaultNames(builtSkins().wstring(), L"foobar2000", &selection);
  // The mini skin becomes the small default only when its folder exists. Without it the full
  // skin's name would be here.
  EXPECT_EQ(selection.defaultSmall, L"default_foobar2000_mini");
}

}  // namespace
