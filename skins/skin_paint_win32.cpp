// Painting the control window from the skin's pictures, and the spectrum display's refresh.
// Window thread. Every paint draws all layers into the back buffer at the skin's own size, so the
// layer order decides what covers what, then copies the area asked for to the target, scaled to
// the window's DPI. The buffers live from paint to paint.
#include "engine/processing_state.h"
#include "skins/gdi_owners_win32.h"
#include "skins/skin_window.h"
#include "spectrum/spectrum_analyser.h"

namespace {

// Draws pictures into the back buffer through one memory DC.
class LayerPainter {
 public:
  // Both DCs are borrowed from the paint buffers and are not deleted here, so a painter must not
  // outlive the paint that made it.
  LayerPainter(HDC buffer, HDC pictures) : buffer_(buffer), pictures_(pictures) {}

  // The whole picture with its top-left at (x, y); an empty slot draws nothing.
  void draw(const SkinBitmap& picture, int x, int y) const {
    drawPart(picture, x, y, 0, picture.width, picture.height);
  }

  // A disabled point draws nothing. That is how an element the skin's version lacks drops out,
  // without a version test in each layer.
  void drawAt(const SkinBitmap& picture, const SkinPoint& at) const {
    if (at.enabled) draw(picture, at.x, at.y);
  }

  // width x height pixels of the picture from its column sourceX.
  void drawPart(const SkinBitmap& picture, int x, int y, int sourceX, int width, int height) const {
    // This one test covers every draw call, so the layers may pass a picture slot that was not
    // filled.
    if (!picture.handle) return;
    ScopedSelectObject selection(pictures_, static_cast<HBITMAP>(picture.handle));
    // The source row is fixed at 0, so strips are laid out horizontally. SRCCOPY is opaque: a
    // picture replaces its whole rectangle, including whatever an earlier layer put there.
    BitBlt(buffer_, x, y, width, height, pictures_, sourceX, 0, SRCCOPY);
  }

