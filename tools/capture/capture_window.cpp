// capture_window.exe CLASS TITLE OUT.bmp [WAIT_SECONDS]
// Finds a top-level window by class name and title (waiting up to WAIT_SECONDS, default 10, for
// it to appear and be visible), copies the window's area of the screen into a memory bitmap and
// writes that as a 24-bit BMP.
//
// NOTE: PrintWindow cannot serve here: the window belongs to another process, and a device
// context does not cross processes under Wine. The window is raised first so nothing covers it. Exit code 0 on success, 1 when the window is not
// found, 2 when the capture or the file fails.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

// Owners of the GDI objects of one capture.
struct ScreenDc {
  HDC dc = GetDC(nullptr);
  ~ScreenDc() { ReleaseDC(nullptr, dc); }
};
struct MemoryDc {
  HDC dc;
  explicit MemoryDc(HDC like) : dc(CreateCompatibleDC(like)) {}
  ~MemoryDc() { DeleteDC(dc); }
};
struct Bitmap {
  HBITMAP bitmap;
  Bitmap(HDC like, int width, int height) : bitmap(CreateCompatibleBitmap(like, width, height)) {}
  ~Bitmap() { DeleteObject(bitmap); }
};
struct Selection {
  HDC dc;
  HGDIOBJ previous;
  Selection(HDC d, HGDIOBJ object) : dc(d), previous(SelectObject(d, object)) {}
  ~Selection() { SelectObject(dc, previous); }
};

HWND waitForWindow(const wchar_t* className, const wchar_t* title, int waitSeconds) {
  for (int i = 0; i <= waitSeconds * 10; ++i) {
    HWND window = FindWindowW(className, title);
    if (window && IsWindowVisible(window)) return window;
    Sleep(100);
  }
  return nullptr;
}

bool writeBmp(const wchar_t* path, HDC dc, HBITMAP bitmap, int width, int height) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;  // bottom-up rows, as BMP files store them
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  const int stride = (width * 3 + 3) & ~3;
  std::vector<unsigned char> pixels(static_cast<size_t>(stride) * height);
  if (GetDIBits(dc, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) != height)
    return false;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  FILE* out = _wfopen(path, L"wb");
  if (!out) return false;
  bool ok = fwrite(&file, sizeof file, 1, out) == 1 && fwrite(&header, sizeof header, 1, out) == 1 &&
            fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
  return fclose(out) == 0 && ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fwprintf(stderr, L"usage: capture_window CLASS TITLE OUT.bmp [WAIT_SECONDS]\n");
    return 2;
  }
  const int waitSeconds = argc > 4 ? _wtoi(argv[4]) : 10;
  HWND window = waitForWindow(argv[1], argv[2], waitSeconds);
  if (!window) {
    std::fwprintf(stderr, L"capture_window: no visible window \"%ls\" / \"%ls\"\n", argv[1], argv[2]);
    return 1;
  }
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  ScreenDc screen;
  MemoryDc memory(screen.dc);
  Bitmap bitmap(screen.dc, width, height);
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Sleep(300);  // let the window repaint what was uncovered
  {
    Selection selection(memory.dc, bitmap.bitmap);
    if (!BitBlt(memory.dc, 0, 0, width, height, screen.dc, rect.left, rect.top, SRCCOPY)) return 2;
  }
  if (!writeBmp(argv[3], memory.dc, bitmap.bitmap, width, height)) return 2;
  std::fwprintf(stdout, L"captured %dx%d into %ls\n", width, height, argv[3]);
  return 0;
}
