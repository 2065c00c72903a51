"""Shared drawing parts and the definition writer of the product's own skins.

A skin source module builds a SkinArt: the background size, SVG renders of the whole panel in a
few states (the base state becomes the background; every overlay and hover picture is cut from a
state render, so it matches the background pixel for pixel), the list of pictures to cut, and the
values of "skin_definition.txt". tools/skin_builder renders and cuts them at build time.
"""

FONT = "DejaVu Sans"

# The palette: graphite panel, one teal accent.
PANEL_TOP = "#30343b"
PANEL_BOTTOM = "#1a1c20"
PANEL_EDGE = "#4a5059"
CHIP_TOP = "#2f333a"
CHIP_BOTTOM = "#25282e"
CHIP_EDGE = "#3d424a"
WELL = "#111316"
GROOVE = "#2a2f36"
LABEL = "#cdd2da"
LABEL_DIM = "#5b616a"
ACCENT = "#2ad4c0"
ACCENT_DEEP = "#13887c"
ACCENT_GLOW = "#2ad4c0"
LED_OFF = "#3a3f46"
DISPLAY = "#0c0e11"
DISPLAY_EDGE = "#343a42"
SEGMENT_OFF = "#18262a"


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Rect:
    """A pixel rectangle: left x, top y, width w, height h."""

    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    @property
    def right(self):  # inclusive, as the definition file has it
        return self.x + self.w - 1

    @property
    def bottom(self):
        return self.y + self.h - 1

    @property
    def cx(self):
        return self.x + self.w / 2

    @property
    def cy(self):
        return self.y + self.h / 2


def defs():
    """Gradients and filters every state render uses."""
    return f"""<defs>
  <linearGradient id="panel" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="{PANEL_TOP}"/><stop offset="1" stop-color="{PANEL_BOTTOM}"/></linearGradient>
  <linearGradient id="chip" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="{CHIP_TOP}"/><stop offset="1" stop-color="{CHIP_BOTTOM}"/></linearGradient>
  <linearGradient id="chipHover" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#3a3f47"/><stop offset="1" stop-color="#2d3138"/></linearGradient>
  <linearGradient id="knob" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#e4e7ec"/><stop offset="0.5" stop-color="#b9bfc8"/>
    <stop offset="1" stop-color="#8d949e"/></linearGradient>
  <linearGradient id="ledOn" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#8ff7ea"/><stop offset="1" stop-color="{ACCENT_DEEP}"/></linearGradient>
  <linearGradient id="ledOff" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#474c54"/><stop offset="1" stop-color="#2a2e34"/></linearGradient>
  <filter id="glow" x="-50%" y="-80%" width="200%" height="260%">
    <feGaussianBlur stdDeviation="2.2"/></filter>
</defs>"""


def text(x, y, content, size, color=LABEL, weight="bold", anchor="start", spacing=0.6):
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" font-weight="{weight}" '
            f'letter-spacing="{spacing}" fill="{color}" text-anchor="{anchor}">{esc(content)}</text>')


def rounded(r, radius, fill, stroke=None, stroke_width=1):
    line = f' stroke="{stroke}" stroke-width="{stroke_width}"' if stroke else ""
    return (f'<rect x="{r.x + 0.5}" y="{r.y + 0.5}" width="{r.w - 1}" height="{r.h - 1}" rx="{radius}" '
            f'fill="{fill}"{line}/>')


def panel(width, height, radius):
    """The background plate: a rounded graphite panel with a fine bevel on black."""
    return (f'<rect width="{width}" height="{height}" fill="#000"/>'
            f'<rect x="0.5" y="0.5" width="{width - 1}" height="{height - 1}" rx="{radius}" fill="url(#panel)" '
            f'stroke="{PANEL_EDGE}"/>'
            f'<rect x="1.5" y="1.5" width="{width - 3}" height="{height - 3}" rx="{radius - 1}" fill="none" '
            f'stroke="#ffffff" stroke-opacity="0.05"/>')


