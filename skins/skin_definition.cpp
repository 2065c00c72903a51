// The skin version test, the reader of "skin_definition.txt" and the built-in version-5 layout.
#include "skins/skin_definition.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/platform.h"

namespace {

constexpr const wchar_t* kDefinitionFile = L"skin_definition.txt";
constexpr const wchar_t* kMasterBitmap = L"master.bmp";
constexpr const wchar_t* kMainBitmap = L"main.bmp";

// One line read returns at most this many characters; a longer line comes in pieces.
constexpr int kLineChars = 511;

// Owns an open file and closes it once.
class ScopedFile {
 public:
  explicit ScopedFile(FILE* file) : file_(file) {}
  ~ScopedFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  FILE* get() const { return file_; }

 private:
  FILE* file_;
};

// The file's own lines read so far, a line longer than one read counted once.
struct FileLineCount {
  int lines = 0;
  bool lineOpen = false;  // the last piece read did not end its line
};

// Returns the next counted line of the file: a line that is empty or begins with CR or LF is
// skipped, every other one counts (a line of blanks too). The files are plain ASCII text.
bool readCountedLine(FILE* file, char (&line)[kLineChars + 1], FileLineCount* count = nullptr) {
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (count) {
      const size_t length = std::strlen(line);
      if (!count->lineOpen) ++count->lines;
      count->lineOpen = length > 0 && line[length - 1] != '\n';
    }
    if (line[0] != '\0' && line[0] != '\r' && line[0] != '\n') return true;
  }
  return false;
}

// The "%d" conversion: skips leading blanks, reads an optional sign and digits, ignores the rest.
// Returns false (and leaves *value alone) when the text does not begin with an integer.
bool parseInteger(const char* text, const char** end, int32_t* value) {
  char* stop = nullptr;
  long parsed = std::strtol(text, &stop, 10);
  if (stop == text) return false;
  if (parsed > INT32_MAX) parsed = INT32_MAX;
  if (parsed < INT32_MIN) parsed = INT32_MIN;
  *value = static_cast<int32_t>(parsed);
  if (end != nullptr) *end = stop;
  return true;
}

std::wstring fileInFolder(const std::wstring& folder, const wchar_t* name) { return folder + L"\\" + name; }

// Reads the definition's values in file order. The first end of file stops all further reading
// and marks the definition incomplete.
class DefinitionReader {
 public:
  explicit DefinitionReader(FILE* file) : file_(file) {}

  bool complete() const { return complete_; }

  // Reads the next counted line; false at end of file.
  bool nextLine() {
    if (!complete_) return false;
    if (!readCountedLine(file_, line_, &fileLines_)) complete_ = false;
    return complete_;
  }
  const char* line() const { return line_; }
  // The file's lines read so far (after an early end: the number of its last line).
  int fileLines() const { return fileLines_.lines; }

  void skip() { nextLine(); }
  void skip(int count) {
    for (int i = 0; i < count; ++i) skip();
  }

  void value(int32_t* field) {
    if (nextLine()) parseInteger(line_, nullptr, field);
  }

  void point(SkinPoint* point) {
    value(&point->x);
    value(&point->y);
    point->enabled = point->x >= 0 && point->y >= 0;
  }

  void coordinate(SkinXY* xy) {
    value(&xy->x);
    value(&xy->y);
  }

  // Written left, top, right, bottom.
  void rect(SkinRect* rect) {
    value(&rect->x1);
    value(&rect->y1);
    value(&rect->x2);
    value(&rect->y2);
    rect->enabled = rect->x1 >= 0 && rect->y1 >= 0 && rect->x2 >= 0 && rect->y2 >= 0;
  }

  // An area that is enabled whenever its version holds it.
  void area(SkinRect* rect) {
    this->rect(rect);
    rect->enabled = 1;
  }

  void fader(SkinFader* fader) {
    value(&fader->xMin);
    value(&fader->xMax);
    value(&fader->y);
    fader->enabled = fader->xMin >= 0 && fader->xMax >= 0 && fader->y >= 0;
  }

 private:
  FILE* file_;
  bool complete_ = true;
  FileLineCount fileLines_;
  char line_[kLineChars + 1] = {};
};

// The outline follows every other value: a count line (capped at kSkinOutlineMaxPoints; none
// means no outline), then one "%d,%d" line per point. A missing point line leaves no outline.
void readOutline(DefinitionReader* reader, SkinDefinition* definition) {
  if (!reader->nextLine()) {
    definition->outlineCount = 0;
    return;
  }
  parseInteger(reader->line(), nullptr, &definition->outlineCount);
  if (definition->outlineCount < 0) definition->outlineCount = 0;
  if (definition->outlineCount > kSkinOutlineMaxPoints) definition->outlineCount = kSkinOutlineMaxPoints;
  for (int i = 0; i < definition->outlineCount; ++i) {
    if (!reader->nextLine()) {
      definition->outlineCount = 0;
      return;
    }
    SkinXY& point = definition->outline[i];
    const char* rest = nullptr;
    if (parseInteger(reader->line(), &rest, &point.x) && *rest == ',') parseInteger(rest + 1, nullptr, &point.y);
  }
}

