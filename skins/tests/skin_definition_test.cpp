// The version test, the definition reader and the built-in version-5 layout. The fixture
// definitions hold, on every value line, the number of that line's counted position, so a
// field's value tells which position it was read from.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "skins/skin_definition.h"
#include "skins/tests/skin_test_support.h"

namespace {

using skintest::fixturePath;
using skintest::joinLines;
using skintest::readText;
using skintest::splitLines;
using skintest::TempSkinsFolder;

// The reader's results start with values it should not leave there: a status or version of -1
// means the call did not set it. Loaded is separate from status, because a recognised skin with an
// unusable definition returns 0 without being loaded.
struct ReadResult {
  int status = -1;
  int version = -1;
  bool loaded = false;
};

// The caller passes the definition in, so a test can put values into it beforehand or read two
// skins into the same one.
ReadResult readSkin(const TempSkinsFolder& skins, const std::string& name, SkinDefinition* definition) {
  ReadResult result;
  result.status = skinReadDefinition(skins.skinFolder(name), definition, &result.version, &result.loaded);
  return result;
}

// Every element that only versions 7 to 12 hold.
std::vector<std::pair<const char*, int32_t>> versionSevenUpElements(const SkinDefinition& d) {
  // The name travels with each flag so that a failing loop says which element was wrong. Version 6
  // and the version-5 layout must have all of them at 0, and version 12 all at 1.
  std::vector<std::pair<const char*, int32_t>> elements = {
      {"music1On", d.music1On.enabled},
      {"music2On", d.music2On.enabled},
      {"speechOn", d.speechOn.enabled},
      {"noAudio", d.noAudio.enabled},
      {"rynTuned", d.rynTuned.enabled},
      {"displaySpectrumOn", d.displaySpectrumOn.enabled},
      {"displayExploreOn", d.displayExploreOn.enabled},
      {"skins", d.skins.enabled},
      {"speakers", d.speakers.enabled},
      {"music1", d.music1.enabled},
      {"music2", d.music2.enabled},
      {"speech", d.speech.enabled},
      {"tunedIndicator", d.tunedIndicator.enabled},
      {"displaySpectrum", d.displaySpectrum.enabled},
      {"displayExplore", d.displayExplore.enabled},
      {"spectrumArea", d.spectrumArea.enabled},
      {"hoverPower", d.hoverPower.enabled},
      {"hoverPresets", d.hoverPresets.enabled},
      {"hoverMenu", d.hoverMenu.enabled},
      {"hoverSkins", d.hoverSkins.enabled},
      {"hoverHeadphones", d.hoverHeadphones.enabled},
      {"hoverSpeakers", d.hoverSpeakers.enabled},
      {"hoverMusic1", d.hoverMusic1.enabled},
      {"hoverMusic2", d.hoverMusic2.enabled},
      {"hoverSpeech", d.hoverSpeech.enabled},
      {"hoverLogo", d.hoverLogo.enabled},
      {"hoverMiniMode", d.hoverMiniMode.enabled},
      {"hoverMinimise", d.hoverMinimise.enabled},
      {"hoverTunedIndicator", d.hoverTunedIndicator.enabled},
      {"webPanelArea", d.webPanelArea.enabled},
  };
  // The five hover points share one name in the messages.
  for (int i = 0; i < kSkinFaderCount; ++i) elements.push_back({"hoverEffectButtons", d.hoverEffectButtons[i].enabled});
  return elements;
}

// Takes the counted position of the left edge and expects the next three values to follow it: a
// first position of 43 means 43, 44, 45 and 46.
void expectRect(const SkinRect& rect, int firstPosition, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(rect.enabled, 1);
  EXPECT_EQ(rect.x1, firstPosition);  // written left, top, right, bottom
  EXPECT_EQ(rect.y1, firstPosition + 1);
  EXPECT_EQ(rect.x2, firstPosition + 2);
  EXPECT_EQ(rect.y2, firstPosition + 3);
}

// A point takes two positions, x and then y, so one at 19 must hold 19 and 20.
void expectPoint(const SkinPoint& point, int firstPosition, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(point.enabled, 1);
  EXPECT_EQ(point.x, firstPosition);
  EXPECT_EQ(point.y, firstPosition + 1);
}

// The version is looked for on the third counted line. A plain number there is the border width of
// a file without a version line.
std::string definitionWithThirdLine(const std::string& third) { return "Title\nComment\n" + third + "\n4\n"; }

// A version line counts only together with master.bmp. Otherwise main.bmp decides: version 6 with
// a definition file, version 5 without. With neither case met the result is 0. The version is
// matched from the start of the line, so "Version 71" gives 7 while "Version 1" matches nothing.
TEST(SkinVersionTest, FilesAndVersionLineDecideTheVersion) {
  struct Case {
    const char* name;
    std::string definition;  // empty: no definition file
    std::initializer_list<const char*> bitmaps;
    int expected;
  };
  const Case cases[] = {
      {"v12_master", definitionWithThirdLine("Version 12"), {"master.bmp"}, 12},
      {"v7_prefix_with_more_digits", definitionWithThirdLine("Version 71"), {"master.bmp"}, 7},
      {"v10_with_text_after", definitionWithThirdLine("Version 10 (this skin)"), {"master.bmp"}, 10},
      {"v12_without_master_is_6", definitionWithThirdLine("Version 12"), {"main.bmp"}, 6},
      {"version_1_matches_nothing", definitionWithThirdLine("Version 1"), {"master.bmp", "main.bmp"}, 6},
      {"lower_case_matches_nothing", definitionWithThirdLine("version 9"), {"master.bmp", "main.bmp"}, 6},
      {"no_version_line_no_main", definitionWithThirdLine("6"), {"master.bmp"}, 0},
      {"two_lines_only", "Title\nVersion 8\n", {"master.bmp", "main.bmp"}, 6},
      {"blank_lines_are_not_counted", "Title\n\n\r\nComment\nVersion 9\n", {"master.bmp"}, 9},
      {"v6_definition_and_main", definitionWithThirdLine("6"), {"main.bmp"}, 6},
      {"main_alone_is_5", "", {"main.bmp"}, 5},
      {"master_alone", "", {"master.bmp"}, 0},
      {"definition_alone", definitionWithThirdLine("Version 12"), {}, 0},
      {"empty_folder", "", {}, 0},
  };
  // All rows share one skins folder, so each row needs a name of its own or it would find the
  // bitmaps of another.
  TempSkinsFolder skins;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    skins.addSkin(c.name, c.definition, c.bitmaps);
    EXPECT_EQ(skinVersionOfFolder(skins.skinFolder(c.name)), c.expected);
  }
  // A folder that does not exist gives the same 0 as an empty one.
  EXPECT_EQ(skinVersionOfFolder(skins.skinFolder("no_such_skin")), 0);
}

