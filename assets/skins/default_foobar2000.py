"""The full default skin (version 12): five faders with their effect buttons on the left, the
spectrum display with its display-mode tabs, listening environment and processing mode on the
right, command buttons along the bottom."""

from skin_art import (ACCENT, LABEL, LABEL_DIM, DISPLAY, DISPLAY_EDGE, Rect, SkinArt, chip, definition_lines,
                      effect_chip, effect_led_area, fader_well, knob, led, number_box, outline, panel, rounded,
                      segmented, spectrum_bar, svg, text, text_button)

WIDTH, HEIGHT, RADIUS = 640, 318, 14
VERSION = 12
EFFECTS = ["FIDELITY", "AMBIENCE", "3D SURROUND", "DYNAMIC BOOST", "RIZEZIRAD"]
EFFECT_FILES = ["fidelity", "ambience", "surround", "boost", "rizezirad"]

# ---- The layout table: every position below is used both for drawing and for the definition.
ROW_CENTRES = [62 + 44 * i for i in range(5)]
CHIPS = [Rect(14, c - 13, 146, 26) for c in ROW_CENTRES]
TRACK_MIN, TRACK_MAX = 176, 420
KNOB_W, KNOB_H = 24, 28
KNOB_SAMPLE_X = 300  # where the knob pictures are cut from
NUMBERS = [Rect(434, c - 12, 36, 24) for c in ROW_CENTRES]

DISPLAY_BOX = Rect(484, 40, 142, 124)
BAR_W, BAR_SEGMENTS, BAR_SEGMENT_H, BAR_GAP = 10, 20, 3, 1
BAR_H = BAR_SEGMENTS * (BAR_SEGMENT_H + BAR_GAP) - BAR_GAP
BARS = [(492 + 13 * k, 62) for k in range(10)]
DISPLAY_MESSAGE = Rect(488, 60, 134, 84)  # no-audio and tuned pictures cover the bars
TABS = [Rect(484, 172, 70, 20), Rect(556, 172, 70, 20)]
ENVIRONMENT = Rect(484, 214, 142, 24)
MODES = Rect(484, 256, 142, 24)

POWER = Rect(14, 282, 100, 24)
PRESETS = Rect(124, 282, 86, 24)
MENU = Rect(218, 282, 80, 24)
SKINS = Rect(306, 282, 80, 24)
HELP = Rect(394, 282, 76, 24)
LOGO = Rect(540, 284, 86, 26)

MINI_MODE = Rect(12, 6, 22, 18)
TITLE_BAR = Rect(38, 0, WIDTH - 108, 30)
MINIMISE = Rect(WIDTH - 64, 6, 22, 18)
CLOSE = Rect(WIDTH - 36, 6, 22, 18)


def power_led(r):
    return Rect(r.x + 8, round(r.cy) - 5, 20, 10)


def power_button(lit, hover):
    return (chip(POWER) + led(power_led(POWER), lit, hover) +
            text(POWER.x + 36, round(POWER.cy) + 4, "POWER", 10, LABEL if lit else LABEL_DIM))


def icon_button(r, kind, hover):
    color = ACCENT if hover else "#aab0b9"
    parts = [rounded(r, 4, "#3a3f47" if hover else "#272a30", "#454b54" if hover else "#34383f")]
    cx, cy = r.cx, r.cy
    if kind == "minimise":
        parts.append(f'<rect x="{cx - 5}" y="{cy + 2}" width="10" height="2" rx="1" fill="{color}"/>')
    elif kind == "close":
        parts.append(f'<path d="M{cx - 4},{cy - 4} L{cx + 4},{cy + 4} M{cx + 4},{cy - 4} L{cx - 4},{cy + 4}" '
                     f'stroke="{color}" stroke-width="1.8" stroke-linecap="round"/>')
    else:  # mini mode: a large and a small frame
        parts.append(f'<rect x="{cx - 6.5}" y="{cy - 4.5}" width="13" height="9" rx="1.5" fill="none" '
                     f'stroke="{color}" stroke-width="1.3"/>')
        parts.append(f'<rect x="{cx - 0.5}" y="{cy - 0.5}" width="5" height="3" fill="{color}"/>')
    return "".join(parts)