def outline(width, height, radius, steps=6):
    """Window outline polygon for the rounded panel, corner arcs in `steps` segments."""
    import math
    points = []
    corners = [(width - radius, radius, -90), (width - radius, height - radius, 0),
               (radius, height - radius, 90), (radius, radius, 180)]
    for cx, cy, start in corners:
        for i in range(steps + 1):
            a = math.radians(start + 90 * i / steps)
            points.append((round(cx + radius * math.cos(a)), round(cy + radius * math.sin(a))))
    unique = []
    for p in points:
        if not unique or unique[-1] != p:
            unique.append(p)
    return unique


def led(r, lit, hover=False):
    """An LED pill; lit in the accent colour with a soft glow."""
    parts = []
    if hover:
        parts.append(rounded(Rect(r.x - 3, r.y - 3, r.w + 6, r.h + 6), (r.h + 6) / 2, "none", ACCENT, 1.2))
    if lit:
        parts.append(f'<rect x="{r.x}" y="{r.y}" width="{r.w}" height="{r.h}" rx="{r.h / 2}" fill="{ACCENT_GLOW}" '
                     f'opacity="0.55" filter="url(#glow)"/>')
        parts.append(rounded(r, r.h / 2, "url(#ledOn)", "#0b5f57"))
    else:
        parts.append(rounded(r, r.h / 2, "url(#ledOff)", "#1c1f23"))
    return "".join(parts)


def chip(r, hover=False):
    return rounded(r, 5, "url(#chipHover)" if hover else "url(#chip)", CHIP_EDGE)


def effect_chip(r, label, lit, hover=False, label_size=10):
    """An effect's on/off button: LED at the left, the effect's name beside it."""
    led_rect = Rect(r.x + 8, round(r.cy) - 5, 20, 10)
    color = LABEL if lit else LABEL_DIM
    return (chip(r) + led(led_rect, lit, hover) +
            text(r.x + 36, round(r.cy) + 4, label, label_size, color, spacing=0.5))


def effect_led_area(r):
    """The part of an effect chip that the hover picture covers (the same on every chip)."""
    return Rect(r.x + 3, round(r.cy) - 10, 30, 20)


def text_button(r, label, hover=False, size=9.5):
    color = ACCENT if hover else LABEL
    return chip(r, hover) + text(r.cx, round(r.cy) + 3.5, label, size, color, anchor="middle")


def segmented(r, labels, lit, hover=(), size=8.5):
    """A row of joined segments (listening environment, processing mode); returns the SVG and
    the segment rectangles. lit and hover are sets of segment indexes."""
    n = len(labels)
    base = r.w // n
    rects = []
    x = r.x
    for i in range(n):
        w = base + (1 if i < r.w - base * n else 0)
        rects.append(Rect(x, r.y, w, r.h))
        x += w
    parts = [rounded(r, 5, "url(#chip)", CHIP_EDGE)]
    for i, (seg, label) in enumerate(zip(rects, labels)):
        inner = Rect(seg.x + 2, seg.y + 2, seg.w - 4, seg.h - 4)
        if i in lit:
            parts.append(f'<rect x="{inner.x}" y="{inner.y}" width="{inner.w}" height="{inner.h}" rx="3.5" '
                         f'fill="{ACCENT}" opacity="0.18"/>')
            parts.append(f'<rect x="{inner.x + 6}" y="{inner.bottom - 1}" width="{inner.w - 12}" height="2" rx="1" '
                         f'fill="{ACCENT}"/>')
        if i in hover:
            parts.append(rounded(inner, 3.5, "none", ACCENT, 1))
        color = ACCENT if i in lit else (LABEL if i in hover else "#9aa0a9")
        parts.append(text(seg.cx, round(seg.cy) + 2.5, label, size, color, anchor="middle", spacing=0.4))
        if 0 < i:
            parts.append(f'<rect x="{seg.x}" y="{seg.y + 5}" width="1" height="{seg.h - 10}" fill="{CHIP_EDGE}"/>')
    return "".join(parts), rects


