// The LV2 module never links the tests' fake of the platform seam: the symbols of the linked
// module (before it is stripped into the bundle) hold none of the fake's recorders, state or probes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string moduleSymbols() {
  std::string command = std::string(RYN_NM) + " -C '" + RYN_LV2_LINKED_MODULE + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::string();
  std::string symbols;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) symbols.append(buffer, n);
  pclose(pipe);
  return symbols;
}

TEST(Lv2ModuleSymbols, HoldTheProductSeamAndNoneOfTheTestFake) {
  const std::string symbols = moduleSymbols();
  // The engine's entry is always linked: without it the table is missing.
  ASSERT_NE(std::string::npos, symbols.find("rynpCreateCore")) << RYN_LV2_LINKED_MODULE;
  for (const char* fake : {"NativeState", "NativeMessageBox", "NativePostedMessage", "nativeTakeMessageBoxes",
                           "nativePlatformCallsOnThisThread", "tPlatformCalls"}) {
    size_t at = symbols.find(fake);
    if (at == std::string::npos) continue;
    size_t lineStart = symbols.rfind('\n', at) + 1;
    ADD_FAILURE() << "the module links the seam's test fake: " << symbols.substr(lineStart, symbols.find('\n', at) - lineStart);
  }
}

}  // namespace
