"""The mini default skin (version 10): one strip with the five effect buttons, power, menu,
listening environment, processing mode and a small spectrum; no faders."""

from skin_art import (ACCENT, LABEL, LABEL_DIM, DISPLAY, DISPLAY_EDGE, DISABLED_POINT, Rect, SkinArt, chip,
                      definition_lines, effect_chip, effect_led_area, led, outline, panel, rounded, segmented,
                      spectrum_bar, svg, text, text_button)
from default_foobar2000 import icon_button

WIDTH, HEIGHT, RADIUS = 484, 122, 12
VERSION = 10
EFFECTS = ["FIDELITY", "AMBIENCE", "SURROUND", "BOOST", "RIZEZIRAD"]
EFFECT_FILES = ["fidelity", "ambience", "surround", "boost", "rizezirad"]

# ---- The layout table.
CHIPS = [Rect(8 + 94 * i, 32, 92, 24) for i in range(5)]
POWER = Rect(8, 64, 92, 22)
MENU = Rect(8, 90, 92, 22)
ENVIRONMENT = Rect(108, 64, 150, 22)
MODES = Rect(108, 90, 150, 22)
DISPLAY_BOX = Rect(266, 62, 210, 52)
BAR_W, BAR_SEGMENTS, BAR_SEGMENT_H, BAR_GAP = 14, 20, 1, 1
BAR_H = BAR_SEGMENTS * (BAR_SEGMENT_H + BAR_GAP) - BAR_GAP
BARS = [(274 + 20 * k, 68) for k in range(10)]
DISPLAY_MESSAGE = Rect(270, 66, 202, 44)

MINI_MODE = Rect(10, 4, 22, 18)
TITLE_BAR = Rect(36, 0, WIDTH - 152, 26)
LOGO = Rect(WIDTH - 108, 2, 42, 22)
MINIMISE = Rect(WIDTH - 58, 4, 22, 18)
CLOSE = Rect(WIDTH - 32, 4, 22, 18)


def power_button(lit, hover):
    led_rect = Rect(POWER.x + 8, round(POWER.cy) - 5, 20, 10)
    return (chip(POWER) + led(led_rect, lit, hover) +
            text(POWER.x + 36, round(POWER.cy) + 3.5, "POWER", 8.5, LABEL if lit else LABEL_DIM, spacing=0.5))


def display(message, levels):
    box = DISPLAY_BOX
    parts = [rounded(box, 5, DISPLAY, DISPLAY_EDGE)]
    for k, (x, y) in enumerate(BARS):
        parts.append(spectrum_bar(x, y, BAR_W, BAR_SEGMENTS, BAR_SEGMENT_H, BAR_GAP, levels[k] if levels else 0))
    if message:
        m = DISPLAY_MESSAGE
        parts.append(f'<rect x="{m.x}" y="{m.y}" width="{m.w}" height="{m.h}" fill="{DISPLAY}" opacity="0.72"/>')
        parts.append(text(m.cx, m.cy + 4, message, 10, "#9aa0a9", anchor="middle", spacing=2))
    return "".join(parts)


def render(effects_lit=(True,) * 5, effect_hover=False, power_lit=True, power_hover=False, environment_lit=(1,),
           environment_hover=(), modes_lit=(), modes_hover=(), message=None, levels=None, buttons_hover=False):
    logo_color = ACCENT if buttons_hover else "#d7dbe1"
    body = [panel(WIDTH, HEIGHT, RADIUS),
            f'<rect x="10" y="27" width="{WIDTH - 20}" height="1" fill="#000" opacity="0.45"/>',
            f'<rect x="10" y="28" width="{WIDTH - 20}" height="1" fill="#fff" opacity="0.05"/>',
            icon_button(MINI_MODE, "mini", buttons_hover),
            text(42, 18, "RYN", 10.5, ACCENT, spacing=2), text(78, 18, "MINI", 8, "#8d939c", weight="normal",
                                                              spacing=1.6),
            text(LOGO.right - 4, LOGO.bottom - 5, "ryn", 15, logo_color, anchor="end", spacing=0.4),
            f'<circle cx="{LOGO.right - 2}" cy="{LOGO.bottom - 15}" r="1.8" fill="{ACCENT}"/>',
            icon_button(MINIMISE, "minimise", buttons_hover), icon_button(CLOSE, "close", False)]
    for i, r in enumerate(CHIPS):
        body.append(effect_chip(r, EFFECTS[i], effects_lit[i], effect_hover, label_size=7.5))
    body.append(power_button(power_lit, power_hover))
    body.append(text_button(MENU, "MENU", buttons_hover, size=8.5))
    seg, _ = segmented(ENVIRONMENT, ["HEADPHONES", "SPEAKERS"], set(environment_lit), set(environment_hover), 7)
    body.append(seg)
    seg, _ = segmented(MODES, ["MUSIC 1", "MUSIC 2", "SPEECH"], set(modes_lit), set(modes_hover), 7)
    body.append(seg)
    body.append(display(message, levels))
    return svg(WIDTH, HEIGHT, "".join(body))


