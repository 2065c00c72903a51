#!/usr/bin/env python3
"""Tests of what users install: the component package out/foo_ryn.fb2k-component and the installer
out/RynSetup.exe, as a user meets them with a 32-bit and a 64-bit player.

For each architecture, in a fresh Wine prefix of its own with a player folder (the stand-in player
as foobar2000.exe): the unpacked package plays without any installation; the silent installer
refuses a folder without a player, then installs for the player, which plays through the installed
component; the uninstaller removes what the installer put there and keeps the user's presets, song
associations and settings. Then the same float input gives the same output bit for bit through
both installed components.

Usage: test_package.py ROOT XML_RESULTS. Needs the builds and packages of ./ryn test (it runs after
them), Wine and a display (DISPLAY). Writes the results in the GoogleTest XML form that
tools/test_tally.py counts; exits 1 when a test failed.
"""
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import time
import unittest
import zipfile

# The XML results in the form tools/test_tally.py counts, written as the entry script's tests write them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "script_tests"))
from test_ryn import XmlResult, write_xml  # noqa: E402

ROOT = BUILD = OUT = None
RYN_DSP_GUID = "{ECB380C3-BAAF-4688-B5F7-E05DDC998C84}"
PLAYER_FOLDER = r"C:\Players\foobar2000"
INSTALL_FOLDER = r"C:\Program Files\Ryn"
SHARED_FOLDER = r"C:\Program Files\Common Files\Ryn Shared"
TOP_FOLDER_KEY = r"HKLM\SOFTWARE\Ryn\18\top_folder"
SHARED_FOLDER_KEY = r"HKLM\SOFTWARE\Ryn\Shared\top_shared_folde1"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ryn"
STATE_KEY = r"HKCU\Software\Ryn\10\18\LASTUSED_RYNP"
# What Wine says when it could not start a program (its loader failed before the program ran).
WINE_COULD_NOT_START = "Application could not be started"
COMMAND_TIMEOUT_S = 300
UNINSTALL_TIMEOUT_S = 120
READ_ONLY_FILES = ["Apps/rynfbsettings.exe", "Apps/CABARC.exe", "Apps/zentra_sm.exe", "Help/Ryn Manual.chm",
                   "Skins/ryn_skin.txt"]
# Each architecture: the folder of its files in the package, its objdump, the file format objdump names.
ARCHITECTURES = {
    "x86": {"folder": "", "objdump": "i686-w64-mingw32-objdump", "format": "pei-i386", "winearch": "win32"},
    "x64": {"folder": "x64/", "objdump": "x86_64-w64-mingw32-objdump", "format": "pei-x86-64", "winearch": "win64"},
}
# Outputs of the installed components for the comparison of both builds: (arch, input) -> path.
INSTALLED_OUTPUTS = {}


def write_float_wav(path, channels, rate, frames, seed):
    """A 32-bit float WAV: a tone in each channel with noise of a fixed seed."""
    generator = random.Random(seed)
    samples = []
    for i in range(frames):
        for c in range(channels):
            tone = 0.3 * math.sin(2 * math.pi * (220 + 110 * c) * i / rate)
            samples.append(tone + 0.1 * (generator.random() * 2 - 1))
    data = struct.pack(f"<{len(samples)}f", *samples)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 3, channels, rate,
                         rate * channels * 4, channels * 4, 32, b"data", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def wav_data(path):
    """The bytes of a WAV file's data chunk."""
    with open(path, "rb") as f:
        content = f.read()
    at = 12
    while at + 8 <= len(content):
        kind, size = struct.unpack_from("<4sI", content, at)
        if kind == b"data":
            return content[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    raise AssertionError(f"{path} has no data chunk")


def exports_of(objdump, path):
    """(file format, exported names) of a PE file, from objdump -p."""
    listing = subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True).stdout
    file_format = listing.split("file format", 1)[1].split()[0]
    names, in_table = [], False
    for line in listing.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_table = True
        elif in_table and line.strip().startswith("["):
            names.append(line.split("]", 1)[1].strip())
        elif in_table:
            in_table = False
    return file_format, names