// Disables every element that the version does not hold, so nothing of an earlier skin of a
// higher version stays active.
void disableAbsentElements(int version, SkinDefinition* d) {
  if (version < 7) {
    d->music1On.enabled = d->music2On.enabled = d->speechOn.enabled = 0;
    d->music1.enabled = d->music2.enabled = d->speech.enabled = 0;
    d->spectrumArea.enabled = 0;
  }
  if (version < 8) d->noAudio.enabled = 0;
  if (version < 9) d->skins.enabled = 0;
  if (version < 10) {
    d->speakers.enabled = 0;
    for (SkinPoint& p : d->hoverEffectButtons) p.enabled = 0;
    for (SkinPoint* p : {&d->hoverPower, &d->hoverPresets, &d->hoverMenu, &d->hoverSkins, &d->hoverHeadphones,
                         &d->hoverSpeakers, &d->hoverMusic1, &d->hoverMusic2, &d->hoverSpeech, &d->hoverLogo,
                         &d->hoverMiniMode, &d->hoverMinimise})
      p->enabled = 0;
  }
  if (version < 11) {
    d->rynTuned.enabled = 0;
    d->tunedIndicator.enabled = 0;
    d->hoverTunedIndicator.enabled = 0;
  }
  if (version < 12) {
    d->displaySpectrumOn.enabled = d->displayExploreOn.enabled = 0;
    d->displaySpectrum.enabled = d->displayExplore.enabled = 0;
    d->webPanelArea.enabled = 0;
  }
}

// Reads the values of a version-6..12 file in file order; rows a version lacks are not in it.
// Returns whether the border width's line was read (a file may end early after it).
bool readValues(int version, DefinitionReader* r, SkinDefinition* d) {
  r->skip(2);                  // title and comment
  if (version >= 7) r->skip();  // the version line
  r->value(&d->borderWidth);
  const bool borderWidthRead = r->complete();
  for (SkinFader& f : d->faders) r->fader(&f);
  for (SkinPoint& p : d->numbers) r->point(&p);
  for (SkinPoint& p : d->sectionOff) r->point(&p);
  r->point(&d->allOff);
  r->point(&d->headphoneOn);
  if (version >= 7) {
    r->point(&d->music1On);
    r->point(&d->music2On);
    r->point(&d->speechOn);
  }
  if (version >= 8) r->point(&d->noAudio);
  if (version >= 11) r->point(&d->rynTuned);
  if (version >= 12) {
    r->point(&d->displaySpectrumOn);
    r->point(&d->displayExploreOn);
  }
  for (SkinRect& b : d->effectButtons) r->rect(&b);
  r->rect(&d->power);
  r->rect(&d->presets);
  r->rect(&d->menu);
  if (version >= 9) r->rect(&d->skins);
  r->rect(&d->help);
  r->rect(&d->headphones);
  if (version >= 10) r->rect(&d->speakers);
  if (version >= 7) {
    r->rect(&d->music1);
    r->rect(&d->music2);
    r->rect(&d->speech);
  }
  r->rect(&d->logo);
  r->rect(&d->miniMode);
  r->rect(&d->titleBar);
  r->rect(&d->minimise);
  r->rect(&d->close);
  if (version >= 11) r->rect(&d->tunedIndicator);
  if (version >= 12) {
    r->rect(&d->displaySpectrum);
    r->rect(&d->displayExplore);
  }
  if (version >= 7) {
    r->area(&d->spectrumArea);
    int bars = version >= 9 ? 10 : 5;
    for (int i = 0; i < bars; ++i) r->coordinate(&d->spectrumBars[i]);
  }
  if (version >= 10) {
    for (SkinPoint& p : d->hoverEffectButtons) r->point(&p);
    for (SkinPoint* p : {&d->hoverPower, &d->hoverPresets, &d->hoverMenu, &d->hoverSkins, &d->hoverHeadphones,
                         &d->hoverSpeakers, &d->hoverMusic1, &d->hoverMusic2, &d->hoverSpeech, &d->hoverLogo,
                         &d->hoverMiniMode})
      r->point(p);
    if (version <= 11) r->skip(2);  // a point that is read and not used
    r->point(&d->hoverMinimise);
  }
  if (version >= 11) r->point(&d->hoverTunedIndicator);
  if (version >= 12) {
    r->skip(4);  // two points that are read and not used
    r->area(&d->webPanelArea);
  }
  return borderWidthRead;
}

SkinRect rect(int x1, int x2, int y1, int y2) { return SkinRect{1, x1, x2, y1, y2}; }
SkinPoint point(int x, int y) { return SkinPoint{1, x, y}; }

}  // namespace

std::wstring skinFolderPath(const std::wstring& skinsFolder, const std::wstring& skinName) {
  return skinsFolder + L"\\" + skinName;
}