def fader_well(track_min, track_max, y, knob_width):
    """The recessed channel a knob slides in: flat inside so the knob picture matches anywhere,
    with scale dots outside it at the eleven values 0 to 10."""
    well = Rect(track_min - 6, y - 16, track_max - track_min + 13, 33)
    parts = [rounded(well, 10, WELL, "#07080a"),
             f'<rect x="{track_min}" y="{y - 2}" width="{track_max - track_min + 1}" height="4" rx="2" fill="{GROOVE}"/>']
    left, right = track_min + knob_width // 2, track_max - knob_width // 2
    for i in range(11):
        x = left + (right - left) * i / 10
        parts.append(f'<circle cx="{x}" cy="{y + 20.5}" r="{1.3 if i % 5 == 0 else 0.9}" fill="#69707a"/>')
    return "".join(parts)


def knob(x, y, w, h, hover=False):
    """A fader cap centred on (x, y) in a w x h box."""
    r = Rect(x - w // 2, y - h // 2, w, h)
    inner = Rect(r.x + 1, r.y + 1, r.w - 2, r.h - 2)
    parts = [rounded(inner, 4, "url(#knob)", ACCENT if hover else "#5f6670", 1.4 if hover else 1),
             f'<rect x="{r.x + 4}" y="{y - 1}" width="{w - 8}" height="2" fill="{ACCENT if hover else "#2b3036"}"/>']
    for dy in (-6, 6):
        parts.append(f'<rect x="{r.x + 6}" y="{y + dy - 0.5}" width="{w - 12}" height="1" fill="#7b828c"/>')
    return "".join(parts)


def number_box(r, digits=None):
    """The value display beside a fader; digits None draws the empty box of the background."""
    parts = [rounded(r, 4, DISPLAY, DISPLAY_EDGE)]
    if digits is not None:
        parts.append(text(r.cx, r.y + r.h / 2 + 5, digits, 13, ACCENT, anchor="middle", spacing=0))
    return "".join(parts)


def spectrum_bar(x, y, width, segments, segment_height, gap, level):
    """A bar of `segments` LED segments, the lowest `level` lit; drawn top-down from (x, y)."""
    parts = []
    for i in range(segments):
        from_bottom = segments - i
        sy = y + i * (segment_height + gap)
        if from_bottom <= level:
            shade = from_bottom / segments
            color = "#7ff5e6" if shade > 0.85 else (ACCENT if shade > 0.45 else "#1fae9f")
        else:
            color = SEGMENT_OFF
        parts.append(f'<rect x="{x}" y="{sy}" width="{width}" height="{segment_height}" fill="{color}"/>')
    return "".join(parts)


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}" shape-rendering="geometricPrecision">{defs()}{body}</svg>\n')


class SkinArt:
    """Everything the builder needs for one skin."""

    def __init__(self, width, height, version):
        self.width, self.height, self.version = width, height, version
        self.states = {}    # state name -> SVG text; "base" becomes the background
        self.pictures = []  # (bitmap name, state name, Rect)
        self.definition = []
        self.preview = []   # (bitmap name, x, y) laid over the background for a live-looking preview

    def picture(self, name, state, rect):
        """Registers a picture cut from a state render; returns its drawing position."""
        self.pictures.append((name, state, rect))
        return (rect.x, rect.y)


DISABLED_POINT = (-1, -1)
DISABLED_RECT = None