 private:
  HDC buffer_;
  HDC pictures_;
};

// knobX and the fader's y are the knob's centre, so half the slider's size is taken off to get the
// top-left corner. With a slider 21 wide and knobX 100 the copy starts at 100 - 10 = 90 and ends
// at column 110. knobX is only read here; ryng_CalcAndSetAllFaderLocations derives it from the
// value.
void paintFaders(const RyngSkinState& skin, const LayerPainter& painter) {
  const SkinBitmap& slider = skin.bitmaps[kBmpSlider];
  const SkinBitmap& hoverSlider = skin.bitmaps[kBmpHoverSlider];
  for (int i = 0; i < kSkinFaderCount; ++i) {
    const SkinFader& fader = skin.definition.faders[i];
    if (!fader.enabled) continue;
    // Without a loaded hover slider the normal knob stays, otherwise a hovered fader would lose
    // its knob.
    bool hovered = skin.hoveredElement == kSkinFaderElements[i] && hoverSlider.handle;
    const SkinBitmap& knob = hovered ? hoverSlider : slider;
    // Either knob picture is copied with the slider's size, which the hit test also measures.
    painter.drawPart(knob, skin.faders[i].knobX - slider.width / 2, fader.y - slider.height / 2, 0, slider.width,
                     slider.height);
  }
}

void paintNumbers(const RyngSkinState& skin, const LayerPainter& painter) {
  const SkinBitmap& strip = skin.bitmaps[kBmpNumbers];
  for (int i = 0; i < kSkinFaderCount; ++i) {
    const SkinPoint& at = skin.definition.numbers[i];
    if (!at.enabled) continue;
    int digit = skinDigitForValue(skin.faders[i].value);
    // A digit's own picture wins over the strip. The strip has ten cells, 0 to 9, so a 10 shows
    // only when it has its own picture.
    const SkinBitmap& picture = skin.bitmaps[skinDigitBitmap(digit)];
    if (picture.handle) {
      painter.draw(picture, at.x, at.y);
    } else if (digit <= 9) {
      // For example, a strip 120 pixels wide has cells of 12, and digit 7 is copied from column 84
      // on.
      int digitWidth = strip.width / 10;
      painter.drawPart(strip, at.x, at.y, digit * digitWidth, digitWidth, strip.height);
    }
  }
}

// Shows one of three things: the tuned picture, the no-audio picture or the bars. A disabled
// spectrum area suppresses all three. Unlike the other layers this one writes to the skin state:
// it records what it drew, which ryng_UpdateSpectrum later compares with the current levels.
void paintSpectrum(SkinView* handle, const LayerPainter& painter) {
  RyngSkinState& skin = handle->skin;
  const SkinDefinition& definition = skin.definition;
  if (!definition.spectrumArea.enabled) return;
  float bands[kSkinSpectrumBarCount];
  int noAudio = 0;
  ryng_GetSpectrum(handle, bands, &noAudio);
  int state = ryng_GetDisplayState(handle, noAudio);
  if (state == kDisplayTuned) {
    painter.drawAt(skin.bitmaps[kBmpRynTuned], definition.rynTuned);
  } else if (state == kDisplayNoAudio) {
    painter.drawAt(skin.bitmaps[kBmpNoAudio], definition.noAudio);
  } else {
    float bars[kSkinSpectrumBarCount];
    int barCount = skinSpectrumBars(skin.version, bands, bars);
    for (int bar = 0; bar < barCount; ++bar) {
      // A level of 0.5 gives picture level 10, stored at index 9. A level of 0.04 truncates to 0,
      // so that bar gets no picture and the background shows through.
      int level = skinSpectrumPictureLevel(bars[bar]);
      if (level < 1 || level > kSkinSpectrumLevels) continue;
      const SkinXY& at = definition.spectrumBars[bar];
      painter.draw(skin.spectrum[bar][level - 1], at.x, at.y);
    }
    // The ten raw bands are kept rather than the bars, because ryng_UpdateSpectrum compares bands.
    // They are stored only when bars were drawn; the display state below is stored in all three
    // cases.
    for (int band = 0; band < kSkinSpectrumBarCount; ++band) skin.lastDrawnLevels[band] = bands[band];
  }
  skin.lastDrawnDisplayState = state;
}

void paintSectionsOff(const RyngSkinState& skin, const LayerPainter& painter) {
  for (int i = 0; i < kSkinFaderCount; ++i) {
    if (!skin.faders[i].sectionOff) continue;
    // From version 9 on each effect has its own section-off picture; earlier versions draw one
    // shared picture at each effect's position.
    const SkinBitmap& picture = skin.version >= 9 ? skin.bitmaps[skinSectionOffBitmap(i)] : skin.bitmaps[kBmpSectionOff];
    painter.drawAt(picture, skin.definition.sectionOff[i]);
  }
}

void paintStates(const RyngSkinState& skin, const LayerPainter& painter) {
  const SkinDefinition& definition = skin.definition;
  if (skin.headphones == 1) painter.drawAt(skin.bitmaps[kBmpHeadphoneOn], definition.headphoneOn);
  if (skin.mode == kModeMusic1) painter.drawAt(skin.bitmaps[kBmpMusic1On], definition.music1On);
  if (skin.mode == kModeMusic2) painter.drawAt(skin.bitmaps[kBmpMusic2On], definition.music2On);
  if (skin.mode == kModeSpeech) painter.drawAt(skin.bitmaps[kBmpSpeechOn], definition.speechOn);
  // Power off comes last in this layer so that it covers the headphone and mode pictures wherever
  // they overlap.
  if (skin.powerOff == 1) painter.drawAt(skin.bitmaps[kBmpAllOff], definition.allOff);
}

void paintDisplayMode(const RyngSkinState& skin, const LayerPainter& painter) {
  if (skin.version != 12) return;
  // Any selector other than spectrum counts as explore; hoverPictureOf makes the same split, so
  // the state picture and its hover picture agree.
  if (skin.displaySelector == kDisplaySelectorSpectrum)
    painter.drawAt(skin.bitmaps[kBmpDisplaySpectrumOn], skin.definition.displaySpectrumOn);
  else
    painter.drawAt(skin.bitmaps[kBmpDisplayExploreOn], skin.definition.displayExploreOn);
}

// The hovered element's picture and where it goes; picture is kBmpCount when the element has
// no hover picture (faders draw theirs in the fader layer).
struct HoverPicture {
  int picture = kBmpCount;
  SkinPoint at;
};

// Works in three steps: the effect buttons, then the elements that react whatever the power state,
// then those that need power on. Elements with two states pick the hover picture matching the
// present state. An empty result means that nothing is drawn.
HoverPicture hoverPictureOf(const RyngSkinState& skin) {
  const SkinDefinition& d = skin.definition;
  const int element = skin.hoveredElement;
  // With power off only the buttons that still act show their hover picture.
  const bool powerOff = skin.powerOff == 1;
  auto onOff = [](bool on, int onPicture, int offPicture) { return on ? onPicture : offPicture; };
  // The two display buttons have no hover position of their own in the definition, so they borrow
  // that of their state picture. The enabled flag is forced to 1 so that drawAt does not skip it.
  auto always = [](const SkinPoint& point) { return SkinPoint{1, point.x, point.y}; };

  if (element >= kElementEffectButtonFirst && element < kElementEffectButtonFirst + kSkinFaderCount) {
    if (powerOff) return {};
    // The effect buttons are numbered consecutively in effect order, so the distance from the
    // first one is the index into the per-effect arrays.
    int effect = element - kElementEffectButtonFirst;
    return {onOff(!skin.faders[effect].sectionOff, kBmpHoverSectionOn, kBmpHoverSectionOff), d.hoverEffectButtons[effect]};
  }
  switch (element) {
    case kElementPresets: return {kBmpHoverPresets, d.hoverPresets};
    case kElementMenu: return {kBmpHoverMenu, d.hoverMenu};
    case kElementSkins: return {kBmpHoverSkins, d.hoverSkins};
    case kElementPower: return {onOff(powerOff, kBmpHoverPowerOff, kBmpHoverPowerOn), d.hoverPower};
    case kElementLogo: return {kBmpHoverLogo, d.hoverLogo};
    case kElementMinimise: return {kBmpHoverMinimize, d.hoverMinimise};
    case kElementMiniMode: return {kBmpHoverSmallMode, d.hoverMiniMode};
    case kElementDisplaySpectrum:
      return {onOff(skin.displaySelector == kDisplaySelectorSpectrum, kBmpHoverDisplaySpectrumOn, kBmpHoverDisplaySpectrumOff),
              always(d.displaySpectrumOn)};
    case kElementDisplayExplore:
      return {onOff(skin.displaySelector == kDisplaySelectorSpectrum, kBmpHoverDisplayExploreOff, kBmpHoverDisplayExploreOn),
              always(d.displayExploreOn)};
    default: break;
  }
  // This line divides the two switches: a case moved from one to the other changes whether its
  // hover picture shows with power off.
  if (powerOff) return {};
  switch (element) {
    case kElementHeadphones: return {onOff(skin.headphones == 1, kBmpHoverHeadphonesOn, kBmpHoverHeadphonesOff), d.hoverHeadphones};
    // Speakers and headphones are opposites of one flag, so exactly one of the two counts as on.
    case kElementSpeakers: return {onOff(skin.headphones != 1, kBmpHoverSpeakersOn, kBmpHoverSpeakersOff), d.hoverSpeakers};
    case kElementSpeech: return {onOff(skin.mode == kModeSpeech, kBmpHoverSpeechOn, kBmpHoverSpeechOff), d.hoverSpeech};
    case kElementMusic1: return {onOff(skin.mode == kModeMusic1, kBmpHoverMusic1On, kBmpHoverMusic1Off), d.hoverMusic1};
    case kElementMusic2: return {onOff(skin.mode == kModeMusic2, kBmpHoverMusic2On, kBmpHoverMusic2Off), d.hoverMusic2};
    case kElementTunedIndicator: return {kBmpHoverRynTuned, d.hoverTunedIndicator};
    default: return {};
  }
}

void paintHover(const RyngSkinState& skin, const LayerPainter& painter) {
  HoverPicture hover = hoverPictureOf(skin);
  if (hover.picture != kBmpCount) painter.drawAt(skin.bitmaps[hover.picture], hover.at);
}

// A 32-bit top-down DIB section: its pixels can be read and written directly.
HBITMAP createPixelBitmap(int width, int height, SkinPixels* pixels) {
  BITMAPINFO info = skinPixelBitmapInfo(width, height);
  void* bits = nullptr;
  // The pixel memory belongs to the bitmap, so the pointer kept in *pixels is valid only until the
  // bitmap is deleted.
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  *pixels = bitmap ? SkinPixels{static_cast<uint32_t*>(bits), width, height, width} : SkinPixels{};
  return bitmap;
}

// A memory DC holding a new pixel bitmap; false (and nothing made) when either cannot be made.
bool createBufferDc(int width, int height, void** dc, void** bitmap, void** previous, SkinPixels* pixels) {
  // The DC, bitmap and previous object are handed out only once both were made, so after a failure
  // the caller has no half-made pair to release. The previous object is kept because
  // deleteBufferDc must select it back.
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP pixelBitmap = memory ? createPixelBitmap(width, height, pixels) : nullptr;
  if (!pixelBitmap) {
    if (memory) DeleteDC(memory);
    return false;
  }
  *dc = memory;
  *bitmap = pixelBitmap;
  *previous = SelectObject(memory, pixelBitmap);
  return true;
}

// The order matters: GDI does not delete a bitmap that is still selected into a DC, so the old
// object goes back first, then the DC is deleted, then the bitmap. Null entries are skipped, which
// lets it clean up buffers that were never made.
void deleteBufferDc(void** dc, void** bitmap, void** previous) {
  if (*dc) {
    SelectObject(static_cast<HDC>(*dc), static_cast<HGDIOBJ>(*previous));
    DeleteDC(static_cast<HDC>(*dc));
  }
  if (*bitmap) DeleteObject(static_cast<HBITMAP>(*bitmap));
  *dc = *bitmap = *previous = nullptr;
}

void freePaintBuffers(SkinPaintBuffers* paint) {
  deleteBufferDc(&paint->buffer, &paint->bufferBitmap, &paint->bufferPrevious);
  deleteBufferDc(&paint->scaled, &paint->scaledBitmap, &paint->scaledPrevious);
  if (paint->pictures) DeleteDC(static_cast<HDC>(paint->pictures));
  *paint = SkinPaintBuffers{};
}

// The buffers for the background's size at the skin's DPI, made again when either changed.
bool ensurePaintBuffers(RyngSkinState& skin) {
  SkinPaintBuffers& paint = skin.paint;
  const SkinBitmap& background = skin.bitmaps[kBmpBackground];
  // The background's size is compared as well as the DPI, since another skin can bring a
  // background of another size at the same DPI.
  if (paint.dpi == skin.dpi && paint.bufferPixels.width == background.width &&
      paint.bufferPixels.height == background.height)
    return true;
  freePaintBuffers(&paint);
  paint.pictures = CreateCompatibleDC(nullptr);
  bool made = paint.pictures && createBufferDc(background.width, background.height, &paint.buffer,
                                               &paint.bufferBitmap, &paint.bufferPrevious, &paint.bufferPixels);
  // The second buffer is needed only for scaling; at the base DPI the back buffer is copied
  // straight to the target.
  if (made && skin.dpi != kSkinBaseDpi)
    made = createBufferDc(skinScaleLength(background.width, skin.dpi), skinScaleLength(background.height, skin.dpi),
                          &paint.scaled, &paint.scaledBitmap, &paint.scaledPrevious, &paint.scaledPixels);
  // Any of the steps above may have failed, so everything made so far is released together and the
  // caller paints nothing this time.
  if (!made) {
    freePaintBuffers(&paint);
    return false;
  }
  // Stored last, so the buffers count as matching this DPI only when all of them exist.
  paint.dpi = skin.dpi;
  return true;
}

// Invalidates a picture's area at a position, when the position is enabled.
void invalidatePicture(const SkinView* handle, const SkinPoint& at, const SkinBitmap& picture) {
  // The area's right and bottom are exclusive: a picture 30 wide at x 10 covers columns 10 to 39,
  // and the area ends at 40.
  if (at.enabled) ryng_InvalidateSkinArea(handle, {at.x, at.y, at.x + picture.width, at.y + picture.height});
}

}  // namespace

