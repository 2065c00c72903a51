// The skin version test and the definition reader on arbitrary "skin_definition.txt" files, in
// four folders that share the file through hard links and differ in their bitmaps: none,
// "main.bmp", "master.bmp", and both. The folders' versions must agree with each other, and a
// loaded definition must keep its outline within bounds.
#include "fuzz/fuzz_support.h"
#include "skins/skin_definition.h"

namespace {

struct SkinFolder {
  std::wstring path;
  bool main;
  bool master;
};

// A bitmap only has to exist for the version test.
SkinFolder makeFolder(const std::string& definition, const char* name, bool main, bool master) {
  std::string folder = fuzzScratchSubfolder(std::string("skins/") + name);
  fuzzLink(definition, folder + "/skin_definition.txt");
  if (main) fuzzWriteFile(folder + "/main.bmp", nullptr, 0);
  if (master) fuzzWriteFile(folder + "/master.bmp", nullptr, 0);
  return {fuzzWide(folder), main, master};
}

int readFolder(const SkinFolder& folder) {
  static SkinDefinition definition;  // 40 KB of outline: not on the stack
  int version = -1;
  bool loaded = false;
  int result = skinReadDefinition(folder.path, &definition, &version, &loaded);
  FUZZ_CHECK((result == 1) == (version == kSkinVersionNone));
  FUZZ_CHECK(!loaded || skinVersionIsValid(version));
  FUZZ_CHECK(definition.outlineCount >= 0 && definition.outlineCount <= kSkinOutlineMaxPoints);
  if (!folder.master) FUZZ_CHECK(version == (folder.main ? 6 : kSkinVersionNone));
  return version;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string definition = fuzzScratchPath("skin_definition.txt");
  static const SkinFolder folders[4] = {
      (fuzzWriteFile(definition, nullptr, 0), makeFolder(definition, "none", false, false)),
      makeFolder(definition, "main", true, false),
      makeFolder(definition, "master", false, true),
      makeFolder(definition, "both", true, true),
  };
  fuzzWriteFile(definition, data, size);

  readFolder(folders[0]);
  readFolder(folders[1]);
  const int masterOnly = readFolder(folders[2]);
  const int both = readFolder(folders[3]);
  // "master.bmp" decides by the version line; without one "main.bmp" makes it a version-6 skin.
  FUZZ_CHECK(masterOnly == kSkinVersionNone || (masterOnly >= 7 && masterOnly <= kSkinVersionMax));
  FUZZ_CHECK(both == (masterOnly == kSkinVersionNone ? 6 : masterOnly));
  return 0;
}