class PackageLayout(unittest.TestCase):
    """The zip the player unpacks: each DLL with its read-only files beside it."""

    def setUp(self):
        with zipfile.ZipFile(os.path.join(OUT, "foo_ryn.fb2k-component")) as package:
            self.names = set(package.namelist())
            self.skin_choice = package.read("Skins/ryn_skin.txt").decode().strip()

    def test_each_architecture_has_its_dll_and_every_read_only_file(self):
        presets = sorted(os.listdir(os.path.join(BUILD, "win32", "assets", "presets")))
        self.assertTrue(presets, "the build has no factory presets")
        for arch, a in ARCHITECTURES.items():
            with self.subTest(arch):
                expected = ["foo_ryn.dll", *READ_ONLY_FILES, f"Skins/{self.skin_choice}/skin_definition.txt",
                            *(f"Presets/Rozavodu/{name}" for name in presets)]
                missing = [a["folder"] + name for name in expected if a["folder"] + name not in self.names]
                self.assertEqual([], missing)
        top = {name.split("/", 1)[0] for name in self.names}
        self.assertEqual({"foo_ryn.dll", "Apps", "Help", "Presets", "Skins", "x64"}, top)

    def test_every_binary_is_of_its_architecture_and_each_dll_exports_only_the_entry(self):
        with zipfile.ZipFile(os.path.join(OUT, "foo_ryn.fb2k-component")) as package:
            unpacked = os.path.join(BUILD, "package-tests", "layout")
            shutil.rmtree(unpacked, ignore_errors=True)
            package.extractall(unpacked)
        for arch, a in ARCHITECTURES.items():
            with self.subTest(arch):
                folder = os.path.join(unpacked, a["folder"])
                file_format, exports = exports_of(a["objdump"], os.path.join(folder, "foo_ryn.dll"))
                self.assertEqual(a["format"], file_format)
                self.assertEqual(["foobar2000_get_interface"], exports)
                for program in os.listdir(os.path.join(folder, "Apps")):
                    self.assertEqual(a["format"], exports_of(a["objdump"], os.path.join(folder, "Apps", program))[0],
                                     program)


