#!/usr/bin/env python3
"""Tests of the entry script ./ryn as a user meets it: the enhance command (settings, presets, input
and output forms, component messages) and the processes a command leaves behind.

Every command runs from a fresh shell (an empty environment but PATH and HOME) in a session of its
own, with a Wine prefix of the tests' own (RYN_WINEPREFIX) and a mark in its environment that every
process it starts inherits; after it, no process with the mark may remain.

Usage: test_ryn.py ROOT XML_RESULTS. Needs the builds of ./ryn test (it runs after them) and
ffmpeg. Writes the results in the GoogleTest XML form that tools/test_tally.py counts; exits 1 when
a test failed.
"""
import array
import glob
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import uuid
import wave
import xml.etree.ElementTree as ET

ROOT = BUILD = None
PREFIX = None
COMMAND_TIMEOUT_S = 600
WINE_EXIT_TIMEOUT_S = 20  # a wine server nobody made persistent exits about 3 s after its last program
INSTALL_KEY = r"HKLM\SOFTWARE\Ryn\18\top_folder"
INSTALL_FOLDER = r"C:\Program Files\Ryn"


def marked_processes(mark):
    """(pid, name) of the running processes whose environment holds the mark."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if mark not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        if stat[stat.rindex(")") + 2] != "Z":
            found.append((int(entry), name))
    return found


def is_wine_session(name):
    """The wine server and Wine's own services, which end with the server."""
    return name.startswith("wineserver") or name in {
        "services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe", "rpcss.exe", "explorer.exe",
        "wineboot.exe", "conhost.exe", "start.exe", "cmd.exe", "regedit.exe", "reg.exe"}


def wait_until_gone(mark, timeout_s):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        left = marked_processes(mark)
        if not left:
            return []
        time.sleep(0.2)
    return marked_processes(mark)


class Run:
    def __init__(self, returncode, stdout, stderr, mark):
        self.returncode, self.stdout, self.stderr, self.mark = returncode, stdout, stderr, mark

    def settings(self):
        """The NAME=VALUE pairs of the settings line."""
        lines = [line for line in self.stdout.splitlines() if line.startswith("settings: ")]
        if len(lines) != 1:
            raise AssertionError(f"expected one settings line, got {lines}\n{self.stdout}")
        return dict(pair.split("=") for pair in lines[0].split()[1:])


def fresh_environment(mark, prefix):
    return {"PATH": os.environ["PATH"], "HOME": os.environ.get("HOME", "/root"), "RYN_WINEPREFIX": prefix,
            "RYN_SCRIPT_TEST_MARK": mark.decode().split("=", 1)[1]}


def as_from_a_terminal():
    """Ctrl-C reaches a command a user starts in a terminal: the signals a terminal sends are at
    their defaults, also when these tests run in the background (where they are ignored, and a
    shell cannot trap a signal it was started ignoring)."""
    for number in (signal.SIGINT, signal.SIGQUIT):
        signal.signal(number, signal.SIG_DFL)


def start_ryn(*args, prefix=None):
    mark = f"RYN_SCRIPT_TEST_MARK={uuid.uuid4()}".encode()
    process = subprocess.Popen(["bash", "--noprofile", "--norc", "-c", 'exec ./ryn "$@"', "ryn", *args], cwd=ROOT,
                               env=fresh_environment(mark, prefix or PREFIX), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True, preexec_fn=as_from_a_terminal)
    return process, mark


class RynTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="ryn-script-test-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def ryn(self, *args):
        """Runs ./ryn ARGS to its end; checks that it left no display or player, and returns the Run."""
        process, mark = start_ryn(*args)
        stdout, stderr = process.communicate(timeout=COMMAND_TIMEOUT_S)
        left = [p for p in marked_processes(mark) if not is_wine_session(p[1])]
        self.assertEqual(left, [], f"./ryn {' '.join(args)} left these running\n{stderr}")
        return Run(process.returncode, stdout, stderr, mark)

    def assert_wine_session_ends(self, run):
        self.assertEqual(wait_until_gone(run.mark, WINE_EXIT_TIMEOUT_S), [],
                         "the wine server of the run and its services did not exit by themselves")

    def write_wav(self, name, seconds, rate=44100, channels=2, width=2):
        """A few tones and a slow swell, in PCM of `width` bytes."""
        frames = int(seconds * rate)
        scale, offset = (127, 128) if width == 1 else (32767, 0)
        samples = array.array("B" if width == 1 else "h")
        for i in range(frames):
            t = i / rate
            swell = 0.5 + 0.4 * math.sin(2 * math.pi * 0.5 * t)
            for c in range(channels):
                v = swell * (0.5 * math.sin(2 * math.pi * (220 + 110 * c) * t) + 0.3 * math.sin(2 * math.pi * 3100 * t))
                samples.append(int(round(v * scale)) + offset)
        with wave.open(self.path(name), "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(width)
            w.setframerate(rate)
            w.writeframes(samples.tobytes())
        return self.path(name)

    def read_bytes(self, path):
        with open(path, "rb") as f:
            return f.read()

    def read_float_wav(self, path):
        """(channels, rate, samples) of the player's 32-bit float output."""
        data = self.read_bytes(path)
        self.assertEqual(data[:4] + data[8:12], b"RIFFWAVE")
        fmt = data.index(b"fmt ") + 8
        tag, channels, rate = int.from_bytes(data[fmt:fmt + 2], "little"), int.from_bytes(data[fmt + 2:fmt + 4], "little"), \
            int.from_bytes(data[fmt + 4:fmt + 8], "little")
        self.assertEqual(tag, 3, "32-bit float")
        body = data.index(b"data") + 8
        return channels, rate, array.array("f", data[body:body + int.from_bytes(data[body - 4:body], "little")])


class EnhanceSettings(RynTest):
    def test_each_run_starts_from_the_defaults_unless_it_keeps_the_prefixs_settings(self):
        source = self.write_wav("in.wav", 1.0)
        out = {name: self.path(name + ".wav") for name in ("default", "loud", "again", "kept", "explicit")}
        runs = {"default": self.ryn("enhance", source, out["default"]),
                "loud": self.ryn("enhance", source, out["loud"], "--set", "valFidelity=127", "--set", "bySurround=1"),
                "kept": self.ryn("enhance", source, out["kept"], "--keep-settings"),
                "again": self.ryn("enhance", source, out["again"])}
        for name, run in runs.items():
            self.assertEqual(run.returncode, 0, f"{name}: {run.stderr}")
        defaults = runs["default"].settings()
        self.assertEqual(runs["loud"].settings(), {**defaults, "valFidelity": "127", "bySurround": "1"})
        self.assertEqual(runs["kept"].settings(), runs["loud"].settings(), "--keep-settings reports the kept state")
        self.assertEqual(runs["again"].settings(), defaults)
        self.assertNotEqual(self.read_bytes(out["loud"]), self.read_bytes(out["default"]))
        self.assertEqual(self.read_bytes(out["kept"]), self.read_bytes(out["loud"]))
        self.assertEqual(self.read_bytes(out["again"]), self.read_bytes(out["default"]),
                         "a run without --set after one with --set gives the default sound")
        # The defaults the script reports are the component's: given explicitly they sound the same.
        explicit = self.ryn("enhance", source, out["explicit"], *sum((["--set", f"{k}={v}"] for k, v in defaults.items()), []))
        self.assertEqual(explicit.returncode, 0, explicit.stderr)
        self.assertEqual(self.read_bytes(out["explicit"]), self.read_bytes(out["default"]))

    def test_a_wrong_setting_is_refused_before_anything_runs(self):
        source = self.write_wav("in.wav", 0.1)
        for args, reason in ((["--set", "valFidelity=128"], "--set valFidelity needs a whole number from 0 to 127"),
                             (["--set", "loudness=3"], "unknown setting 'loudness'"),
                             (["--preset", "0"], "--preset needs a preset number from 1 to 1024")):
            run = self.ryn("enhance", source, self.path("out.wav"), *args)
            self.assertNotEqual(run.returncode, 0, args)
            self.assertIn(reason, run.stderr)
            self.assertFalse(os.path.exists(self.path("out.wav")))


class EnhancePresets(RynTest):
    def test_a_preset_is_loaded_through_the_component_before_the_first_block(self):
        source = self.write_wav("in.wav", 1.0)
        rock = self.ryn("enhance", source, self.path("rock.wav"), "--preset", "2")
        self.assertEqual(rock.returncode, 0, rock.stderr)
        # Factory preset 2, "Rock": Fidelity 66, 3D Surround 30, Ambience 40, Dynamic Boost 70, RizezIrad 80.
        settings = rock.settings()
        self.assertEqual([settings[k] for k in ("valFidelity", "valSurround", "valAmbience", "valDynamicBoost",
                                                "valBassBoost")], ["66", "30", "40", "70", "80"])
        same = self.ryn("enhance", source, self.path("same.wav"), *sum((["--set", f"{k}={v}"] for k, v in settings.items()), []))
        self.assertEqual(same.returncode, 0, same.stderr)
        self.assertEqual(self.read_bytes(self.path("rock.wav")), self.read_bytes(self.path("same.wav")),
                         "the whole file is processed with the preset's settings")

    def test_a_preset_that_is_not_there_fails_with_the_reason(self):
        source = self.write_wav("in.wav", 0.2)
        run = self.ryn("enhance", source, self.path("out.wav"), "--preset", "98")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("player: cannot load preset 98: Select Preset lists no preset 98", run.stderr)
        self.assertFalse(os.path.exists(self.path("out.wav")))


class EnhanceFiles(RynTest):
    def test_eight_bit_and_empty_wav_files(self):
        eight = self.write_wav("eight.wav", 0.5, rate=22050, channels=1, width=1)
        run = self.ryn("enhance", eight, self.path("eight-out.wav"))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("input: 11025 frames, 1 ch, 22050 Hz", run.stdout)
        self.assertIn("output: 11025 frames, 1 ch, 22050 Hz", run.stdout)
        self.assertIn("latency:", run.stdout)

        empty = self.write_wav("empty.wav", 0.0)
        run = self.ryn("enhance", empty, self.path("empty-out.wav"))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("output: 0 frames, 2 ch, 44100 Hz", run.stdout)
        notes = [line for line in run.stdout.splitlines() if line.startswith("note: ")]
        self.assertEqual(notes, ["note: the input holds no audio, so there is no latency to estimate"])
        channels, rate, samples = self.read_float_wav(self.path("empty-out.wav"))
        self.assertEqual((channels, rate, len(samples)), (2, 44100, 0))

    def test_flac_in_and_out_through_ffmpeg(self):
        source = self.write_wav("in.wav", 1.0)
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", source, self.path("in.flac")], check=True)
        flac = self.ryn("enhance", self.path("in.flac"), self.path("out.flac"))
        self.assertEqual(flac.returncode, 0, flac.stderr)
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                                "stream=codec_name,bits_per_raw_sample,channels,sample_rate:format=duration",
                                "-of", "default=nw=1", self.path("out.flac")], capture_output=True, text=True, check=True)
        for entry in ("codec_name=flac", "bits_per_raw_sample=24", "channels=2", "sample_rate=44100", "duration=1.0"):
            self.assertIn(entry, probe.stdout)
        # The same audio as a WAV run, to 24 bits.
        self.assertEqual(self.ryn("enhance", source, self.path("out.wav")).returncode, 0)
        decoded = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", self.path("out.flac"), "-f", "f32le", "-"],
                                 capture_output=True, check=True).stdout
        _, _, processed = self.read_float_wav(self.path("out.wav"))
        from_flac = array.array("f", decoded)
        self.assertEqual(len(from_flac), len(processed))
        self.assertLessEqual(max(abs(a - b) for a, b in zip(from_flac, processed)), 2.0 ** -23)