def build():
    art = SkinArt(WIDTH, HEIGHT, VERSION)
    art.states = {
        "base": render(),
        "off": render(effects_lit=(False,) * 5, power_lit=False, environment_lit=(0,), message="NO AUDIO"),
        "mode1": render(modes_lit=(0,)),
        "mode2": render(modes_lit=(1,)),
        "mode3": render(modes_lit=(2,)),
        "hover_on": render(effect_hover=True, power_hover=True, environment_lit=(0, 1), environment_hover=(0, 1),
                           modes_lit=(0, 1, 2), modes_hover=(0, 1, 2), buttons_hover=True),
        "hover_off": render(effects_lit=(False,) * 5, effect_hover=True, power_lit=False, power_hover=True,
                            environment_lit=(), environment_hover=(0, 1), modes_hover=(0, 1, 2)),
        "bars_a": render(levels=list(range(1, 11))),
        "bars_b": render(levels=list(range(11, 21))),
    }
    pic = art.picture
    for level in range(1, 21):
        x, y = BARS[(level - 1) % 10]
        pic(f"spectrum_1_{level}", "bars_a" if level <= 10 else "bars_b", Rect(x, y, BAR_W, BAR_H))
    _, env = segmented(ENVIRONMENT, ["", ""], set())
    _, modes = segmented(MODES, ["", "", ""], set())
    led_area = effect_led_area(CHIPS[0])
    pic("hover_section_on", "hover_on", led_area)
    pic("hover_section_off", "hover_off", led_area)
    pic("hover_power_off", "hover_off", POWER)
    for name, r in [("headphones", env[0]), ("speakers", env[1]), ("music1", modes[0]), ("music2", modes[1]),
                    ("speech", modes[2])]:
        pic(f"hover_{name}_off", "hover_off", r)
    v = {
        "borderWidth": 3,
        "faders": [(-1, -1, -1)] * 5,
        "numbers": [DISABLED_POINT] * 5,
        "sectionOff": [pic(f"section_off_{name}", "off", CHIPS[i]) for i, name in enumerate(EFFECT_FILES)],
        "allOff": pic("all_off", "off", POWER),
        "headphoneOn": pic("headphone_on", "off", ENVIRONMENT),
        "music1On": pic("music1_on", "mode1", MODES),
        "music2On": pic("music2_on", "mode2", MODES),
        "speechOn": pic("speech_on", "mode3", MODES),
        "noAudio": pic("no_audio", "off", DISPLAY_MESSAGE),
        "effectButtons": CHIPS, "power": POWER, "presets": None, "menu": MENU, "skins": None, "help": None,
        "headphones": env[0], "speakers": env[1], "music1": modes[0], "music2": modes[1], "speech": modes[2],
        "logo": LOGO, "miniMode": MINI_MODE, "titleBar": TITLE_BAR, "minimise": MINIMISE, "close": CLOSE,
        "spectrumArea": Rect(DISPLAY_BOX.x + 1, DISPLAY_BOX.y + 1, DISPLAY_BOX.w - 2, DISPLAY_BOX.h - 2),
        "spectrumBars": BARS,
        "hoverEffectButtons": [(effect_led_area(c).x, led_area.y) for c in CHIPS],
        "hoverPower": pic("hover_power_on", "hover_on", POWER),
        "hoverPresets": DISABLED_POINT,
        "hoverMenu": pic("hover_menu", "hover_on", MENU),
        "hoverSkins": DISABLED_POINT,
        "hoverHeadphones": pic("hover_headphones_on", "hover_on", env[0]),
        "hoverSpeakers": pic("hover_speakers_on", "hover_on", env[1]),
        "hoverMusic1": pic("hover_music1_on", "hover_on", modes[0]),
        "hoverMusic2": pic("hover_music2_on", "hover_on", modes[1]),
        "hoverSpeech": pic("hover_speech_on", "hover_on", modes[2]),
        "hoverLogo": pic("hover_logo", "hover_on", LOGO),
        "hoverMiniMode": pic("hover_small_mode", "hover_on", MINI_MODE),
        "hoverMinimise": pic("hover_minimize", "hover_on", MINIMISE),
        "outline": outline(WIDTH, HEIGHT, RADIUS),
    }
    pic("hover_titlebar", "hover_on", TITLE_BAR)
    art.definition = definition_lines(VERSION, "Ryn default mini skin for foobar2000", v)
    art.preview = ([(f"spectrum_1_{level}", *BARS[k]) for k, level in enumerate([12, 16, 18, 14, 11, 9, 8, 9, 6, 3])] +
                   [("music1_on", *v["music1On"]), ("section_off_ambience", *v["sectionOff"][1]),
                    ("hover_menu", *v["hoverMenu"])])
    return art