def definition_lines(version, title, v):
    """The lines of "skin_definition.txt" for a version 7..12 skin, in file order. v maps the
    definition's field names to points (x, y), rectangles (Rect or None for disabled), faders
    (x_min, x_max, y) and lists of those. Every value line names its value after the number."""
    lines = [title, "Ryn skin definition: one value per line, text after a value is a comment",
             f"Version {version}"]

    def value(n, what):
        lines.append(f"{n}  {what}")

    def point(p, what):
        value(p[0], f"{what} x")
        value(p[1], f"{what} y")

    def rect(r, what):
        if r is None:
            for side in ("left", "top", "right", "bottom"):
                value(-1, f"{what} {side} (none)")
        else:
            value(r.x, f"{what} left")
            value(r.y, f"{what} top")
            value(r.right, f"{what} right")
            value(r.bottom, f"{what} bottom")

    effects = ["Fidelity", "Ambience", "3D Surround", "Dynamic Boost", "RizezIrad"]
    value(v["borderWidth"], "border width")
    for name, f in zip(effects, v["faders"]):
        value(f[0], f"{name} fader x min")
        value(f[1], f"{name} fader x max")
        value(f[2], f"{name} fader y")
    for name, p in zip(effects, v["numbers"]):
        point(p, f"{name} number")
    for name, p in zip(effects, v["sectionOff"]):
        point(p, f"{name} section off picture")
    point(v["allOff"], "power off picture")
    point(v["headphoneOn"], "headphone on picture")
    point(v["music1On"], "music 1 on picture")
    point(v["music2On"], "music 2 on picture")
    point(v["speechOn"], "speech on picture")
    if version >= 8:
        point(v["noAudio"], "no audio picture")
    if version >= 11:
        point(v["rynTuned"], "tuned picture")
    if version >= 12:
        point(v["displaySpectrumOn"], "display spectrum on picture")
        point(v["displayExploreOn"], "display explore on picture")
    for name, r in zip(effects, v["effectButtons"]):
        rect(r, f"{name} button")
    rect(v["power"], "power button")
    rect(v["presets"], "presets button")
    rect(v["menu"], "menu button")
    if version >= 9:
        rect(v["skins"], "skins button")
    rect(v["help"], "help button")
    rect(v["headphones"], "headphones button")
    if version >= 10:
        rect(v["speakers"], "speakers button")
    rect(v["music1"], "music 1 button")
    rect(v["music2"], "music 2 button")
    rect(v["speech"], "speech button")
    rect(v["logo"], "logo")
    rect(v["miniMode"], "mini mode button")
    rect(v["titleBar"], "title bar")
    rect(v["minimise"], "minimise button")
    rect(v["close"], "close button")
    if version >= 11:
        rect(v["tunedIndicator"], "tuned indicator")
    if version >= 12:
        rect(v["displaySpectrum"], "display spectrum button")
        rect(v["displayExplore"], "display explore button")
    rect(v["spectrumArea"], "spectrum area")
    for i, p in enumerate(v["spectrumBars"][: 10 if version >= 9 else 5]):
        point(p, f"spectrum bar {i + 1}")
    if version >= 10:
        for name, p in zip(effects, v["hoverEffectButtons"]):
            point(p, f"{name} button hover")
        for key, what in [("hoverPower", "power"), ("hoverPresets", "presets"), ("hoverMenu", "menu"),
                          ("hoverSkins", "skins"), ("hoverHeadphones", "headphones"), ("hoverSpeakers", "speakers"),
                          ("hoverMusic1", "music 1"), ("hoverMusic2", "music 2"), ("hoverSpeech", "speech"),
                          ("hoverLogo", "logo"), ("hoverMiniMode", "mini mode")]:
            point(v[key], f"{what} hover")
        if version <= 11:
            point((0, 0), "not used")
        point(v["hoverMinimise"], "minimise hover")
    if version >= 11:
        point(v["hoverTunedIndicator"], "tuned indicator hover")
    if version >= 12:
        point((0, 0), "not used")
        point((0, 0), "not used")
        rect(v["webPanelArea"], "web panel area")
    outline_points = v["outline"]
    value(len(outline_points), "outline points")
    lines.extend(f"{x},{y}" for x, y in outline_points)
    return lines
