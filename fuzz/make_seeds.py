#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Every seed is a small file of our own: preset texts, the skin definitions of the skin tests'
fixtures, short ID3v2 and MP4 files, registry values as UTF-16 bytes, WAV files of every sample
format the player reads, and operation streams for the DSP setter target.
Run again after changing it; the output is committed.
"""
import pathlib
import shutil
import struct

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"
MARKER = b"RYN-TUNED-V1"
IDENTIFIER = bytes([0x81, 0xA8, 0xE1, 0xF0, 0x29, 0x12, 0xF2, 0xAD,
                    0xA5, 0x18, 0xB2, 0x68, 0x20, 0xF8, 0xC6, 0xE3])


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("latin-1"))


# ---- preset files ----

def preset(version, name, flag, elements, integers, reals, strings):
    lines = ["CLASS1 : Effect Type", f"{version}: Version", name]
    second = flag == 1
    if version > 1:
        lines.append(f"{flag}: Double Params Flag")
    lines.append(f"{len(elements)}: Total number of elements")
    for i in range(6):
        lines.append(f"{10 * i}: Main {i}")
        if second:
            lines.append(f"{10 * i + 1}: Main_2 {i}")
    for e, params in enumerate(elements):
        lines.append(f"{e}: Element Number")
        for i, p in enumerate(params):
            lines.append(f"   {p}: Param {i}")
            if second:
                lines.append(f"   {-p}: Param_2 {i}")
    lines.append(f"{len(integers)}: Number of Application Dependent Integers")
    lines.append(f"{len(reals)}: Number of Application Dependent Reals")
    lines.append(f"{len(strings)}: Number of Application Dependent Strings")
    lines += [f"{v}: Integer[{j}]" for j, v in enumerate(integers)]
    lines += [f"{v}: Real[{j}]" for j, v in enumerate(reals)]
    for j, s in enumerate(strings):
        lines += [f"String[{j}]:", s]
    return "\r\n".join(lines) + "\r\n"


def preset_seeds():
    t = "preset_file_fuzz"
    write(t, "single.usr", preset(7, "Warm Room", 0, [[1, 2, 3, 4, 5, 6, 7]], [3, -4], [0.5], ["left"]))
    write(t, "double.usr", preset(7, "Two Sets", 1, [[9] * 7, [8] * 7], [], [1e-3, -2.5], ["", "x" * 126]))
    write(t, "version1.usr", preset(1, "Old", 0, [], [2147483647, -2147483648], [], []))
    write(t, "empty_lists.usr", preset(7, "", 0, [[0] * 7] * 8, [], [], []))
    write(t, "lf_only.usr", preset(7, "Unix", 0, [[127] * 7], [1], [], []).replace("\r\n", "\n"))


# ---- skin definitions ----

def skin_seeds():
    t = "skin_definition_fuzz"
    fixtures = HERE.parent / "skins" / "tests" / "fixtures"
    for version in ("v6", "v8", "v9", "v12"):
        write(t, f"{version}.txt", (fixtures / version / "skin_definition.txt").read_bytes())
    lines = ["Short skin", "ends early", "Version 11", "4"] + [str(n) for n in range(40)]
    write(t, "v11_short.txt", "\r\n".join(lines) + "\r\n")


# ---- song files ----

def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3(major, frames, audio=b"\xff\xfb\x90\x00" + b"\x55" * 200):
    body = b""
    for frame_id, payload in frames:
        size = syncsafe(len(payload)) if major == 4 else struct.pack(">I", len(payload))
        body += frame_id + size + b"\x00\x00" + payload
    return b"ID3" + bytes([major, 0, 0]) + syncsafe(len(body)) + body + audio


def box(kind, body):
    return struct.pack(">I", 8 + len(body)) + kind + body


def m4a(meta_body):
    ftyp = box(b"ftyp", b"M4A " + b"\x00\x00\x02\x00" + b"isom" + b"mp42" + b"\x00" * 8)
    moov = box(b"moov", box(b"mvhd", b"\x00" * 100) + box(b"trak", b"\x00" * 40) +
               box(b"udta", box(b"meta", meta_body)))
    return ftyp + moov


def tags_seeds():
    t = "tags_check_fuzz"
    write(t, "id3v23_marker", id3(3, [(b"TIT2", b"\x00Song"), (b"TXXX", b"\x00tuned\x00" + MARKER)]))
    write(t, "id3v24_identifier", id3(4, [(b"PRIV", b"x\x00" + IDENTIFIER)]))
    write(t, "id3v23_plain", id3(3, [(b"TPE1", b"\x00Artist")]))
    write(t, "no_id3", b"\xff\xfb\x90\x00" + b"\x55" * 300 + b"TAG" + b"\x00" * 125)
    write(t, "m4a_marker", m4a(b"\x00\x00\x00\x00" + box(b"ilst", box(b"----", MARKER))))
    write(t, "m4a_plain", m4a(b"\x00\x00\x00\x00" + box(b"ilst", b"")))


# ---- registry values ----

def utf16(text, terminated=True):
    return text.encode("utf-16-le") + (b"\x00\x00" if terminated else b"")


def settings_seeds():
    t = "settings_store_fuzz"
    for name, text in (("level_200", "200"), ("level_minus5", "-5"), ("dash", "-"), ("real", "12.25"),
                       ("int_overflow", "2147483648"), ("int_min", "-2147483648"), ("word", "on")):
        write(t, name, utf16(text))
    write(t, "unterminated", utf16("42", terminated=False))
    write(t, "odd_length", utf16("7") + b"\x31")
    for units in (511, 512, 600):
        write(t, f"digits_{units}", utf16("9" * units))
    write(t, "ansi_line", b"C:\\Program Files\\Ryn\r\nsecond line\r\n")


# ---- WAV files ----

def chunk(kind, body):
    return kind + struct.pack("<I", len(body)) + body + (b"\x00" if len(body) % 2 else b"")


def wav(tag, channels, rate, bits, frames, extra=b"", extensible=False, data=None):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 0xFFFE if extensible else tag, channels, rate, rate * block, block, bits)
    if extensible:
        fmt += struct.pack("<HHI", 22, bits, 0x3F) + struct.pack("<H", tag) + \
            bytes([0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])
    if data is None:
        data = bytes((i * 37) & 0xFF for i in range(frames * block))
    body = b"WAVE" + chunk(b"fmt ", fmt) + extra + chunk(b"data", data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wav_seeds():
    t = "wav_fuzz"
    info = chunk(b"LIST", b"INFO" + chunk(b"INAM", b"Tone\x00") + chunk(b"IART", b"Caf\xe9\x00"))
    write(t, "pcm16_stereo_tags.wav", wav(1, 2, 44100, 16, 40, extra=info))
    write(t, "pcm8_mono.wav", wav(1, 1, 8000, 8, 33))
    write(t, "pcm24_stereo.wav", wav(1, 2, 48000, 24, 21))
    write(t, "pcm32_mono.wav", wav(1, 1, 96000, 32, 9))
    write(t, "pcm32_full_scale.wav", wav(1, 1, 44100, 32, 2, data=struct.pack("<ii", 2147483647, -2147483648)))
    write(t, "float_stereo.wav", wav(3, 2, 44100, 32, 12))
    write(t, "extensible_6ch.wav", wav(3, 6, 48000, 32, 5, extensible=True))
    write(t, "odd_chunk.wav", wav(1, 1, 22050, 16, 4, extra=chunk(b"junk", b"abc")))


# ---- DSP operation streams ----

def dsp_seeds():
    t = "dsp_setters_fuzz"

    def set_int(word, value):
        return bytes([0]) + struct.pack("<Hi", word, value)

    def set_real(word, value):
        return bytes([3]) + struct.pack("<Hf", word, value)

    def block(frames, kind=0, seed=1):
        return bytes([5]) + struct.pack("<HBI", frames, kind, seed)

    stereo_44k = bytes([1, 0, 0])
    write(t, "blocks", stereo_44k + block(512) + block(1) + block(2048, 1) + block(0))
    write(t, "setters", stereo_44k + set_real(256 + 10, 0.5) + set_real(1024 + 20, 3.0) + block(300, 2, 7) +
          set_int(1024 + 25, 96) + block(700))
    write(t, "nan_words", bytes([0, 1, 1]) + set_int(1024 + 21, 0x7FC00000) + block(64, 2, 3) +
          set_real(512 + 27, float("inf")) + block(65))
    write(t, "reinit", bytes([1, 5, 2]) + set_real(256 + 20, 1.4) + bytes([7, 0x84]) + block(129) +
          bytes([7, 0x13]) + block(1000, 1))
    # The limiter's hold count of the first channel left at INT_MIN, its peak at infinity.
    write(t, "max0_hold", stereo_44k + set_int(1024 + 224, -2147483648) + set_real(1024 + 221, float("inf")) +
          block(64))


for seeds in (preset_seeds, skin_seeds, tags_seeds, settings_seeds, wav_seeds, dsp_seeds):
    seeds()