TEST(SkinDefinitionTest, VersionSixFileWithoutVersionLineReadsEveryPosition) {
  TempSkinsFolder skins;
  // Both bitmaps are present, so it is the missing version line that makes this version 6.
  skins.addSkin("v6", readText(fixturePath("v6")), {"main.bmp", "master.bmp"});
  SkinDefinition d;
  ReadResult result = readSkin(skins, "v6", &d);
  ASSERT_EQ(result.status, 0);
  ASSERT_TRUE(result.loaded);
  EXPECT_EQ(result.version, 6);

  // 2 free lines, border, 15 fader values, 24 point values, 15 rectangles, then the outline.
  EXPECT_EQ(d.borderWidth, 3);
  // A fader takes three positions, xMin, xMax and y. Fader 0 starts at 4, so fader 4 starts at 4 +
  // 4 * 3 = 16 and has its y at 18.
  EXPECT_EQ(d.faders[0].xMin, 4);
  EXPECT_EQ(d.faders[0].xMax, 5);
  EXPECT_EQ(d.faders[kSkinRizezIrad].y, 18);
  expectPoint(d.numbers[0], 19, "numbers[0]");
  // The five number points fill 19 to 28 and the five section points 29 to 38, so the last of
  // these starts at 37.
  expectPoint(d.sectionOff[kSkinRizezIrad], 37, "sectionOff[4]");
  expectPoint(d.allOff, 39, "allOff");
  expectPoint(d.headphoneOn, 41, "headphoneOn");
  expectRect(d.effectButtons[kSkinFidelity], 43, "effect Fidelity");
  expectRect(d.power, 63, "power");
  expectRect(d.menu, 71, "menu");
  expectRect(d.help, 75, "help");
  expectRect(d.headphones, 79, "headphones");
  expectRect(d.logo, 83, "logo");
  // The last of the 15 rectangles: they begin at 43, so it starts at 43 + 14 * 4 = 99 and ends at
  // 102.
  expectRect(d.close, 99, "close");
  // The outline count follows at position 103. Then comes one line per point, and those lines
  // carry their own values instead of positions.
  ASSERT_EQ(d.outlineCount, 3);
  EXPECT_EQ(d.outline[2].x, 30);
  EXPECT_EQ(d.outline[2].y, 31);
  for (const auto& [name, enabled] : versionSevenUpElements(d)) EXPECT_EQ(enabled, 0) << name;
}

