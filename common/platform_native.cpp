// The system half of the platform seam in the product's native (Linux) builds: the LV2 plug-in
// and the build-host tools. Linux has no registry, no windows of the control window's kind, no
// shell folders and no programs of the product to start, so those calls fail or find nothing, as
// on a Windows system where the product is not installed; a message box is written to the
// standard error stream. The files are the shared file half (platform_files_native.cpp).
#include <cstdio>

#include "common/platform.h"
#include "common/platform_native_support.h"
#include "common/text_utils.h"

void platformNativeCountCall() {}

int platformRegOpenForQuery(int, const wchar_t*, PlatformKey*) { return 1; }
int platformRegCreate(int, const wchar_t*, PlatformKey*) { return 1; }
int platformRegQueryDefault(PlatformKey, wchar_t*, uint32_t, uint32_t*) { return 1; }
int platformRegSetDefault(PlatformKey, const wchar_t*) { return 1; }
int platformRegClose(PlatformKey) { return 0; }
int platformRegDeleteTree(int, const wchar_t*) { return 0; }

uint32_t platformRegisterWindowMessage(const wchar_t*) { return 0; }
void* platformFindWindow(const wchar_t*, const wchar_t*) { return nullptr; }
int platformPostMessage(void*, uint32_t, uintptr_t, intptr_t) { return 1; }

int platformMessageBox(const wchar_t* text, const wchar_t* caption, uint32_t) {
  char narrowCaption[512];
  char narrowText[2048];
  if (textWideToUtf8(caption ? caption : L"Ryn", narrowCaption, sizeof narrowCaption) != 0) narrowCaption[0] = 0;
  if (textWideToUtf8(text ? text : L"", narrowText, sizeof narrowText) != 0) narrowText[0] = 0;
  std::fprintf(stderr, "%s: %s\n", narrowCaption, narrowText);
  return 1;  // IDOK
}

int platformModuleFolder(void*, wchar_t* folder, size_t units) {
  if (units > 0) folder[0] = 0;
  return 1;
}

bool platformLogShownDialog(const wchar_t*, const wchar_t*) { return false; }

int platformGetSpecialFolder(int, bool, wchar_t*, size_t) { return 1; }

int platformRunProcess(const wchar_t*, uint32_t*) { return 1; }