int skinVersionOfFolder(const std::wstring& skinFolder) {
  bool hasDefinition = platformPathExists(fileInFolder(skinFolder, kDefinitionFile).c_str());
  bool hasMaster = platformPathExists(fileInFolder(skinFolder, kMasterBitmap).c_str());
  bool hasMain = platformPathExists(fileInFolder(skinFolder, kMainBitmap).c_str());

  if (hasDefinition && hasMaster) {
    ScopedFile file(platformOpenFile(fileInFolder(skinFolder, kDefinitionFile).c_str(), L"r"));
    char line[kLineChars + 1];
    int counted = 0;
    while (file.get() != nullptr && counted < 3 && readCountedLine(file.get(), line)) ++counted;
    if (counted == 3) {
      // Tried in this order as prefixes: "Version 7x" still counts as 7.
      static const struct {
        const char* text;
        int version;
      } kVersionLines[] = {{"Version 7", 7},   {"Version 8", 8},   {"Version 9", 9},
                           {"Version 10", 10}, {"Version 11", 11}, {"Version 12", 12}};
      for (const auto& candidate : kVersionLines)
        if (std::strncmp(line, candidate.text, std::strlen(candidate.text)) == 0) return candidate.version;
    }
  }
  if (hasDefinition && hasMain) return 6;
  if (!hasDefinition && hasMain) return 5;
  return kSkinVersionNone;
}

bool skinVersionIsValid(int version) { return version >= 1 && version <= kSkinVersionMax; }

const wchar_t* skinBackgroundName(int version) { return version >= 7 ? L"master" : L"main"; }

int skinReadDefinition(const std::wstring& skinFolder, SkinDefinition* definition, int* version, bool* loaded,
                       SkinProblem* problem, bool* borderWidthRead) {
  SkinProblem ignored;
  if (problem == nullptr) problem = &ignored;
  *problem = SkinProblem{};
  *loaded = false;
  bool borderIgnored = false;
  if (borderWidthRead == nullptr) borderWidthRead = &borderIgnored;
  *borderWidthRead = false;
  *version = skinVersionOfFolder(skinFolder);
  std::wstring path = fileInFolder(skinFolder, kDefinitionFile);
  if (!platformPathExists(path.c_str())) {
    problem->kind = SkinProblemKind::kNoDefinition;
    return 0;
  }
  if (*version == kSkinVersionNone) {
    *problem = skinDiagnoseNotASkin(skinFolder);
    return 1;
  }

  ScopedFile file(platformOpenFile(path.c_str(), L"r"));
  if (file.get() == nullptr) {
    problem->kind = SkinProblemKind::kDefinitionUnreadable;
    return 0;
  }
  disableAbsentElements(*version, definition);
  DefinitionReader reader(file.get());
  *borderWidthRead = readValues(*version, &reader, definition);
  if (!reader.complete()) {
    *problem = SkinProblem{SkinProblemKind::kDefinitionEndsEarly, reader.fileLines(), L""};
    return 0;
  }
  readOutline(&reader, definition);
  *loaded = true;
  return 0;
}

SkinProblem skinDiagnoseNotASkin(const std::wstring& skinFolder) {
  const std::wstring definitionPath = fileInFolder(skinFolder, kDefinitionFile);
  if (!platformPathExists(definitionPath.c_str())) return {SkinProblemKind::kNoDefinition, 0, L""};
  // A definition with a version line wants "master.bmp"; without one (or with "master.bmp" but no
  // version line) it is read as version 6, which wants "main.bmp".
  bool versionLine = false;
  if (!platformPathExists(fileInFolder(skinFolder, kMasterBitmap).c_str())) {
    ScopedFile file(platformOpenFile(definitionPath.c_str(), L"r"));
    char line[kLineChars + 1];
    int counted = 0;
    while (file.get() != nullptr && counted < 3 && readCountedLine(file.get(), line)) ++counted;
    versionLine = counted == 3 && std::strncmp(line, "Version ", 8) == 0;
  }
  return {SkinProblemKind::kBitmapMissing, 0, versionLine ? L"master" : L"main"};
}

void skinSetVersionFiveDefinition(SkinDefinition* definition) {
  SkinDefinition& d = *definition;
  d = SkinDefinition();
  d.borderWidth = 6;
  for (int i = 0; i < kSkinFaderCount; ++i) {
    int row = 40 * i;
    d.faders[i] = SkinFader{1, 39, 172, 36 + row};
    d.numbers[i] = point(184, 35 + row);
    d.sectionOff[i] = point(15, 30 + row);
    d.effectButtons[i] = rect(12, 34, 27 + row, 44 + row);
  }
  d.allOff = point(14, 248);
  d.power = rect(12, 42, 255, 274);
  d.presets = rect(52, 82, 255, 274);
  d.menu = rect(92, 122, 255, 274);
  d.help = rect(133, 163, 255, 274);
  d.logo = rect(169, 206, 238, 266);
  d.miniMode = rect(1, 20, 0, 17);
  d.titleBar = rect(21, 186, 0, 17);
  d.minimise = rect(187, 206, 0, 17);
  d.close = rect(203, 218, 0, 17);
}