TEST(SkinDefinitionTest, VersionTwelveFixtureReadsEveryGroupAtItsPosition) {
  TempSkinsFolder skins;
  skins.addSkin("v12", readText(fixturePath("v12")), {"master.bmp"});
  SkinDefinition d;
  ReadResult result = readSkin(skins, "v12", &d);
  ASSERT_TRUE(result.loaded);
  EXPECT_EQ(result.version, 12);

  // The version line now takes position 3, so everything from the border width on moves one
  // further than in version 6.
  EXPECT_EQ(d.borderWidth, 4);
  EXPECT_EQ(d.faders[kSkinRizezIrad].y, 19);
  expectPoint(d.headphoneOn, 42, "headphoneOn");
  // Seven points that version 6 lacks fill 44 to 57, which is why the first rectangle starts at
  // 58.
  expectPoint(d.music1On, 44, "music1On");
  expectPoint(d.speechOn, 48, "speechOn");
  expectPoint(d.noAudio, 50, "noAudio");
  expectPoint(d.rynTuned, 52, "rynTuned");
  expectPoint(d.displaySpectrumOn, 54, "displaySpectrumOn");
  expectPoint(d.displayExploreOn, 56, "displayExploreOn");
  expectRect(d.effectButtons[kSkinFidelity], 58, "effect Fidelity");
  expectRect(d.menu, 86, "menu");
  expectRect(d.skins, 90, "skins");
  expectRect(d.help, 94, "help");
  expectRect(d.headphones, 98, "headphones");
  expectRect(d.speakers, 102, "speakers");
  expectRect(d.music1, 106, "music1");
  expectRect(d.speech, 114, "speech");
  expectRect(d.logo, 118, "logo");
  expectRect(d.close, 134, "close");
  expectRect(d.tunedIndicator, 138, "tunedIndicator");
  expectRect(d.displaySpectrum, 142, "displaySpectrum");
  expectRect(d.displayExplore, 146, "displayExplore");
  expectRect(d.spectrumArea, 150, "spectrumArea");
  // Ten bars of two values each fill 154 to 173, so the last bar's y is 173.
  EXPECT_EQ(d.spectrumBars[0].x, 154);
  EXPECT_EQ(d.spectrumBars[9].y, 173);
  // The five effect points fill 174 to 183, and hoverPower follows directly at 184.
  expectPoint(d.hoverEffectButtons[kSkinFidelity], 174, "hover Fidelity");
  expectPoint(d.hoverPower, 184, "hoverPower");
  expectPoint(d.hoverMiniMode, 204, "hoverMiniMode");
  expectPoint(d.hoverMinimise, 206, "hoverMinimise");  // no unused point before it in version 12
  expectPoint(d.hoverTunedIndicator, 208, "hoverTunedIndicator");
  expectRect(d.webPanelArea, 214, "webPanelArea");  // after two unused points
  EXPECT_EQ(d.outlineCount, 3);
  // Run over the complete list, so an element that is missing from the version 12 table shows up
  // even though its position is not tested above.
  for (const auto& [name, enabled] : versionSevenUpElements(d)) EXPECT_EQ(enabled, 1) << name;
}

