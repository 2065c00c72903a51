// A stand-in web browser for the window tests: writes the command line it was started with, as
// UTF-8, into the file "<its own path>.txt" and exits. The file appears complete or not at all.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain() {
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return 1;
  const std::wstring recordPath = std::wstring(self) + L".txt";
  const std::wstring partPath = recordPath + L".part";
  const wchar_t* commandLine = GetCommandLineW();
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, text.data(), bytes, nullptr, nullptr);
  FILE* record = _wfopen(partPath.c_str(), L"wb");
  if (!record) return 1;
  std::fputs(text.c_str(), record);
  std::fclose(record);
  return MoveFileExW(partPath.c_str(), recordPath.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