def title_bar(hover):
    parts = []
    if hover:
        parts.append(f'<rect x="{TITLE_BAR.x}" y="4" width="{TITLE_BAR.w}" height="22" rx="4" fill="#ffffff" '
                     f'opacity="0.04"/>')
    parts.append(text(44, 20, "RYN", 12, ACCENT, spacing=2))
    parts.append(text(84, 20, "AUDIO ENHANCER", 9, "#8d939c", weight="normal", spacing=1.6))
    return "".join(parts)


def logo(hover):
    color = ACCENT if hover else "#d7dbe1"
    return (text(LOGO.right - 2, LOGO.bottom - 5, "ryn", 24, color, anchor="end", spacing=0.5) +
            f'<circle cx="{LOGO.right - 1}" cy="{LOGO.bottom - 20}" r="2.6" fill="{ACCENT}"/>')


def display(message=None, hover=False, levels=None):
    """The spectrum display: bars (levels per bar, 0 = dark), or a message over dimmed bars."""
    box = DISPLAY_BOX
    parts = [rounded(box, 6, DISPLAY, DISPLAY_EDGE),
             text(box.x + 8, box.y + 15, "SPECTRUM", 7, "#5d646d", spacing=1.5),
             text(box.x + 8, box.bottom - 8, "60", 7, "#4c535b", weight="normal", spacing=0),
             text(box.right - 7, box.bottom - 8, "16k", 7, "#4c535b", weight="normal", spacing=0, anchor="end")]
    for k, (x, y) in enumerate(BARS):
        level = levels[k] if levels else 0
        parts.append(spectrum_bar(x, y, BAR_W, BAR_SEGMENTS, BAR_SEGMENT_H, BAR_GAP, level))
    if message:
        m = DISPLAY_MESSAGE
        parts.append(f'<rect x="{m.x}" y="{m.y}" width="{m.w}" height="{m.h}" fill="{DISPLAY}" opacity="0.72"/>')
        color = ACCENT if message == "RYN TUNED" else "#9aa0a9"
        parts.append(text(m.cx, m.cy + 4, message, 11, color, anchor="middle", spacing=2))
        if message == "RYN TUNED":
            parts.append(text(m.cx, m.cy + 18, "TRACK INFO  \u203a" if hover else "TRACK INFO", 7,
                              LABEL if hover else "#6c737c", anchor="middle", spacing=1.2))
            if hover:
                parts.append(rounded(Rect(m.x + 10, m.y + 22, m.w - 20, m.h - 44), 4, "none", ACCENT, 1))
    return "".join(parts)


def render(effects_lit=(True,) * 5, effect_hover=False, power_lit=True, power_hover=False, environment_lit=(1,),
           environment_hover=(), modes_lit=(), modes_hover=(), tabs_lit=(), tabs_hover=(), message=None,
           message_hover=False, levels=None, digits=None, knobs=None, buttons_hover=False):
    body = [panel(WIDTH, HEIGHT, RADIUS),
            f'<rect x="12" y="31" width="{WIDTH - 24}" height="1" fill="#000" opacity="0.45"/>',
            f'<rect x="12" y="32" width="{WIDTH - 24}" height="1" fill="#fff" opacity="0.05"/>',
            icon_button(MINI_MODE, "mini", buttons_hover), title_bar(buttons_hover),
            icon_button(MINIMISE, "minimise", buttons_hover), icon_button(CLOSE, "close", False)]
    for i, c in enumerate(ROW_CENTRES):
        body.append(effect_chip(CHIPS[i], EFFECTS[i], effects_lit[i], effect_hover))
        body.append(fader_well(TRACK_MIN, TRACK_MAX, c, KNOB_W))
        body.append(number_box(NUMBERS[i], None if digits is None else digits[i]))
        if knobs and knobs[i]:
            body.append(knob(knobs[i][0], c, KNOB_W, KNOB_H, knobs[i][1]))
    body.append(display(message, message_hover, levels))
    for i, (tab, label) in enumerate(zip(TABS, ["SPECTRUM", "EXPLORE"])):
        seg, _ = segmented(tab, [label], {0} if i in tabs_lit else set(), {0} if i in tabs_hover else set(), 7.5)
        body.append(seg)
    body.append(text(ENVIRONMENT.x + 2, ENVIRONMENT.y - 6, "LISTENING", 6.5, "#6a717a", spacing=1.4))
    seg, _ = segmented(ENVIRONMENT, ["HEADPHONES", "SPEAKERS"], set(environment_lit), set(environment_hover), 7)
    body.append(seg)
    body.append(text(MODES.x + 2, MODES.y - 6, "MODE", 6.5, "#6a717a", spacing=1.4))
    seg, _ = segmented(MODES, ["MUSIC 1", "MUSIC 2", "SPEECH"], set(modes_lit), set(modes_hover), 7.5)
    body.append(seg)
    body.append(power_button(power_lit, power_hover))
    for r, label in [(PRESETS, "PRESETS"), (MENU, "MENU"), (SKINS, "SKINS"), (HELP, "HELP")]:
        body.append(text_button(r, label, buttons_hover))
    body.append(logo(buttons_hover))
    return svg(WIDTH, HEIGHT, "".join(body))