TEST(SkinDefinitionTest, VersionsEightAndNineHoldTheirOwnRows) {
  TempSkinsFolder skins;
  skins.addSkin("v8", readText(fixturePath("v8")), {"master.bmp"});
  skins.addSkin("v9", readText(fixturePath("v9")), {"master.bmp"});

  SkinDefinition v8;
  ReadResult r8 = readSkin(skins, "v8", &v8);
  ASSERT_TRUE(r8.loaded);
  EXPECT_EQ(r8.version, 8);
  // Version 8 has no points after noAudio, so its rectangles already start at 52.
  expectPoint(v8.noAudio, 50, "noAudio");
  EXPECT_EQ(v8.skins.enabled, 0);
  expectRect(v8.help, 84, "v8 help");  // no Skins button before it
  expectRect(v8.music1, 92, "v8 music1");
  expectRect(v8.spectrumArea, 124, "v8 spectrumArea");
  // The area ends at 127, and five bars of two values fill 128 to 137.
  EXPECT_EQ(v8.spectrumBars[4].y, 137);  // five bars
  // The bars that version 8 does not have stay at zero.
  EXPECT_EQ(v8.spectrumBars[5].x, 0);
  EXPECT_EQ(v8.outlineCount, 3);
  EXPECT_EQ(v8.hoverPower.enabled, 0);

  SkinDefinition v9;
  ReadResult r9 = readSkin(skins, "v9", &v9);
  ASSERT_TRUE(r9.loaded);
  EXPECT_EQ(r9.version, 9);
  // The added Skins rectangle takes the place Help had in version 8 and moves Help and all that
  // follows by four.
  expectRect(v9.skins, 84, "v9 skins");
  expectRect(v9.help, 88, "v9 help");
  EXPECT_EQ(v9.speakers.enabled, 0);
  // The area now starts at 128 and the bars at 132, so ten bars end at 151.
  EXPECT_EQ(v9.spectrumBars[9].y, 151);  // ten bars
  EXPECT_EQ(v9.outlineCount, 3);
}

// Both skins are read into the same definition. The second read must switch off what version 6
// does not have, or elements of the former skin would stay enabled in the new one.
TEST(SkinDefinitionTest, VersionSixAfterVersionTwelveLeavesNoLaterElementEnabled) {
  TempSkinsFolder skins;
  skins.addSkin("v12", readText(fixturePath("v12")), {"master.bmp"});
  skins.addSkin("v6", readText(fixturePath("v6")), {"main.bmp"});
  SkinDefinition d;
  ASSERT_TRUE(readSkin(skins, "v12", &d).loaded);
  ReadResult result = readSkin(skins, "v6", &d);
  ASSERT_TRUE(result.loaded);
  EXPECT_EQ(result.version, 6);
  for (const auto& [name, enabled] : versionSevenUpElements(d)) EXPECT_EQ(enabled, 0) << name;
  expectRect(d.help, 75, "help");
}