BITMAPINFO skinPixelBitmapInfo(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // The negative height makes row 0 the top row; with a positive one, code that reads the pixels
  // directly would see the picture upside down.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

void ryng_FreePaintBuffers(SkinView* handle) {
  if (handle) freePaintBuffers(&handle->skin.paint);
}

// The area is in window pixels, not skin pixels; null means the whole window. Without a background
// picture or buffers nothing is drawn.
void ryng_PaintWindow(SkinView* handle, HDC dc, const RECT* area) {
  if (!handle || !dc) return;
  RyngSkinState& skin = handle->skin;
  const SkinBitmap& background = skin.bitmaps[kBmpBackground];
  if (!background.handle || !ensurePaintBuffers(skin)) return;
  const SkinPaintBuffers& paint = skin.paint;
  HDC buffer = static_cast<HDC>(paint.buffer);
  LayerPainter painter(buffer, static_cast<HDC>(paint.pictures));

  // The back buffer has exactly the background's size, so this also wipes out everything left from
  // the previous paint.
  painter.draw(background, 0, 0);
  // Where a number and a knob overlap, the knob is on top from version 9 on and the number before
  // that.
  if (skin.version > 8) {
    paintNumbers(skin, painter);
    paintFaders(skin, painter);
  } else {
    paintFaders(skin, painter);
    paintNumbers(skin, painter);
  }
  paintSpectrum(handle, painter);
  paintSectionsOff(skin, painter);
  paintStates(skin, painter);
  paintDisplayMode(skin, painter);
  paintHover(skin, painter);

  // Only the area asked for goes to the target, scaled to the window's DPI on its way.
  RECT target = {0, 0, skinScaleLength(background.width, paint.dpi), skinScaleLength(background.height, paint.dpi)};
  // Clipping to the scaled background also keeps the copies below inside the buffers when the area
  // reaches beyond the picture.
  if (area && !IntersectRect(&target, &target, area)) return;
  const int width = target.right - target.left, height = target.bottom - target.top;
  if (paint.dpi == kSkinBaseDpi) {
    BitBlt(dc, target.left, target.top, width, height, buffer, target.left, target.top, SRCCOPY);
    return;
  }
  // GDI may still hold drawing calls in its batch; without the flush the latest layers could be
  // missing from the pixels that are scaled.
  GdiFlush();  // the back buffer's pixels are read directly
  // Only the target rectangle is scaled, which keeps a small refresh cheap. The rest of the scaled
  // buffer may be out of date, so the copy must use the same rectangle.
  skinScalePixels(paint.bufferPixels, paint.scaledPixels, {target.left, target.top, target.right, target.bottom},
                  paint.dpi);
  BitBlt(dc, target.left, target.top, width, height, static_cast<HDC>(paint.scaled), target.left, target.top, SRCCOPY);
}

// Takes skin pixels and converts them to window pixels. FALSE skips erasing the background, which
// would only flicker because the paint covers the area itself.
void ryng_InvalidateSkinArea(const SkinView* handle, const SkinArea& area) {
  if (!handle || !handle->window) return;
  const SkinArea shown = skinAreaToWindow(area, handle->skin.dpi);
  RECT rect = {shown.left, shown.top, shown.right, shown.bottom};
  InvalidateRect(static_cast<HWND>(handle->window), &rect, FALSE);
}

int ryng_GetSpectrum(const SkinView* handle, float* levels, int* noAudio) {
  if (!handle) return 0;
  spectrumUnpackBands(handle->skin.spectrumFirst, handle->skin.spectrumSecond, levels, noAudio);
  return 0;
}

// A tuned track takes precedence over missing audio. The callback is optional; without it the
// tuned state does not occur.
int ryng_GetDisplayState(const SkinView* handle, int noAudio) {
  if (!handle) return kDisplayBars;
  if (handle->tunedTrackPlaying && handle->tunedTrackPlaying(handle)) return kDisplayTuned;
  return noAudio ? kDisplayNoAudio : kDisplayBars;
}

int ryng_RefreshSpectrum(const SkinView* handle) {
  if (!handle || !handle->window) return 0;
  const RyngSkinState& skin = handle->skin;
  const SkinRect& area = skin.definition.spectrumArea;
  // SkinRect bounds are inclusive, hence the + 1: x1 = 10 and x2 = 59 become the area 10 to 60,
  // which is 50 columns.
  if (area.enabled) ryng_InvalidateSkinArea(handle, {area.x1, area.y1, area.x2 + 1, area.y2 + 1});
  // The two pictures have positions of their own that may lie outside the spectrum area, so they
  // are invalidated too; otherwise one could stay on screen after the state changes.
  invalidatePicture(handle, skin.definition.noAudio, skin.bitmaps[kBmpNoAudio]);
  invalidatePicture(handle, skin.definition.rynTuned, skin.bitmaps[kBmpRynTuned]);
  return 0;
}

// Compares the current levels and state with those of the last paint and asks for a repaint only
// on a difference. It stores nothing itself: paintSpectrum does that, so calls made before the
// paint happens may invalidate again.
int ryng_UpdateSpectrum(SkinView* handle) {
  if (!handle) return 0;
  float levels[kSkinSpectrumBarCount];
  int noAudio = 0;
  ryng_GetSpectrum(handle, levels, &noAudio);
  int state = ryng_GetDisplayState(handle, noAudio);
  bool levelsChanged = false;
  for (int band = 0; band < kSkinSpectrumBarCount; ++band)
    levelsChanged = levelsChanged || levels[band] != handle->skin.lastDrawnLevels[band];
  // The state is tested separately because it can change while the levels stay equal, for instance
  // when a tuned track starts.
  if (!levelsChanged && state == handle->skin.lastDrawnDisplayState) return 0;
  return ryng_RefreshSpectrum(handle);
}
