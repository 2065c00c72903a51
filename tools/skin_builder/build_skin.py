#!/usr/bin/env python3
"""Builds one installed skin folder from a skin source module of assets/skins.

The source module's build() returns a SkinArt (assets/skins/skin_art.py). This tool writes each
state's SVG into the work folder, renders it with rsvg-convert, cuts every picture from its
state render with ImageMagick and writes it as a plain 24-bit bitmap ("BMP3:"), writes the
"base" render as the background ("master.bmp" from version 7 on, else "main.bmp") and writes
"skin_definition.txt". With --preview it also writes a PNG of the background with the source's
preview pictures (knobs, digits, bars, lit buttons) laid over it, as the window would paint them.

usage: build_skin.py SOURCE.py OUTPUT_SKIN_FOLDER WORK_FOLDER [--preview FILE.png]
"""

import argparse
import importlib.util
import os
import shutil
import subprocess
import sys


def load_source(path):
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    loader_info = importlib.util.spec_from_file_location(os.path.splitext(os.path.basename(path))[0], path)
    module = importlib.util.module_from_spec(loader_info)
    loader_info.loader.exec_module(module)
    return module


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"build_skin: {' '.join(command[:3])} ... failed:\n{result.stderr}")


def bitmap_options():
    # Opaque 24-bit output, no colour-space or metadata chunks that a plain bitmap reader trips on.
    return ["-alpha", "off", "-type", "TrueColor", "-define", "bmp:format=bmp3"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("work")
    parser.add_argument("--preview")
    args = parser.parse_args()

    art = load_source(args.source).build()
    if args.output and os.path.isdir(args.output):
        shutil.rmtree(args.output)
    os.makedirs(args.output)
    os.makedirs(args.work, exist_ok=True)

    renders = {}
    for state, svg_text in art.states.items():
        svg_path = os.path.join(args.work, f"{state}.svg")
        png_path = os.path.join(args.work, f"{state}.png")
        with open(svg_path, "w", encoding="utf-8") as out:
            out.write(svg_text)
        run(["rsvg-convert", "-o", png_path, svg_path])
        renders[state] = png_path

    background = "master" if art.version >= 7 else "main"
    by_state = {}
    for name, state, rect in art.pictures:
        by_state.setdefault(state, []).append((name, rect))
    for state, png_path in renders.items():
        command = ["convert", png_path]
        if state == "base":
            command += ["(", "+clone", *bitmap_options(), "-write",
                        "BMP3:" + os.path.join(args.output, background + ".bmp"), "+delete", ")"]
        for name, r in by_state.get(state, []):
            command += ["(", "+clone", "-crop", f"{r.w}x{r.h}+{r.x}+{r.y}", "+repage", *bitmap_options(), "-write",
                        "BMP3:" + os.path.join(args.output, name + ".bmp"), "+delete", ")"]
        command.append("null:")
        run(command)

    with open(os.path.join(args.output, "skin_definition.txt"), "w", encoding="ascii", newline="\r\n") as out:
        out.write("\n".join(art.definition) + "\n")
    if args.preview:
        command = ["convert", os.path.join(args.output, background + ".bmp")]
        for name, x, y in art.preview:
            command += [os.path.join(args.output, name + ".bmp"), "-geometry", f"+{x}+{y}", "-composite"]
        run(command + [args.preview])


if __name__ == "__main__":
    main()