TEST(SkinDefinitionTest, VersionTwelveClaimWithoutMasterReadsAsVersionSix) {
  TempSkinsFolder skins;
  // The version line is then the border width position and holds no number.
  skins.addSkin("claims12", readText(fixturePath("v12")), {"main.bmp"});
  SkinDefinition d;
  // A value the fixture does not hold at this place, so finding it afterwards shows that a line
  // without a number leaves the field alone.
  d.borderWidth = 77;
  ReadResult result = readSkin(skins, "claims12", &d);
  ASSERT_TRUE(result.loaded);
  EXPECT_EQ(result.version, 6);
  EXPECT_EQ(d.borderWidth, 77);
  // The unreadable line still uses up its position. The next one, the border width in version 12,
  // is therefore read as the first fader's left end.
  EXPECT_EQ(d.faders[0].xMin, 4);
  EXPECT_EQ(d.spectrumArea.enabled, 0);
}

TEST(SkinDefinitionTest, SkippedAndBlankLines) {
  // In this list the line for position n has index n - 1.
  std::vector<std::string> lines = splitLines(readText(fixturePath("v6")));
  lines[2] = "   ";                        // border width: a blank line consumes the position
  // Both extra lines go between positions 4 and 5, the left and right end of fader 0. If either
  // were counted, xMax would not be 5.
  lines.insert(lines.begin() + 4, "");      // empty lines are skipped
  lines.insert(lines.begin() + 4, "\r");    // so is a line beginning with CR
  lines[0] = std::string(511, 'x') + "42";  // a long line counts once per 511 characters
  // The title now fills positions 1 and 2 by itself, so removing the comment line keeps the border
  // width at position 3 and all later values in place.
  lines.erase(lines.begin() + 1);           // ... so the piece "42" takes the comment's position
  TempSkinsFolder skins;
  skins.addSkin("edited", joinLines(lines), {"main.bmp"});
  SkinDefinition d;
  d.borderWidth = 77;
  ASSERT_TRUE(readSkin(skins, "edited", &d).loaded);
  EXPECT_EQ(d.borderWidth, 77);
  EXPECT_EQ(d.faders[0].xMin, 4);
  EXPECT_EQ(d.faders[0].xMax, 5);
  // The last rectangle still matches its position, so none of the edits moved the count.
  expectRect(d.close, 99, "close");
  EXPECT_EQ(d.outlineCount, 3);
}

TEST(SkinDefinitionTest, NegativeValuesDisableTheirElement) {
  std::vector<std::string> lines = splitLines(readText(fixturePath("v6")));
  // The index is written as the position less one, which keeps the fixture's numbering readable.
  lines[4 - 1] = "-1";   // fader 1 x_min
  lines[21 - 1] = "-5";  // number display 2 x
  // Help takes positions 75 to 78. One negative value among the four is enough to disable the
  // rectangle.
  lines[78 - 1] = "-1";  // help bottom
  TempSkinsFolder skins;
  skins.addSkin("negative", joinLines(lines), {"main.bmp"});
  SkinDefinition d;
  ASSERT_TRUE(readSkin(skins, "negative", &d).loaded);
  EXPECT_EQ(d.faders[0].enabled, 0);
  // The neighbours on both sides stay enabled: a negative value affects its own element only.
  EXPECT_EQ(d.faders[1].enabled, 1);
  EXPECT_EQ(d.numbers[1].enabled, 0);
  EXPECT_EQ(d.numbers[0].enabled, 1);
  EXPECT_EQ(d.help.enabled, 0);
  // The negative value is stored as read, so code that uses a rectangle has to test its enabled
  // flag first.
  EXPECT_EQ(d.help.y2, -1);
  EXPECT_EQ(d.menu.enabled, 1);
  EXPECT_EQ(d.headphones.enabled, 1);
}

// A version-6 file cut after its values (the outline count position and beyond replaced).
std::vector<std::string> versionSixValuesOnly() {
  std::vector<std::string> lines = splitLines(readText(fixturePath("v6")));
  // Position 102 is the bottom of the Close rectangle, the last value before the outline count.
  lines.resize(102);
  return lines;
}