def fault_row(scenario, shown, exits, what):
    """One row of the fault table, as the fault scenarios of the Win32 tests print them."""
    print(f"fault | {scenario} | shown: {shown} | exit {exits} | {what}", flush=True)


def write_raw_wav(path, fmt_tag, channels, rate, bits, data, declared_data_bytes=None, trailing=b""):
    """A WAV file byte by byte, with any data length in its header and bytes after the data."""
    block = channels * bits // 8
    fmt = (fmt_tag.to_bytes(2, "little") + channels.to_bytes(2, "little") + rate.to_bytes(4, "little") +
           (rate * block).to_bytes(4, "little") + block.to_bytes(2, "little") + bits.to_bytes(2, "little"))
    declared = len(data) if declared_data_bytes is None else declared_data_bytes
    body = b"WAVE" + b"fmt " + len(fmt).to_bytes(4, "little") + fmt + b"data" + declared.to_bytes(4, "little") + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + (len(body) + len(trailing)).to_bytes(4, "little") + body + trailing)
    return path


class EnhanceTogether(RynTest):
    def test_two_first_runs_on_a_new_prefix_each_get_their_own_settings(self):
        source = self.write_wav("in.wav", 1.0)
        loud = ["--set", "valFidelity=127", "--set", "modeMusicMode=3", "--set", "valBassBoost=127"]
        solo = {"loud": self.ryn("enhance", source, self.path("loud-solo.wav"), *loud),
                "default": self.ryn("enhance", source, self.path("default-solo.wav"))}
        for run in solo.values():
            self.assertEqual(run.returncode, 0, run.stderr)
        # Both at once, on a prefix that does not exist yet.
        prefix = self.path("new-prefix")
        started = {"loud": start_ryn("enhance", source, self.path("loud.wav"), *loud, prefix=prefix),
                   "default": start_ryn("enhance", source, self.path("default.wav"), prefix=prefix)}
        runs = {}
        for name, (process, mark) in started.items():
            stdout, stderr = process.communicate(timeout=COMMAND_TIMEOUT_S)
            runs[name] = Run(process.returncode, stdout, stderr, mark)
        for name, run in runs.items():
            self.assertEqual(run.returncode, 0, f"{name}: {run.stderr}")
            self.assertEqual(run.settings(), solo[name].settings(), name)
            self.assertEqual(self.read_bytes(self.path(f"{name}.wav")), self.read_bytes(self.path(f"{name}-solo.wav")),
                             f"{name}: the output of the run alone")
        self.assertTrue(any("waiting for another ./ryn enhance" in run.stderr for run in runs.values()),
                        "one of them waits for the other and says so")
        fault_row("two ./ryn enhance at once on a new prefix", "a note that one waits",
                  f"{runs['loud'].returncode}, {runs['default'].returncode}",
                  "files 0 -> 2, each equal to its run alone")
        for run in runs.values():
            self.assert_wine_session_ends(run)


