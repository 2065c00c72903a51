// Helpers of the Win32 skin tests: a control-window handle with its own copy of the built default
// skins, a canvas to paint into and read pixels from, a picture comparison and a message-output
// object that records errors.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/slout.h"
#include "skins/skin_window.h"
#include "skins/tests/skin_test_support.h"

namespace skintest {

inline std::filesystem::path builtSkinsFolder() { return std::filesystem::path(RYN_BUILT_SKINS_DIR); }

// Keeps every error and trace line instead of showing or writing it.
class RecordingSlout : public CSlout {
 public:
  int errorWide(int level, const wchar_t* text) override {
    errors.emplace_back(text);
    return 0;
  }
  int infoWide(int level, const wchar_t* text) override {
    traces.emplace_back(text);
    return 0;
  }
  std::vector<std::wstring> errors;
  std::vector<std::wstring> traces;
};

// A skin view whose skins folder is a temporary copy of the built skins named at construction;
// its local selection file sits beside that folder. Frees the skin on destruction.
class SkinHandleFixture {
 public:
  explicit SkinHandleFixture(std::initializer_list<const char*> builtSkins = {"default_foobar2000"})
      : handle_(std::make_unique<SkinView>()) {
    for (const char* name : builtSkins)
      std::filesystem::copy(builtSkinsFolder() / name, skins_.root() / name, std::filesystem::copy_options::recursive);
    handle_->logger = &logger_;
    handle_->instance = GetModuleHandleW(nullptr);  // the test program holds the skin resources
    setup_.skinsFolder = skins_.folder();
    setup_.localSelectionFile = (skins_.root() / "local_ryn_skin.txt").wstring();
    setup_.hostName = L"foobar2000";
    setup_.vendorCode = 18;
  }
  ~SkinHandleFixture() { ryng_FreeSkin(handle_.get()); }

  SkinView* handle() const { return handle_.get(); }
  RyngSkinState& skin() const { return handle_->skin; }
  const SkinSetup& setup() const { return setup_; }
  const std::filesystem::path& root() const { return skins_.root(); }
  std::filesystem::path skinPath(const std::string& name) const { return skins_.root() / name; }
  RecordingSlout& logger() { return logger_; }

  // ryng_InitSkin with this fixture's folders.
  int initSkin() { return ryng_InitSkin(handle_.get(), setup_); }

 private:
  TempSkinsFolder skins_;
  RecordingSlout logger_;
  SkinSetup setup_;
  std::unique_ptr<SkinView> handle_;
};

// A 32-bit top-down DIB section in a memory DC, for painting into and reading pixels back.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info = skinPixelBitmapInfo(width, height);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels_ = static_cast<uint32_t*>(bits);
    previous_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // 0x00RRGGBB
  uint32_t pixel(int x, int y) const {
    GdiFlush();
    return pixels_[y * width_ + x] & 0xFFFFFFu;
  }

  // Writes the canvas as a 24-bit bitmap file (for looking at a rendering).
  void save(const std::filesystem::path& path) const;


 private:
  int width_;
  int height_;
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint32_t* pixels_ = nullptr;
};

// A 24-bit bitmap file whose pixels are colourAt(x, y) (0x00RRGGBB, y from the top).
template <typename ColourAt>
void writePixelsBitmap(const std::filesystem::path& path, int width, int height, ColourAt colourAt) {
  const int rowBytes = (width * 3 + 3) & ~3;
  std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t colour = colourAt(x, y);
      uint8_t* at = &rows[static_cast<size_t>(height - 1 - y) * rowBytes + x * 3];
      at[0] = static_cast<uint8_t>(colour);
      at[1] = static_cast<uint8_t>(colour >> 8);
      at[2] = static_cast<uint8_t>(colour >> 16);
    }
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER header = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(header);
  file.bfSize = file.bfOffBits + static_cast<DWORD>(rows.size());
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof(file));
  out.write(reinterpret_cast<const char*>(&header), sizeof(header));
  out.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size()));
}

inline void writeSolidBitmap(const std::filesystem::path& path, int width, int height, uint32_t colour) {
  writePixelsBitmap(path, width, height, [colour](int, int) { return colour; });
}

// A file named .bmp that no decoder accepts.
inline void writeUndecodableBitmap(const std::filesystem::path& path) { writeText(path, "BM not a bitmap"); }

inline void Canvas::save(const std::filesystem::path& path) const {
  writePixelsBitmap(path, width_, height_, [this](int x, int y) { return pixel(x, y); });
}

// The pixels of a loaded picture, 0x00RRGGBB, row by row from the top.
inline std::vector<uint32_t> picturePixels(const SkinBitmap& picture) {
  std::vector<uint32_t> pixels(static_cast<size_t>(picture.width) * picture.height);
  BITMAPINFO info = skinPixelBitmapInfo(picture.width, picture.height);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, static_cast<HBITMAP>(picture.handle), 0, picture.height, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  for (uint32_t& p : pixels) p &= 0xFFFFFFu;
  return pixels;
}

// How many pixels of the canvas area at (x, y) differ from the picture; the whole picture counts
// as different when it is not loaded.
inline int pixelsDifferentFrom(const Canvas& canvas, int x, int y, const SkinBitmap& picture) {
  if (!picture.handle) return -1;
  std::vector<uint32_t> expected = picturePixels(picture);
  int different = 0;
  for (int row = 0; row < picture.height; ++row)
    for (int column = 0; column < picture.width; ++column)
      if (canvas.pixel(x + column, y + row) != expected[static_cast<size_t>(row) * picture.width + column]) ++different;
  return different;
}

}  // namespace skintest