def segments(r, count):
    _, rects = segmented(r, [""] * count, set())
    return rects


def preview(v):
    """A live look: knobs and values of a typical setting, a spectrum, Music 1, a hovered button."""
    values = [0.7, 0.45, 0.3, 0.85, 0.6]
    left, right = TRACK_MIN + KNOB_W // 2, TRACK_MAX - KNOB_W // 2
    pictures = []
    for i, value in enumerate(values):
        pictures.append((f"number_{min(10, int(value * 10 + 1e-9))}", *v["numbers"][i]))
        x = int(value * (right - left) + left + 0.5)
        pictures.append(("slider", x - KNOB_W // 2, ROW_CENTRES[i] - KNOB_H // 2))
    for k, level in enumerate([14, 17, 19, 15, 12, 11, 9, 10, 7, 4]):
        pictures.append((f"spectrum_1_{level}", *BARS[k]))
    pictures += [("music1_on", *v["music1On"]), ("display_spectrum_on", *v["displaySpectrumOn"]),
                 ("hover_presets", *v["hoverPresets"])]
    return pictures


def build():
    art = SkinArt(WIDTH, HEIGHT, VERSION)
    all_on = dict(environment_lit=(0, 1), modes_lit=(0, 1, 2), tabs_lit=(0, 1))
    art.states = {
        "base": render(),
        "off": render(effects_lit=(False,) * 5, power_lit=False, environment_lit=(0,), message="NO AUDIO"),
        "mode1": render(modes_lit=(0,), tabs_lit=(0,), message="RYN TUNED"),
        "mode2": render(modes_lit=(1,), tabs_lit=(1,)),
        "mode3": render(modes_lit=(2,)),
        "hover_on": render(effect_hover=True, power_hover=True, environment_hover=(0, 1), modes_hover=(0, 1, 2),
                           tabs_hover=(0, 1), message="RYN TUNED", message_hover=True, buttons_hover=True, **all_on),
        "hover_off": render(effects_lit=(False,) * 5, effect_hover=True, power_lit=False, power_hover=True,
                            environment_lit=(), environment_hover=(0, 1), modes_hover=(0, 1, 2), tabs_hover=(0, 1)),
        "digits_a": render(digits=[str(d) for d in range(0, 5)]),
        "digits_b": render(digits=[str(d) for d in range(5, 10)]),
        "digits_c": render(digits=["10"] * 5),
        "knobs": render(knobs=[(KNOB_SAMPLE_X, False), (KNOB_SAMPLE_X, True), None, None, None]),
        "bars_a": render(levels=list(range(1, 11))),
        "bars_b": render(levels=list(range(11, 21))),
    }
    pic = art.picture
    v = {"borderWidth": 4,
         "faders": [(TRACK_MIN, TRACK_MAX, c) for c in ROW_CENTRES],
         "numbers": [(r.x, r.y) for r in NUMBERS]}
    for d in range(11):
        state = "digits_a" if d < 5 else ("digits_b" if d < 10 else "digits_c")
        pic(f"number_{d}", state, NUMBERS[d % 5])
    pic("slider", "knobs", Rect(KNOB_SAMPLE_X - KNOB_W // 2, ROW_CENTRES[0] - KNOB_H // 2, KNOB_W, KNOB_H))
    pic("hover_slider", "knobs", Rect(KNOB_SAMPLE_X - KNOB_W // 2, ROW_CENTRES[1] - KNOB_H // 2, KNOB_W, KNOB_H))
    for level in range(1, 21):
        x, y = BARS[(level - 1) % 10]
        pic(f"spectrum_1_{level}", "bars_a" if level <= 10 else "bars_b", Rect(x, y, BAR_W, BAR_H))

    v["sectionOff"] = [pic(f"section_off_{name}", "off", CHIPS[i]) for i, name in enumerate(EFFECT_FILES)]
    v["allOff"] = pic("all_off", "off", POWER)
    v["headphoneOn"] = pic("headphone_on", "off", ENVIRONMENT)
    v["music1On"] = pic("music1_on", "mode1", MODES)
    v["music2On"] = pic("music2_on", "mode2", MODES)
    v["speechOn"] = pic("speech_on", "mode3", MODES)
    v["noAudio"] = pic("no_audio", "off", DISPLAY_MESSAGE)
    v["rynTuned"] = pic("ryn_tuned", "mode1", DISPLAY_MESSAGE)
    v["displaySpectrumOn"] = pic("display_spectrum_on", "mode1", TABS[0])
    v["displayExploreOn"] = pic("display_explore_on", "mode2", TABS[1])

    env = segments(ENVIRONMENT, 2)
    modes = segments(MODES, 3)
    v.update(effectButtons=CHIPS, power=POWER, presets=PRESETS, menu=MENU, skins=SKINS, help=HELP,
             headphones=env[0], speakers=env[1], music1=modes[0], music2=modes[1], speech=modes[2], logo=LOGO,
             miniMode=MINI_MODE, titleBar=TITLE_BAR, minimise=MINIMISE, close=CLOSE,
             tunedIndicator=DISPLAY_MESSAGE, displaySpectrum=TABS[0], displayExplore=TABS[1],
             spectrumArea=Rect(DISPLAY_BOX.x + 1, DISPLAY_BOX.y + 1, DISPLAY_BOX.w - 2, DISPLAY_BOX.h - 2),
             spectrumBars=BARS, webPanelArea=DISPLAY_BOX, outline=outline(WIDTH, HEIGHT, RADIUS))

    led_area = effect_led_area(CHIPS[0])
    pic("hover_section_on", "hover_on", led_area)
    pic("hover_section_off", "hover_off", led_area)
    v["hoverEffectButtons"] = [(led_area.x, effect_led_area(c).y) for c in CHIPS]
    v["hoverPower"] = pic("hover_power_on", "hover_on", POWER)
    pic("hover_power_off", "hover_off", POWER)
    v["hoverPresets"] = pic("hover_presets", "hover_on", PRESETS)
    v["hoverMenu"] = pic("hover_menu", "hover_on", MENU)
    v["hoverSkins"] = pic("hover_skins", "hover_on", SKINS)
    for key, name, r in [("hoverHeadphones", "headphones", env[0]), ("hoverSpeakers", "speakers", env[1]),
                         ("hoverMusic1", "music1", modes[0]), ("hoverMusic2", "music2", modes[1]),
                         ("hoverSpeech", "speech", modes[2])]:
        v[key] = pic(f"hover_{name}_on", "hover_on", r)
        pic(f"hover_{name}_off", "hover_off", r)
    v["hoverLogo"] = pic("hover_logo", "hover_on", LOGO)
    v["hoverMiniMode"] = pic("hover_small_mode", "hover_on", MINI_MODE)
    v["hoverMinimise"] = pic("hover_minimize", "hover_on", MINIMISE)
    v["hoverTunedIndicator"] = pic("hover_ryn_tuned", "hover_on", DISPLAY_MESSAGE)
    pic("hover_titlebar", "hover_on", TITLE_BAR)
    for i, name in enumerate(["spectrum", "explore"]):
        pic(f"hover_display_{name}_on", "hover_on", TABS[i])
        pic(f"hover_display_{name}_off", "hover_off", TABS[i])

    art.definition = definition_lines(VERSION, "Ryn default skin for foobar2000", v)
    art.preview = preview(v)
    return art