TEST(SkinDefinitionTest, Outline) {
  TempSkinsFolder skins;
  SkinDefinition d;

  std::vector<std::string> capped = versionSixValuesOnly();
  // The file asks for more points than kSkinOutlineMaxPoints. Point i holds i and i + 1, so index
  // 4999 must give 4999 and 5000, and the rest is dropped without failing the load.
  capped.push_back("6000");
  for (int i = 0; i < 6000; ++i) capped.push_back(std::to_string(i) + "," + std::to_string(i + 1));
  skins.addSkin("capped", joinLines(capped), {"main.bmp"});
  ASSERT_TRUE(readSkin(skins, "capped", &d).loaded);
  EXPECT_EQ(d.outlineCount, kSkinOutlineMaxPoints);
  EXPECT_EQ(d.outline[4999].x, 4999);
  EXPECT_EQ(d.outline[4999].y, 5000);

  // A file that stops right after the rectangles still loads, only without an outline.
  skins.addSkin("no_count", joinLines(versionSixValuesOnly()), {"main.bmp"});
  ASSERT_TRUE(readSkin(skins, "no_count", &d).loaded);
  EXPECT_EQ(d.outlineCount, 0);

  // The count says three but two points follow. The incomplete outline is dropped as a whole, and
  // the skin loads all the same.
  std::vector<std::string> shortOutline = versionSixValuesOnly();
  shortOutline.insert(shortOutline.end(), {"3", "1,2", "3,4"});
  skins.addSkin("short_outline", joinLines(shortOutline), {"main.bmp"});
  // Set to a value that must not survive, so the 0 below is known to come from the reader.
  d.outlineCount = 9;
  ASSERT_TRUE(readSkin(skins, "short_outline", &d).loaded);
  EXPECT_EQ(d.outlineCount, 0);
}

TEST(SkinDefinitionTest, IncompleteOrMissingFiles) {
  TempSkinsFolder skins;
  SkinDefinition d;

  std::vector<std::string> cut = versionSixValuesOnly();
  // One missing value is enough: everything up to position 102 is required, and only the outline
  // may be absent.
  cut.pop_back();  // the Close rectangle lacks its bottom
  skins.addSkin("cut", joinLines(cut), {"main.bmp"});
  ReadResult result = readSkin(skins, "cut", &d);
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(result.loaded);

  skins.addSkin("no_definition", "", {"main.bmp"});
  result = readSkin(skins, "no_definition", &d);
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(result.loaded);
  // A folder with just main.bmp is a version 5 skin. It has no definition to read, so loaded stays
  // false, and its layout comes from skinSetVersionFiveDefinition.
  EXPECT_EQ(result.version, 5);

  // A complete definition without either bitmap does not make a skin, and this time the status
  // itself reports the failure.
  skins.addSkin("not_a_skin", readText(fixturePath("v6")), {});
  result = readSkin(skins, "not_a_skin", &d);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(result.loaded);
}

