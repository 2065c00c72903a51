// The message-box log of the Win32 platform seam (RYN_MSGBOX_LOG): a box becomes one whole UTF-8
// line, however long its text and whatever characters it holds, and nothing is shown.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/platform.h"

namespace {

std::wstring logPath() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"ryn_box_log_test_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
}

std::string readAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(MessageBoxLog, ALongTextWithWideCharactersBecomesOneWholeLine) {
  wchar_t previous[1024] = L"";
  GetEnvironmentVariableW(L"RYN_MSGBOX_LOG", previous, 1024);
  const std::wstring path = logPath();
  DeleteFileW(path.c_str());
  SetEnvironmentVariableW(L"RYN_MSGBOX_LOG", path.c_str());

  // 3000 times "\u00e9\u20ac" is 15000 bytes of UTF-8, past any fixed line buffer; a surrogate pair
  // (U+1F3B5) ends the text right where an 8 KiB buffer used to run out.
  std::wstring text = L"first\nsecond ";
  std::string expected = "Ryn Message|first\\nsecond ";
  for (int i = 0; i < 3000; ++i) {
    text += L"\u00e9\u20ac";
    expected += "\xc3\xa9\xe2\x82\xac";
  }
  text += L"\xd83c\xdfb5";
  expected += "\xf0\x9f\x8e\xb5|16\n";
  EXPECT_EQ(platformMessageBox(text.c_str(), L"Ryn Message", kMbIconError), IDOK);
  EXPECT_EQ(platformMessageBox(L"no caption", nullptr, kMbOk), IDOK);
  expected += "(default)|no caption|0\n";
  EXPECT_EQ(readAll(path), expected);

  DeleteFileW(path.c_str());
  SetEnvironmentVariableW(L"RYN_MSGBOX_LOG", previous);
}
