// The manual and the web: "Ryn Manual.chm" through the HTML Help control, and web addresses
// opened with the browser's own open command. Window thread. Neither reports a failure to the
// user: a manual or page that cannot be opened just does not appear.
#include <windows.h>
#include <htmlhelp.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

#include "window/ryng_internal.h"

namespace {

using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

// The default value of a key under HKEY_CLASSES_ROOT; false when the key or the value is missing.
bool readClassesValue(const wchar_t* key, std::wstring* value) {
  wchar_t text[kPathUnits];
  LONG bytes = sizeof text;
  if (RegQueryValueW(HKEY_CLASSES_ROOT, key, text, &bytes) != ERROR_SUCCESS || bytes <= 0) return false;
  text[kPathUnits - 1] = 0;
  *value = text;
  return !value->empty();
}

// The browser's open command: the class of ".html", else the "http" protocol's.
bool findBrowserCommand(std::wstring* command) {
  std::wstring className;
  if (readClassesValue(L".html", &className)) {
    wchar_t key[kPathUnits];
    std::swprintf(key, kPathUnits, L"%ls\\shell\\open\\command", className.c_str());
    if (readClassesValue(key, command)) return true;
  }
  return readClassesValue(L"http\\shell\\open\\command", command);
}

// The command line for a URL: the URL replaces a quoted "%1" (or else a quoted "%*"), quotes
// included; a command without either gets the URL appended after a blank.
std::wstring browserCommandLine(const std::wstring& command, const std::wstring& url) {
  for (const wchar_t* placeholder : {L"\"%1\"", L"\"%*\""}) {
    const size_t at = command.find(placeholder);
    if (at != std::wstring::npos) return std::wstring(command).replace(at, wcslen(placeholder), url);
  }
  return command + L" " + url;
}

// The program of a command: the text inside its leading quotes, or up to the first blank.
std::wstring commandProgram(const std::wstring& command) {
  if (!command.empty() && command[0] == L'"') return command.substr(1, command.find(L'"', 1) - 1);
  return command.substr(0, command.find(L' '));
}

bool startBrowser(const std::wstring& command, const std::wstring& url) {
  const std::wstring program = commandProgram(command);
  std::wstring commandLine = browserCommandLine(command, url);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

HtmlHelpFunction htmlHelpFunction(RyngLinks& links) {
  if (!links.htmlHelpModule) links.htmlHelpModule = LoadLibraryW(L"hhctrl.ocx");
  if (!links.htmlHelpModule) return nullptr;
  // Through void(*)(): GetProcAddress's own function type says nothing about the export's.
  return reinterpret_cast<HtmlHelpFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(links.htmlHelpModule), "HtmlHelpW")));
}

}  // namespace

int ryng_OpenManual(RyngLinks& links, const RyngProduct& product, const SkinSelection& skin) {
  wchar_t path[kPathUnits];
  if (ryng_GetPath(product, skin, kPathManual, path) != 0) return 1;
  HtmlHelpFunction htmlHelp = htmlHelpFunction(links);
  if (!htmlHelp) return 0;
  htmlHelp(GetDesktopWindow(), path, HH_DISPLAY_TOPIC, 0);
  return 0;
}

int ryng_BringUpWebsite(const SkinView& view, const RyngChrome& chrome, const wchar_t* url) {
  ryng_Trace(view, L"ryng_BringUpWebsite: \"%ls\"", url);
  std::wstring command;
  if (findBrowserCommand(&command) && startBrowser(command, url)) return 0;
  ShellExecuteW(static_cast<HWND>(chrome.hostWindow), L"open", url, nullptr, nullptr, SW_SHOW);
  return 0;
}

int ryng_BringUpWebsiteLocation(const SkinView& view, const RyngChrome& chrome, const RyngLinks& links,
                                const wchar_t* key) {
  for (size_t i = 0; i < links.websiteLocations.size(); ++i)
    if (wcscmp(kRyngWebsiteKeys[i], key) == 0)
      return ryng_BringUpWebsite(view, chrome, links.websiteLocations[i].data());
  return 1;
}