// What the user is told about a skin that does not load: which file is missing, or the line at
// which the definition ends early (a file's own line: a blank line counts, a long line once).
TEST(SkinDefinitionTest, TheProblemSaysWhyADefinitionDoesNotLoad) {
  TempSkinsFolder skins;
  std::vector<std::string> cut = versionSixValuesOnly();
  // Sixty lines and the inserted blank one make a file of 61 lines, so the reported line must be
  // 61.
  cut.resize(60);
  cut.insert(cut.begin() + 10, "");  // skipped, yet a line of the file
  // Longer than the 511 characters read at once, so it takes two counted positions. It is one line
  // in the file all the same, and the expected line for that row is 3.
  const std::string longLine(600, '7');
  const struct {
    const char* name;
    std::string definition;  // written as given, also when empty
    bool withDefinition;
    std::vector<const char*> bitmaps;
    int status;
    SkinProblemKind kind;
    int line;
    const wchar_t* bitmap;
  } cases[] = {
      {"cut", joinLines(cut), true, {"main.bmp"}, 0, SkinProblemKind::kDefinitionEndsEarly, 61, L""},
      {"long_line", "title\n" + longLine + "\n4\n", true, {"main.bmp"}, 0, SkinProblemKind::kDefinitionEndsEarly, 3,
       L""},
      {"empty", "", true, {"main.bmp"}, 0, SkinProblemKind::kDefinitionEndsEarly, 0, L""},
      {"no_definition", "", false, {"master.bmp"}, 0, SkinProblemKind::kNoDefinition, 0, L""},
      {"no_master", "a\nb\nVersion 12\n", true, {}, 1, SkinProblemKind::kBitmapMissing, 0, L"master"},
      {"no_main", "a\nb\n4\n", true, {"master.bmp"}, 1, SkinProblemKind::kBitmapMissing, 0, L"main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty definition makes addSkin write no file. The file is written separately below, so
    // that an existing but empty definition can be told from a missing one.
    skins.addSkin(c.name, "", {});
    if (c.withDefinition) skintest::writeText(skins.root() / c.name / "skin_definition.txt", c.definition);
    for (const char* bitmap : c.bitmaps) skintest::writeBitmap(skins.root() / c.name / bitmap, 4, 4);
    SkinDefinition d;
    int version = -1;
    // Starts as true so that the test sees the reader set it to false.
    bool loaded = true;
    SkinProblem problem;
    EXPECT_EQ(skinReadDefinition(skins.skinFolder(c.name), &d, &version, &loaded, &problem), c.status);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(problem.kind, c.kind);
    EXPECT_EQ(problem.line, c.line);
    EXPECT_EQ(problem.bitmap, c.bitmap);
    // For a folder that is no skin, the separate diagnosis must give the same reason and the same
    // bitmap as the reader did.
    if (version == kSkinVersionNone) {
      const SkinProblem diagnosed = skinDiagnoseNotASkin(skins.skinFolder(c.name));
      EXPECT_EQ(diagnosed.kind, c.kind);
      EXPECT_EQ(diagnosed.bitmap, c.bitmap);
    }
  }
}

TEST(SkinDefinitionTest, VersionFiveLayoutReplacesEverything) {
  TempSkinsFolder skins;
  // The definition is first filled from a version 12 skin, so that any field the built-in layout
  // fails to reset shows up below.
  skins.addSkin("v12", readText(fixturePath("v12")), {"master.bmp"});
  SkinDefinition d;
  ASSERT_TRUE(readSkin(skins, "v12", &d).loaded);
  skinSetVersionFiveDefinition(&d);

  EXPECT_EQ(d.borderWidth, 6);
  EXPECT_EQ(d.faders[2].xMin, 39);
  EXPECT_EQ(d.faders[2].xMax, 172);
  EXPECT_EQ(d.faders[2].y, 116);
  EXPECT_EQ(d.numbers[4].y, 195);
  EXPECT_EQ(d.sectionOff[1].y, 70);
  EXPECT_EQ(d.effectButtons[3].y1, 147);
  EXPECT_EQ(d.effectButtons[3].y2, 164);
  EXPECT_EQ(d.help.x1, 133);
  EXPECT_EQ(d.close.x2, 218);
  EXPECT_EQ(d.allOff.enabled, 1);
  // The built-in layout has no headphones button, although version 6 definitions do. Button and
  // lit picture must both be off.
  EXPECT_EQ(d.headphones.enabled, 0);
  EXPECT_EQ(d.headphoneOn.enabled, 0);
  // The three points of the version 12 outline must be gone as well.
  EXPECT_EQ(d.outlineCount, 0);
  for (const auto& [name, enabled] : versionSevenUpElements(d)) EXPECT_EQ(enabled, 0) << name;
}

}  // namespace
