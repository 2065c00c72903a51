// No text of the component's dialogs is cut: every button, check box and fixed text of every
// dialog template fits its control in the dialog's own font (a two-line button in its two lines).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

INT_PTR CALLBACK plainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

struct CutText {
  std::wstring text;
  SIZE needed;
  SIZE room;
};

// The room a control gives its text, and how the text is laid out there.
bool textRoom(HWND control, SIZE* room, UINT* format) {
  wchar_t className[32] = L"";
  GetClassNameW(control, className, 32);
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  RECT client;
  GetClientRect(control, &client);
  *room = {client.right, client.bottom};
  *format = DT_CALCRECT | DT_NOPREFIX;
  if (std::wstring(className) == L"Static") {
    if ((style & SS_TYPEMASK) != SS_LEFT && (style & SS_TYPEMASK) != SS_CENTER && (style & SS_TYPEMASK) != SS_RIGHT)
      return false;  // icons, pictures, frames
    if (style & SS_ENDELLIPSIS) return false;  // cut on purpose, with an ellipsis
    *format |= DT_WORDBREAK;
    return true;
  }
  if (std::wstring(className) != L"Button") return false;
  const LONG kind = style & BS_TYPEMASK;
  if (kind == BS_GROUPBOX) return false;
  // Push buttons keep a margin for their edge and focus frame; check boxes room for the box.
  const bool box = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                   kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE;
  room->cx -= box ? GetSystemMetrics(SM_CXMENUCHECK) + 4 : 6;
  room->cy -= box ? 0 : 4;
  if (style & BS_MULTILINE) *format |= DT_WORDBREAK;
  return true;
}

std::vector<CutText> cutTexts(const wchar_t* templateName) {
  std::vector<CutText> cut;
  HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), templateName, nullptr, plainDialog, 0);
  EXPECT_NE(nullptr, dialog) << "no dialog template";
  if (!dialog) return cut;
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  for (HWND control = GetWindow(dialog, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
    wchar_t text[512] = L"";
    GetWindowTextW(control, text, 512);
    SIZE room{};
    UINT format = 0;
    if (!text[0] || !textRoom(control, &room, &format)) continue;
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, font);
    RECT needed = {0, 0, room.cx, 0};
    DrawTextW(dc, text, -1, &needed, format);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    if (needed.right > room.cx || needed.bottom > room.cy) cut.push_back({text, {needed.right, needed.bottom}, room});
  }
  DestroyWindow(dialog);
  return cut;
}

TEST(DialogTexts, NoTextOfAnyDialogIsCut) {
  for (const wchar_t* name : {L"MSG_MODELESS_DIALOG", L"CLOSE_DIALOG", L"HELP_ABOUT_DIALOG", L"SKINS_DIALOG",
                              L"PRESET_DIALOG", L"SAVE_DIALOG", L"EXPORT_PRESETS_DIALOG", L"IMPORT_PRESETS_DIALOG",
                              L"SONG_ASSOCIATIONS_DIALOG"}) {
    for (const CutText& c : cutTexts(name))
      ADD_FAILURE() << std::string(name, name + wcslen(name)) << ": \"" << std::string(c.text.begin(), c.text.end())
                    << "\" needs " << c.needed.cx << " x " << c.needed.cy << " pixels, has " << c.room.cx << " x "
                    << c.room.cy;
  }
}

}  // namespace