class Journey(unittest.TestCase):
    """One architecture from the package to the uninstaller, in a prefix of its own. The tests run
    in the order of their names, each on what the one before left."""
    ARCH = None

    @classmethod
    def setUpClass(cls):
        a = ARCHITECTURES[cls.ARCH]
        cls.prefix = os.path.join(BUILD, f"package-test-wineprefix-{cls.ARCH}")
        cls.work = os.path.join(BUILD, "package-tests", cls.ARCH)
        for folder in (cls.prefix, cls.work):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        cls.env = dict(os.environ, WINEPREFIX=cls.prefix, WINEARCH=a["winearch"], WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=")
        # The wine server stays up while the tests run, so each program starts at once.
        cls.wine("wineserver", "-p")
        cls.addClassCleanup(subprocess.run, ["wineserver", "-k"], env=cls.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
        cls.wine("wineboot", "-i")
        cls.wine("wine", "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD",
                 "/d", "0", "/f")
        build = os.path.join(BUILD, "win64" if cls.ARCH == "x64" else "win32")
        os.makedirs(cls.unix(PLAYER_FOLDER))
        shutil.copy(os.path.join(build, "player", "player.exe"), cls.unix(PLAYER_FOLDER + r"\foobar2000.exe"))
        cls.inputs = {"stereo": os.path.join(cls.work, "stereo.wav"), "5.1 at 96 kHz": os.path.join(cls.work, "6ch.wav")}
        write_float_wav(cls.inputs["stereo"], 2, 44100, 44100, seed=1)
        write_float_wav(cls.inputs["5.1 at 96 kHz"], 6, 96000, 48000, seed=2)

    @classmethod
    def wine(cls, *command, check=True, env=None):
        """Runs a command of the prefix. Its output goes through files, not pipes: Wine's services,
        started by the first program, would hold a pipe open for as long as the server runs. When
        Wine could not start the program at all (seen once on a loaded machine, before any code of
        ours ran), the start is tried once more."""
        for attempt in range(2):
            with open(os.path.join(cls.work, "stdout.txt"), "w+") as out, \
                    open(os.path.join(cls.work, "stderr.txt"), "w+") as err:
                run = subprocess.run(list(command), env=env or cls.env, stdin=subprocess.DEVNULL, stdout=out,
                                     stderr=err, timeout=COMMAND_TIMEOUT_S)
                out.seek(0)
                err.seek(0)
                run.stdout, run.stderr = out.read(), err.read()
            if attempt == 0 and run.returncode != 0 and WINE_COULD_NOT_START in run.stdout + run.stderr:
                time.sleep(1)
                continue
            break
        if check and run.returncode != 0:
            raise AssertionError(f"{command} failed with {run.returncode}: {run.stdout}{run.stderr}")
        return run

    @classmethod
    def unix(cls, windows_path):
        """The file in the prefix of a C: path."""
        return os.path.join(cls.prefix, "drive_c", *windows_path[3:].split("\\"))

    def registry_has(self, key, view=None):
        return self.wine("wine", "reg", "query", key, *([f"/reg:{view}"] if view else []), check=False).returncode == 0

    def views(self):
        """The registry views a component of either architecture reads on this system."""
        return ["32", "64"] if self.ARCH == "x64" else [None]

    def play(self, name, *player_args, player=PLAYER_FOLDER + r"\foobar2000.exe"):
        """Plays the input name with Ryn in the chain from the default processing state; the output's
        path. Message boxes of the component fail the test."""
        self.wine("wine", "reg", "delete", STATE_KEY, "/f", check=False)
        out = os.path.join(self.work, f"{self._testMethodName}-{name.split()[0]}.wav")
        messages = os.path.join(self.work, "messages.txt")
        if os.path.exists(messages):
            os.remove(messages)
        env = dict(self.env, RYN_MSGBOX_LOG="Z:" + messages.replace("/", "\\"))
        self.wine("wine", player, *player_args, "--exit-at-end", "--add-dsp", RYN_DSP_GUID, "--out",
                  "Z:" + out.replace("/", "\\"), "Z:" + self.inputs[name].replace("/", "\\"), env=env)
        self.assertFalse(os.path.exists(messages) and open(messages, encoding="utf-8", errors="replace").read(),
                         "the component showed a message")
        processed, original = wav_data(out), wav_data(self.inputs[name])
        self.assertEqual(len(original), len(processed), name)
        self.assertNotEqual(original, processed, f"{name}: the audio passed unprocessed")
        return out

    def test_1_the_unpacked_package_plays_without_an_installation(self):
        self.assertFalse(any(self.registry_has(TOP_FOLDER_KEY, view) for view in self.views()))
        unpacked = self.unix(r"C:\users\Public\foo_ryn")
        with zipfile.ZipFile(os.path.join(OUT, "foo_ryn.fb2k-component")) as package:
            package.extractall(unpacked)
        components = r"C:\users\Public\foo_ryn" + ("\\x64" if self.ARCH == "x64" else "")
        for name in self.inputs:
            self.play(name, "--components", components)
        # The DSP's configuration popup starts the settings program that lies beside the DLL.
        self.wine("wine", PLAYER_FOLDER + r"\foobar2000.exe", "--components", components, "--config-dsp", RYN_DSP_GUID,
                  "--exit-at-end", "Z:" + self.inputs["stereo"].replace("/", "\\"))
        program = (components + r"\Apps\rynfbsettings.exe").lower()
        deadline = time.monotonic() + UNINSTALL_TIMEOUT_S
        while not (started := self.processes_of(program)) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertTrue(started, f"the configuration popup did not start {program}")
        for pid in started:
            os.kill(pid, 9)

    def processes_of(self, program):
        """The processes of this prefix that run the Windows program path given in lower case."""
        found = []
        for entry in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if f"WINEPREFIX={self.prefix}".encode() not in f.read().split(b"\0"):
                        continue
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    command = f.read().split(b"\0")[0].decode(errors="replace").lower()
            except OSError:
                continue
            if command.replace("/", "\\").endswith(program[2:]):
                found.append(int(entry))
        return found

    def test_2_the_installer_installs_for_the_player_and_the_player_plays(self):
        setup = "Z:" + os.path.join(OUT, "RynSetup.exe").replace("/", "\\")
        refused = self.wine("wine", setup, "/S", r"/PLAYER=C:\Players\none", check=False)
        self.assertEqual(2, refused.returncode, "a folder without foobar2000.exe must be refused")
        self.assertFalse(os.path.exists(self.unix(INSTALL_FOLDER)), "a refused installation changed nothing")

        self.wine("wine", setup, "/S", f"/PLAYER={PLAYER_FOLDER}")
        with zipfile.ZipFile(os.path.join(OUT, "foo_ryn.fb2k-component")) as package:
            dll = package.read(ARCHITECTURES[self.ARCH]["folder"] + "foo_ryn.dll")
        with open(self.unix(PLAYER_FOLDER + r"\components\foo_ryn.dll"), "rb") as f:
            self.assertEqual(dll, f.read(), "the player's components folder has this architecture's DLL")
        for name in READ_ONLY_FILES:
            top = SHARED_FOLDER if name.startswith("Skins/") else INSTALL_FOLDER
            self.assertTrue(os.path.isfile(self.unix(top + "\\" + name.replace("/", "\\"))), name)
        for view in self.views():
            self.assertTrue(self.registry_has(TOP_FOLDER_KEY, view), f"top_folder in view {view}")
            self.assertTrue(self.registry_has(SHARED_FOLDER_KEY, view), f"top_shared_folde1 in view {view}")
        with open(self.unix(r"C:\ProgramData\Ryn\18\date_installed\Default.txt")) as f:
            installed = int(f.read())
        self.assertLess(abs(installed - time.time()), 24 * 3600, "date_installed is the time in seconds since 1970")
        for name in self.inputs:
            INSTALLED_OUTPUTS[(self.ARCH, name)] = self.play(name)

    def test_3_the_uninstaller_removes_what_was_installed_and_keeps_the_users_data(self):
        user = self.wine("wine", "cmd", "/c", "echo %LOCALAPPDATA%").stdout.strip()
        user_preset = self.unix(user + r"\Ryn\18\Presets\User\100.usr")
        song_presets = self.unix(user + r"\Ryn\18\SongPreset\song_preset.db")
        self.assertTrue(os.path.isfile(song_presets), "the component made its song preset database")
        with open(user_preset, "w") as f:
            f.write("CLASS1\n")
        self.wine("wine", "reg", "add", STATE_KEY + r"\valFidelity", "/ve", "/d", "99", "/f")

        self.wine("wine", INSTALL_FOLDER + r"\Uninstall.exe", "/S")
        # The uninstaller runs on from a copy of itself; its last step removes its registry entry.
        deadline = time.monotonic() + UNINSTALL_TIMEOUT_S
        while self.registry_has(UNINSTALL_KEY) and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertFalse(self.registry_has(UNINSTALL_KEY), "the uninstaller did not finish")

        self.assertFalse(os.path.exists(self.unix(PLAYER_FOLDER + r"\components\foo_ryn.dll")))
        self.assertTrue(os.path.exists(self.unix(PLAYER_FOLDER + r"\foobar2000.exe")), "the player stays")
        self.assertFalse(os.path.exists(self.unix(INSTALL_FOLDER)))
        self.assertFalse(os.path.exists(self.unix(SHARED_FOLDER)))
        for view in self.views():
            self.assertFalse(self.registry_has(TOP_FOLDER_KEY, view), f"top_folder in view {view}")
            self.assertFalse(self.registry_has(SHARED_FOLDER_KEY, view), f"top_shared_folde1 in view {view}")
        self.assertTrue(os.path.isfile(user_preset), "the user's preset stays")
        self.assertTrue(os.path.isfile(song_presets), "the song associations stay")
        setting = self.wine("wine", "reg", "query", STATE_KEY + r"\valFidelity").stdout
        self.assertIn("99", setting, "the user's settings stay")


class JourneyX86(Journey):
    ARCH = "x86"


class JourneyX64(Journey):
    ARCH = "x64"


class BothBuilds(unittest.TestCase):
    def test_the_same_float_input_gives_the_same_output_through_both_installed_components(self):
        for name in ("stereo", "5.1 at 96 kHz"):
            with self.subTest(name):
                paths = [INSTALLED_OUTPUTS.get((arch, name)) for arch in ARCHITECTURES]
                self.assertNotIn(None, paths, "an installed component did not play")
                self.assertTrue(wav_data(paths[0]) == wav_data(paths[1]), f"{name}: the outputs differ")


def main():
    global ROOT, BUILD, OUT
    ROOT = os.path.abspath(sys.argv[1])
    BUILD = os.path.join(ROOT, "build")
    OUT = os.path.join(ROOT, "out")
    loader = unittest.defaultTestLoader
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(case)
                               for case in (PackageLayout, JourneyX86, JourneyX64, BothBuilds))
    result = unittest.TextTestRunner(resultclass=XmlResult, verbosity=2, stream=sys.stdout).run(suite)
    write_xml(sys.argv[2], result.outcomes)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