class EnhanceOutputs(RynTest):
    def test_the_input_is_refused_as_output_and_kept(self):
        source = self.write_wav("in.wav", 0.5)
        os.symlink(source, self.path("link.wav"))
        before = self.read_bytes(source)
        for out in (source, self.path("link.wav"), os.path.join(self.dir, ".", "in.wav")):
            run = self.ryn("enhance", source, out)
            self.assertNotEqual(run.returncode, 0, out)
            self.assertIn("OUT is the same file as IN", run.stderr)
            self.assertEqual(self.read_bytes(source), before)
        fault_row("./ryn enhance with OUT = IN (by path, link, other spelling)", "the reason", "1",
                  f"IN {len(before)} bytes -> {len(self.read_bytes(source))} bytes")

    def assert_no_partial_output(self):
        self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".partial")], [])

    def test_a_write_failure_fails_and_keeps_the_earlier_output(self):
        source = self.write_wav("in.wav", 1.0)
        disk = self.path("tiny")
        os.mkdir(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "ryn_fault", disk],
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("mounting a tiny disk needs root with the right to mount")
        self.addCleanup(subprocess.run, ["umount", disk])
        out = os.path.join(disk, "out.wav")
        with open(out, "wb") as f:
            f.write(b"an earlier output")
        run = self.ryn("enhance", source, out)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("No space left on device", run.stderr)
        self.assertIn("is unchanged", run.stderr)
        self.assertEqual(self.read_bytes(out), b"an earlier output")
        self.assertEqual(os.listdir(disk), ["out.wav"], "no temporary left")
        fault_row("./ryn enhance onto a full disk", "the reason", str(run.returncode),
                  "OUT 17 bytes -> 17 bytes (the earlier file), temporaries 0")

    def test_ctrl_c_midway_keeps_the_earlier_output_and_leaves_no_temporary(self):
        source = self.write_wav("in.wav", 60.0)
        out = self.path("out.wav")
        with open(out, "wb") as f:
            f.write(b"an earlier output")
        process, mark = start_ryn("enhance", source, out, "--block", "16")
        deadline = time.monotonic() + 300
        while time.monotonic() < deadline and process.poll() is None and \
                not any(n.endswith(".partial") for n in os.listdir(self.dir)):
            time.sleep(0.05)
        self.assertIsNone(process.poll(), "the run was still writing when interrupted")
        os.killpg(process.pid, signal.SIGINT)
        process.communicate(timeout=60)
        self.assertEqual(process.returncode, 130)
        self.assertEqual(self.read_bytes(out), b"an earlier output")
        self.assert_no_partial_output()
        self.assertEqual([p for p in marked_processes(mark) if not is_wine_session(p[1])], [])
        fault_row("Ctrl-C during ./ryn enhance", "none", "130", "OUT 17 bytes -> 17 bytes (the earlier file), temporaries 0")

    def test_streamed_large_and_double_wav_inputs_are_read_whole(self):
        frames = 4410
        pcm = array.array("h", (int(8000 * math.sin(i * 0.05)) for i in range(2 * frames))).tobytes()
        doubles = array.array("d", (0.25 * math.sin(i * 0.05) for i in range(2 * frames))).tobytes()
        cases = {
            "data length 0, audio after it": write_raw_wav(self.path("zero.wav"), 1, 2, 44100, 16, pcm, 0),
            "data length 0xFFFFFFFF": write_raw_wav(self.path("ff.wav"), 1, 2, 44100, 16, pcm, 0xFFFFFFFF),
            "data length 0xFFFFFFF0": write_raw_wav(self.path("f0.wav"), 1, 2, 44100, 16, pcm, 0xFFFFFFF0),
            "64-bit float": write_raw_wav(self.path("double.wav"), 3, 2, 44100, 64, doubles),
            "length too small, silence after it": write_raw_wav(self.path("short.wav"), 1, 2, 44100, 16, pcm[:400],
                                                                 trailing=bytes(8 << 20)),
        }
        rf64 = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", cases["data length 0xFFFFFFFF"],
                               "-rf64", "always", self.path("rf64.wav")])
        if rf64.returncode == 0:
            cases["RF64"] = self.path("rf64.wav")
        for name, path in cases.items():
            with self.subTest(name):
                run = self.ryn("enhance", path, self.path("out.wav"))
                self.assertEqual(run.returncode, 0, run.stderr)
                expected = 100 if name.startswith("length too small") else frames
                self.assertIn(f"input: {expected} frames, 2 ch, 44100 Hz", run.stdout)
                self.assertIn(f"output: {expected} frames, 2 ch, 44100 Hz", run.stdout)
                fault_row(f"./ryn enhance of a WAV with {name}", "none", "0", f"frames {expected} -> {expected}")

    def test_the_latency_is_the_components_also_for_a_pure_tone(self):
        rate = 44100
        tone = array.array("h", (int(12000 * math.sin(2 * math.pi * 440 * (i // 2) / rate)) for i in range(2 * rate)))
        path = self.path("tone.wav")
        with wave.open(path, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(tone.tobytes())
        for args, latency in (([], "latency: 33 frames (the component's"), (["--set", "byAll=1"], "latency: 0 frames")):
            run = self.ryn("enhance", path, self.path("out.wav"), *args)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertIn(latency, run.stdout)


class EnhanceMessages(RynTest):
    def reg(self, *args):
        """Runs Wine's reg in the tests' prefix, then waits for its wine server to exit: a later
        command must not find a server whose services started without its display."""
        env = dict(os.environ, WINEPREFIX=PREFIX, WINEARCH="win32", WINEDEBUG="-all")
        env.pop("DISPLAY", None)
        for command in (["wine", "reg", *args], ["wineserver", "-w"]):
            subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True, timeout=60)

    def test_a_component_message_is_printed_and_the_command_ends(self):
        source = self.write_wav("in.wav", 0.5)
        self.assertEqual(self.ryn("enhance", source, self.path("warm-up.wav")).returncode, 0)  # prefix installed
        self.reg("delete", INSTALL_KEY, "/f")
        try:
            run = self.ryn("enhance", source, self.path("out.wav"))
        finally:
            self.reg("add", INSTALL_KEY, "/ve", "/d", INSTALL_FOLDER, "/f")
        self.assertIn("[ryn] component message: Ryn Message: Unable to initialize Ryn. Please re-install Ryn",
                      run.stderr)
        self.assertIn("[ryn] component message: Ryn for foobar2000 Error: Ryn for foobar2000 fails to initialize.",
                      run.stderr)


    def test_a_message_dialog_of_the_component_is_printed(self):
        source = self.write_wav("in.wav", 0.5)
        self.assertEqual(self.ryn("enhance", source, self.path("warm-up.wav")).returncode, 0)  # the database exists
        database = glob.glob(os.path.join(PREFIX, "drive_c", "users", "*", "AppData", "Local", "Ryn", "18", "SongPreset",
                                          "song_preset.db"))
        self.assertEqual(len(database), 1, database)
        aside = database[0] + ".set-aside"
        os.rename(database[0], aside)
        try:
            os.mkdir(database[0])  # a folder where the database should be
            run = self.ryn("enhance", source, self.path("out.wav"))
        finally:
            os.rmdir(database[0])
            os.rename(aside, database[0])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("[ryn] component message: Message dialog: Can't open database: unable to open database file\n",
                      run.stderr)
        self.assertIn("output: 22050 frames", run.stdout)
        fault_row("./ryn enhance with a folder in place of song_preset.db", "the message dialog's text", "0",
                  "frames 22050 -> 22050")


class Processes(RynTest):
    """Issue 18: what a command started is gone when it ends, also on failure and on Ctrl-C."""

    def wait_for_quiet_prefix(self):
        """No process of an earlier command of the prefix, so that this one starts its own server."""
        deadline = time.monotonic() + WINE_EXIT_TIMEOUT_S
        while time.monotonic() < deadline and marked_processes(f"WINEPREFIX={PREFIX}".encode()):
            time.sleep(0.2)

    def test_an_enhance_leaves_nothing_running(self):
        self.wait_for_quiet_prefix()
        source = self.write_wav("in.wav", 1.0)
        run = self.ryn("enhance", source, self.path("out.wav"))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assert_wine_session_ends(run)

    def test_ctrl_c_during_playback_ends_the_player_and_the_display(self):
        self.wait_for_quiet_prefix()
        source = self.write_wav("in.wav", 30.0, rate=8000, channels=1)
        process, mark = start_ryn("player", "--realtime", "--exit-at-end", source)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and not any(n == "player.exe" for _, n in marked_processes(mark)):
            time.sleep(0.2)
        running = marked_processes(mark)
        self.assertTrue(any(n == "player.exe" for _, n in running), f"the player never started: {running}")
        self.assertTrue(any(n == "Xvfb" for _, n in running), f"no display of its own: {running}")
        os.killpg(process.pid, signal.SIGINT)
        process.communicate(timeout=30)
        self.assertEqual(process.returncode, 130)
        self.assertEqual([p for p in marked_processes(mark) if not is_wine_session(p[1])], [])
        self.assertEqual(wait_until_gone(mark, WINE_EXIT_TIMEOUT_S), [])

    def test_usage_without_a_command_and_with_an_unknown_one(self):
        for args, code in (([], 0), (["--help"], 0), (["bogus"], 2)):
            run = self.ryn(*args)
            self.assertEqual(run.returncode, code)
            lines = run.stdout.splitlines()
            self.assertTrue(lines[0].startswith("Ryn's one entry script."), lines)
            self.assertTrue(lines[-1].lstrip().startswith("./ryn "), f"last line: {lines[-1]!r}")
            self.assertNotIn("set -euo pipefail", run.stdout)
        run = self.ryn("enhance", "--help")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue(run.stdout.startswith("usage: ./ryn enhance IN OUT"), run.stdout)
        self.assertIn("valBassBoost    default 68, 0 to 127", run.stdout)


class XmlResult(unittest.TextTestResult):
    """Collects each test's outcome for the XML results."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.outcomes = []

    def addSuccess(self, test):
        super().addSuccess(test)
        self.outcomes.append((test, None))

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self.outcomes.append((test, self._exc_info_to_string(err, test)))

    def addError(self, test, err):
        super().addError(test, err)
        self.outcomes.append((test, self._exc_info_to_string(err, test)))


def write_xml(path, outcomes):
    suites = ET.Element("testsuites")
    by_class = {}
    for test, failure in outcomes:
        cls = type(test).__name__
        if cls not in by_class:
            by_class[cls] = ET.SubElement(suites, "testsuite", name=cls)
        case = ET.SubElement(by_class[cls], "testcase", classname=cls, name=test._testMethodName)
        if failure is not None:
            ET.SubElement(case, "failure", message=failure.splitlines()[-1] if failure else "").text = failure
    ET.ElementTree(suites).write(path, encoding="utf-8", xml_declaration=True)


def main():
    global ROOT, BUILD, PREFIX
    ROOT = os.path.abspath(sys.argv[1])
    BUILD = os.path.join(ROOT, "build")
    PREFIX = os.path.join(BUILD, "script-test-wineprefix")
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    result = unittest.TextTestRunner(resultclass=XmlResult, verbosity=2, stream=sys.stdout).run(suite)
    write_xml(sys.argv[2], result.outcomes)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
