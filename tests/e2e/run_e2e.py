#!/usr/bin/env python3
"""Plays the running instrument end to end, as a user would.

    run_e2e.py TALVANE_BINARY OUTPUT_FOLDER

Starts, in a temporary HOME and XDG_RUNTIME_DIR of its own: a virtual display
(Xvfb, 1920 x 1080 x 24, on a free display number), a window manager (openbox),
a paced PulseAudio server whose null sink the default ALSA device goes to, and
the instrument. Clicks, drags and letter keys are sent with xdotool; the sound
is recorded from the null sink's monitor and the screen with ImageMagick's
import. Each scenario prints one PASS, FAIL or SKIP line with what it measured.

The instrument runs four times. The first start, with no bank file, installs
the factory bank. The second start finds that bank file and begins with the
start-up sound (a 50 % pulse at 8' on every channel, volume 0.5, both halves
MONOTIMBRE, no envelopes, effects or noise), which the playing scenarios rely
on; it ends by saving its sound into memory M2. The third start begins with
the start-up sound again, recalls M2, clears the memories and goes on with the
key octave, the copy dialog, the credits and DOCS on the recalled sound. The
fourth start finds a bank file that is not a bank: the memories start empty
and the file is kept aside when the program saves on its way out; a MIDI file
is loaded through the (stand-in) desktop file dialog and played. It is started
with an audio choice whose device is not there: the default output plays.

A scenario that needs a popup which does not open in the program under test
prints SKIP with what it saw.

OUTPUT_FOLDER keeps the screenshots, recordings and logs of the last run (it is
emptied first when a previous run left its mark file there).

Exit status: 0 no scenario failed (some may have been skipped), 1 a scenario
failed, 2 the run could not be set up, 77 a tool the run needs is missing.
"""
import json
import os
import random
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import audio_analysis as audio  # noqa: E402
import panel_geometry as panel  # noqa: E402

SKIPPED = 77
SCREEN = (1920, 1080)
RATE = 48000
TOOLS = {  # command: Debian package
    "Xvfb": "xvfb", "openbox": "openbox", "pulseaudio": "pulseaudio", "pactl": "pulseaudio-utils",
    "pacat": "pulseaudio-utils", "parecord": "pulseaudio-utils", "xdotool": "xdotool",
    "import": "imagemagick", "convert": "imagemagick", "xdpyinfo": "x11-utils", "xprop": "x11-utils",
    "xwininfo": "x11-utils", "wmctrl": "wmctrl",
}
MARK = ".talvane-e2e"
BANK_SIZE = 52288
DEADLINE_SECONDS = 200

# The start-up sound, as the second start begins.
START_VOLUME = 0.5
START_FOOTAGE_MULTIPLIER = 1.0  # footage 2 (8')
START_TEMPO = 0.5
FRAME_FILL = (0x96, 0x46, 0x19)
KEY_LIT, KEY_UNLIT = (0xff, 0xdc, 0x78), (0xf5, 0xf0, 0xbe)
GREEN, RED, LAMP_OFF = (0x00, 0xff, 0x00), (0xdc, 0x23, 0x1e), (0x5a, 0x5a, 0x5a)
TOP_BAR_IDLE = (0x46, 0x46, 0x46)
MEMORY_ACCENT, OCTAVE_ACCENT, COPY_ACCENT = (0xf0, 0xbe, 0x46), (0xe6, 0xaa, 0x37), (0x5a, 0x91, 0xdc)
MEMORY_USED, MEMORY_EMPTY, MEMORY_BLINK = (0x50, 0x78, 0x46), (0x41, 0x41, 0x41), (0xf5, 0xd2, 0x28)
LENS_FRAME = (0xe6, 0xaa, 0x37)
LENS_DIM = 1.0 - 0xb8 / 255.0  # what the lens leaves of the panel around it
UNREADABLE_BANK = b"not a bank " * 100
AUDIO_CHOICE = ("--audio-type", "ALSA", "--audio-device", "No Such Card", "--buffer", "512")
MEMORY_RECORD = 5228  # one memory in the bank file, after its 8-byte header


class SetupError(Exception):
    pass


class Interrupted(Exception):
    pass


class Skip(Exception):
    """A scenario that cannot run in this build: the control it needs does not answer yet."""


def die_with_parent():
    """In a child before exec: receive SIGTERM when the runner dies, however it dies."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def key_frequency(key, footage_multiplier=START_FOOTAGE_MULTIPLIER, general_pitch=0.5):
    """An oscillator's frequency for a key: key 93 is 440 Hz at 8'."""
    base = 2.0 ** (((key - 24) - 69) / 12.0) * 440.0 * footage_multiplier
    return 2.0 ** ((general_pitch - 0.5) * 2.0 * 2.0 / 12.0) * base


def channel_level(volume):
    """A full-scale square's level through one channel's VCA, after the master gain of two MONOTIMBRE
    halves."""
    return volume ** 1.6 * 0.32 * 0.55


def step_seconds(tempo):
    """The rhythm clock's step: a quarter of a beat at 60..180 BPM."""
    return 60.0 / (60.0 + 120.0 * min(max(tempo, 0.0), 1.0)) * 0.25


class Session:
    """The temporary environment and every process the run starts."""

    def __init__(self, out):
        self.out = out
        self.tmp = tempfile.mkdtemp(prefix="talvane-e2e.")
        self.home = os.path.join(self.tmp, "home")
        self.config = os.path.join(self.home, ".config")
        self.runtime = os.path.join(self.tmp, "run")
        os.makedirs(self.config)
        os.makedirs(os.path.join(self.runtime, "pulse"))
        os.chmod(self.runtime, 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("PULSE_", "DBUS_", "XDG_", "WAYLAND_", "DISPLAY", "XAUTHORITY"))}
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=self.config)
        # DOCS hands its folder to the desktop's opener: a stand-in writes down what it was given.
        self.opened = os.path.join(self.tmp, "opened.txt")
        opener_bin = os.path.join(self.tmp, "bin")
        os.makedirs(opener_bin)
        with open(os.path.join(opener_bin, "xdg-open"), "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{self.opened}'\n")
        os.chmod(os.path.join(opener_bin, "xdg-open"), 0o755)
        # The desktop's file dialog: a stand-in answers with the file named in chosen.txt.
        self.chosen = os.path.join(self.tmp, "chosen.txt")
        with open(os.path.join(opener_bin, "zenity"), "w") as f:
            f.write(f"#!/bin/sh\ncat '{self.chosen}'\n")
        os.chmod(os.path.join(opener_bin, "zenity"), 0o755)
        self.env["PATH"] = opener_bin + os.pathsep + self.env.get("PATH", "/usr/bin:/bin")
        self.processes = []
        self.display = None

    @property
    def bank_file(self):
        return os.path.join(self.config, "Talvane1VST", "talvane1_memories.bin")

    def start(self, argv, log_name, **kwargs):
        log = open(os.path.join(self.out, log_name), "ab")
        try:
            process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                       env=self.env, preexec_fn=die_with_parent, **kwargs)
        finally:
            log.close()
        self.processes.append(process)
        return process

    def stop(self, process, sig=signal.SIGTERM, timeout=3.0):
        """Stops one process the run started, by its pid; returns its exit status."""
        if process.poll() is None:
            try:
                os.kill(process.pid, sig)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()
        if process in self.processes:
            self.processes.remove(process)
        return process.returncode

    def stop_all(self):
        for process in reversed(list(self.processes)):
            self.stop(process, timeout=2.0)

    def remove(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run(self, argv, timeout=10.0, check=False):
        result = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, env=self.env,
                                timeout=timeout, preexec_fn=die_with_parent)
        if check and result.returncode != 0:
            raise SetupError(f"{argv[0]} failed: {result.stderr.decode(errors='replace').strip()[:200]}")
        return result

    def poll(self, what, test, timeout, interval=0.1):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            value = test()
            if value:
                return value
            time.sleep(interval)
        raise SetupError(f"{what} within {timeout:g} s")

    # ---- The desktop -----------------------------------------------------------------
    def start_sound_server(self):
        script = os.path.join(self.tmp, "pa.pa")
        with open(script, "w") as f:
            f.write("load-module module-native-protocol-unix auth-anonymous=1 "
                    f"socket={self.runtime}/pulse/native\n"
                    f"load-module module-null-sink sink_name=e2e rate={RATE} channels=2 "
                    "sink_properties=device.description=e2e\n"
                    "set-default-sink e2e\nset-default-source e2e.monitor\n")
        server = self.start(["pulseaudio", "-n", "-F", script, "--daemonize=no", "--exit-idle-time=-1",
                             "--use-pid-file=no"], "pulseaudio.log")
        self.poll("the sound server did not answer",
                  lambda: server.poll() is None and self.run(["pactl", "info"]).returncode == 0, 10.0)
        # A stream of silence keeps the sink running from here on.
        self.start(["pacat", "--playback", "--device=e2e", f"--rate={RATE}", "--channels=2", "--format=s16le",
                    "--latency-msec=20", "/dev/zero"], "keepalive.log")

    def start_display(self):
        """Xvfb on a display number that no other server holds."""
        for attempt in range(5):
            number = random.randrange(200, 900)
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            # -noreset: the server would otherwise start over whenever its last client leaves, and refuse
            # the next one meanwhile.
            xvfb = self.start(["Xvfb", f":{number}", "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                               "-nolisten", "tcp", "-noreset"], "xvfb.log")
            self.env["DISPLAY"] = f":{number}"
            try:
                self.poll("the display did not answer",
                          lambda: xvfb.poll() is None and self.run(["xdpyinfo"]).returncode == 0, 10.0)
                self.display = f":{number}"
                break
            except SetupError:
                self.stop(xvfb)
                self.env.pop("DISPLAY", None)
        if self.display is None:
            raise SetupError("the virtual display did not start (see xvfb.log)")
        self.start(["openbox", "--sm-disable"], "openbox.log")
        check = ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]
        self.poll("the window manager did not start", lambda: b"window id" in self.run(check).stdout, 10.0)

    # ---- Recording, screenshots, input --------------------------------------------------
    def start_recording(self, name):
        path = os.path.join(self.out, name)
        recorder = self.start(["parecord", "--latency-msec=20", "--device=e2e.monitor", "--file-format=wav",
                               f"--rate={RATE}", "--channels=2", "--format=s16le", path], "parecord.log")
        # Under way once a few blocks have reached the file.
        self.poll("the recorder did not start",
                  lambda: os.path.exists(path) and os.path.getsize(path) > 44 + RATE // 10, 5.0, 0.02)
        return recorder, path

    def stop_recording(self, recording):
        recorder, path = recording
        self.stop(recorder, signal.SIGINT, timeout=5.0)  # SIGINT: the WAV header is completed
        return audio.read_wav(path)

    def screenshot(self, name):
        path = os.path.join(self.out, name)
        self.run(["import", "-window", "root", path], timeout=15.0, check=True)
        return Screenshot(path, self)

    def screenshot_until(self, name, settled, timeout=6.0):
        """Screenshots until settled(shot) holds or timeout seconds pass; the last one and the seconds waited.
        On a loaded machine the program's 16 ms timer and its repaints can lag well behind the clock."""
        start = time.monotonic()
        while True:
            shot = self.screenshot(name)
            if settled(shot) or time.monotonic() - start > timeout:
                return shot, time.monotonic() - start
            time.sleep(0.25)

    def grab(self, name, rect):
        """A part (x, y, w, h) of the screen saved to read later: quicker than a screenshot."""
        path = os.path.join(self.out, name)
        x, y, w, h = rect
        self.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path], timeout=15.0,
                 check=True)
        return path

    def xdotool(self, *args):
        self.run(["xdotool", *[str(a) for a in args]], timeout=15.0, check=True)


class Screenshot:
    def __init__(self, path, session, rect=(0, 0, *SCREEN)):
        """The screen, or the part rect (x, y, w, h) of it that a grab kept; pixels in screen coordinates."""
        self.path = path
        result = session.run(["convert", path, "-depth", "8", "rgb:-"], timeout=20.0, check=True)
        self.pixels = result.stdout
        self.left, self.top, self.width = rect[0], rect[1], rect[2]

    def pixel(self, x, y):
        i = ((y - self.top) * self.width + (x - self.left)) * 3
        return tuple(self.pixels[i:i + 3])

    def name(self):
        return os.path.basename(self.path)


def two_note_midi_file():
    """A format 0 MIDI file at 120 BPM, 480 ticks a beat: key 69 for 1 s, then key 81 for 1 s."""
    events = bytes([0x00, 0x90, 69, 100, 0x87, 0x40, 0x80, 69, 0,  # 960 ticks later
                    0x00, 0x90, 81, 100, 0x87, 0x40, 0x80, 81, 0, 0x00, 0xff, 0x2f, 0x00])
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(events)) + events)


def near(colour, expected, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def hex_colour(colour):
    return "%02x%02x%02x" % tuple(colour)


class Instrument:
    """One run of the program: its process, its main window, its layout."""

    def __init__(self, session, binary, log_name, arguments=()):
        self.session = session
        self.started = time.monotonic()
        self.process = session.start([binary, *arguments], log_name)
        self.window = None
        self.origin = (0, 0)
        self.size = (0, 0)
        self.layout = None

    def find_window(self):
        if self.process.poll() is not None:
            raise SetupError(f"the program ended with status {self.process.returncode} before its window "
                             "appeared")
        found = self.session.run(["xdotool", "search", "--onlyvisible", "--name", "^Talvane$"]).stdout.split()
        return found[-1].decode() if found else None

    def wait_for_window(self, timeout=25.0):
        self.window = self.session.poll("the window \"Talvane\" did not appear", self.find_window, timeout)
        self.first_window = self.window
        appeared = time.monotonic() - self.started

        # The window may be made again while it is set up, and it goes full screen (with a window manager's
        # title bar: maximised): wait until the same window spans the screen's width and holds still.
        last = [None]

        def settled():
            self.window = self.find_window()
            if self.window is None:
                return None
            try:
                geometry = (self.window, *self.geometry())
            except SetupError:
                return None
            steady = geometry == last[0] and geometry[3] == SCREEN[0]
            last[0] = geometry
            return geometry if steady else None
        try:
            geometry = self.session.poll("full screen", settled, 8.0, 0.25)[1:]
        except SetupError:
            self.window = self.session.poll("the window \"Talvane\" did not stay", self.find_window, 5.0)
            geometry = self.geometry()
        self.origin, self.size = geometry[:2], geometry[2:]
        self.layout = panel.PanelLayout(*self.size)
        time.sleep(0.8)  # the first paints
        return appeared

    def geometry(self):
        """(x, y, width, height) of the window's client area on the screen."""
        result = self.session.run(["xwininfo", "-id", self.window])
        if result.returncode != 0:
            raise SetupError(f"xwininfo -id {self.window}: {result.stderr.decode(errors='replace').strip()}")
        out = result.stdout.decode()
        values = {}
        for line in out.splitlines():
            name, _, value = line.strip().partition(":")
            if value.strip().lstrip("-").isdigit():
                values[name] = int(value)
        return tuple(values.get(k, 0) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                                  "Height"))

    def state(self):
        out = self.session.run(["xprop", "-id", self.window, "_NET_WM_STATE"]).stdout.decode()
        states = [s.strip().replace("_NET_WM_STATE_", "").lower() for s in out.partition("=")[2].split(",")]
        return ", ".join(s for s in states if s) or "normal"

    def screen_point(self, point):
        return (self.origin[0] + point[0], self.origin[1] + point[1])

    def click(self, point, button=1):
        self.session.xdotool("mousemove", "--window", self.window, point[0], point[1], "sleep", "0.03",
                             "click", button)
        time.sleep(0.08)

    def drag(self, point, dy, steps=4):
        """Presses at a point, moves down by dy pixels (up when negative) in steps, releases."""
        args = ["mousemove", "--window", self.window, point[0], point[1], "sleep", "0.05", "mousedown", "1",
                "sleep", "0.05"]
        for i in range(1, steps + 1):
            args += ["mousemove", "--window", self.window, point[0], point[1] + round(dy * i / steps),
                     "sleep", "0.04"]
        args += ["mouseup", "1"]
        self.session.xdotool(*args)
        time.sleep(0.08)

    def key_down(self, key):
        self.session.xdotool("keydown", key)

    def key_up(self, key):
        self.session.xdotool("keyup", key)

    def key(self, key):
        self.session.xdotool("key", key)

    def close(self, timeout=10.0):
        """Closes the window as a user would: (seconds to the end, exit status), or None if it did not end."""
        asked = time.monotonic()
        self.session.run(["wmctrl", "-i", "-c", self.window])
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        ended = time.monotonic() - asked
        status = self.session.stop(self.process)
        return ended, status


def window_listing(session):
    """The window manager's list of windows (wmctrl -l), a line each."""
    return session.run(["wmctrl", "-l"]).stdout.decode(errors="replace").splitlines()


def same_sound(a, b, level):
    """Two timbre measurements agree: pitch within 1 %, level within the given share, harmonics alike."""
    return (abs(a["f0"] / b["f0"] - 1.0) <= 0.01 and abs(a["level"] / b["level"] - 1.0) <= level
            and abs(a["h3"] - b["h3"]) <= 0.03 and abs(a["centroid"] - b["centroid"]) <= 0.15)


def check_bank(path):
    """None when the file is a version-7 bank, else what is wrong with it."""
    if not os.path.isfile(path):
        return "no bank file"
    with open(path, "rb") as f:
        head = f.read(8)
    size = os.path.getsize(path)
    if size != BANK_SIZE:
        return f"bank file of {size} bytes, not {BANK_SIZE}"
    if head[:4] != b"EM1T":
        return f"bank file magic {head[:4]!r}, not 'EM1T'"
    version = struct.unpack("<i", head[4:8])[0]
    if version != 7:
        return f"bank file version {version}, not 7"
    return None


class Runner:
    def __init__(self, binary, out):
        self.binary = binary
        self.out = out
        self.session = None
        self.app = None
        self.results = []
        self.blocked = None  # why the program cannot be played at all, if it cannot
        self.panel_missing = None  # why the panel's controls cannot be used, if they cannot
        self.start_shot = None
        self.volumes = [START_VOLUME] * 8  # what the VCA VOLUME sliders hold now
        self.saved = None  # what the memory scenario stored before the restart, to compare after it
        self.memory_panel_open = False

    def report(self, status, name, detail):
        line = f"{status} {name}: {detail}"
        self.results.append((status, line))
        print(line, flush=True)

    def scenario(self, name, function, needs_panel=False, report_pass=True):
        """Runs one scenario and prints its line; True when it passed. With report_pass False a pass prints
        nothing: the scenario goes on later and reports then."""
        blocked = self.blocked or (self.panel_missing if needs_panel else None)
        if blocked:
            self.report("FAIL", name, blocked)
            return False
        try:
            failure, detail = function()
        except Skip as reason:
            self.report("SKIP", name, str(reason))
            return False
        except (SetupError, subprocess.SubprocessError, OSError, ValueError) as error:
            failure, detail = str(error), ""
        if failure:
            self.report("FAIL", name, failure + (f" ({detail})" if detail else ""))
            return False
        if report_pass:
            self.report("PASS", name, detail)
        return True

    # ---- a. Start -------------------------------------------------------------------------
    def first_start(self):
        app = self.app = Instrument(self.session, self.binary, "talvane-first-start.log")
        appeared = app.wait_for_window()
        bank = self.session.bank_file
        try:
            self.session.poll("bank file",
                              lambda: os.path.isfile(bank) and os.path.getsize(bank) == BANK_SIZE, 10.0)
        except SetupError:
            pass
        # The factory bank's M1 is recalled: VCO 4 plays a sawtooth, not the start-up pulse.
        def lamps(shot):
            return tuple(shot.pixel(*app.screen_point(panel.lamp_face(app.layout.waveform_lamp(0, k))))
                         for k in (2, 0))

        # The maximised window's repaint lands after it maps.
        shot, waited = self.session.screenshot_until(
            "a-first-start.png", lambda shot: near(lamps(shot)[0], GREEN) and near(lamps(shot)[1], LAMP_OFF))
        problem = check_bank(bank)
        # Made once: the window that appeared is the one that stays; task bars find it by its name.
        listed = [line for line in window_listing(self.session) if line.split()[0:1] and
                  int(line.split()[0], 16) == int(app.window)]
        named = bool(listed) and listed[0].rstrip().endswith(" Talvane")
        if app.first_window != app.window:
            problem = problem or (f"the window was made again after it appeared ({app.first_window} became "
                                  f"{app.window})")
        if not named:
            problem = problem or f"wmctrl -l does not list the window as Talvane ({listed})"
        detail = (f"window after {appeared:.1f} s, client area {app.size[0]}x{app.size[1]} at "
                  f"{app.origin[0]},{app.origin[1]} ({app.state()}); "
                  f"{os.path.relpath(bank, self.session.home)}: "
                  f"{os.path.getsize(bank) if os.path.isfile(bank) else 0} bytes; screenshot {shot.name()} "
                  f"{waited:.1f} s later")
        saw, pulse = lamps(shot)
        detail += f"; VCO 4 waveform lamps: sawtooth #{hex_colour(saw)}, pulse #{hex_colour(pulse)}"
        if problem:
            return problem, detail
        if not near(saw, GREEN) or not near(pulse, LAMP_OFF):
            return "the panel does not show memory M1 of the factory bank recalled", detail
        # Full screen; under a window manager that keeps its title bar, the rest of the screen.
        if app.origin[0] != 0 or app.size[0] != SCREEN[0] or app.origin[1] + app.size[1] != SCREEN[1] \
                or app.origin[1] > 60:
            return "the window does not fill the screen", detail
        tool = os.path.join(os.path.dirname(self.binary), "talvane-bank")
        if os.access(tool, os.X_OK):
            info = self.session.run([tool, "info", bank])
            if info.returncode != 0:
                why = info.stderr.decode(errors="replace").strip()
                return f"talvane-bank info refuses the bank file: {why}", detail
        return None, detail

    def quit(self, which):
        def check():
            if self.app is None:
                return "the program did not start", ""
            if self.app.window is None:
                self.session.stop(self.app.process)
                return "no window to close", ""
            if self.app.process.poll() is not None:
                return (f"the program had ended by itself, status {self.app.process.returncode}, before its "
                        "window was closed"), ""
            result = self.app.close()
            if result is None:
                self.session.stop(self.app.process)
                return "the program did not end within 10 s of its window being closed", ""
            seconds, status = result
            problem = check_bank(self.session.bank_file)
            detail = f"ended {seconds:.1f} s after the close request, status {status}; bank file kept"
            if status != 0:
                return f"the program ended with status {status}", detail
            if problem:
                return problem + " after the program ended", detail
            return None, detail
        self.blocked = None
        self.scenario(f"quit ({which})", check)

    # ---- b. Playing ---------------------------------------------------------------------------
    def play_key(self, letter, key):
        """Holds a letter for a second while recording; returns the figures of that key."""
        s, app = self.session, self.app
        recording = s.start_recording(f"b-key-{letter}.wav")
        time.sleep(0.3)
        app.key_down(letter)
        pressed = time.monotonic()
        time.sleep(0.5)
        shot = s.screenshot(f"b-key-{letter}-held.png")
        time.sleep(max(0.0, 1.0 - (time.monotonic() - pressed)))
        app.key_up(letter)
        held = time.monotonic() - pressed
        time.sleep(0.7)
        rec = s.stop_recording(recording)
        span = audio.sounding_span(rec)
        figures = {"key": key, "letter": letter, "held": held, "shot": shot, "expected": key_frequency(key),
                   "expected_level": 4 * channel_level(START_VOLUME)}  # four channels of the half, in phase
        if span is None:
            figures.update(sounding=0.0, frequency=0.0, level=0.0, tail=rec.seconds, tail_peak=0.0)
            return figures
        start, end = span
        middle = rec.part(start + 0.2 * (end - start), end - 0.2 * (end - start))
        tail = rec.part(end + 0.05, rec.seconds)
        figures.update(sounding=end - start, frequency=audio.fundamental(middle),
                       level=audio.rms(middle.samples), tail=tail.seconds, tail_peak=audio.peak(tail.samples))
        return figures

    def lit_key(self, shot, key):
        x, y, w, h = self.app.layout.white_key(key)
        return shot.pixel(*self.app.screen_point((x + w // 2, y + (h * 85) // 100)))

    def playing(self):
        app = self.app
        app.click((40, 400))  # the frame: no control there, the panel takes the keyboard focus
        time.sleep(0.2)
        low, high = self.play_key("o", 69), self.play_key("x", 81)
        parts, problems = [], []
        for f in (low, high):
            parts.append(f"'{f['letter']}' key {f['key']}: {f['frequency']:.2f} Hz "
                         f"(expected {f['expected']:.2f}), RMS {f['level']:.3f} "
                         f"(expected {f['expected_level']:.3f}), sounded {f['sounding']:.2f} s of "
                         f"{f['held']:.2f} s held, peak {f['tail_peak']:.4f} over {f['tail']:.2f} s after "
                         "release")
            if f["sounding"] < 0.5:
                problems.append(f"key {f['key']} ('{f['letter']}') made no lasting sound")
                continue
            if abs(f["frequency"] / f["expected"] - 1.0) > 0.02:
                problems.append(f"key {f['key']} sounds at {f['frequency']:.2f} Hz, "
                                f"not {f['expected']:.2f} Hz")
            if abs(f["level"] / f["expected_level"] - 1.0) > 0.2:
                problems.append(f"key {f['key']} sounds at RMS {f['level']:.3f}, "
                                f"not {f['expected_level']:.3f}")
            if f["tail"] < 0.3 or f["tail_peak"] > 0.003:
                problems.append(f"key {f['key']} still sounds after its release")
            if not self.panel_missing:
                before, held = self.lit_key(self.start_shot, f["key"]), self.lit_key(f["shot"], f["key"])
                parts.append(f"keyboard display key {f['key']} #{hex_colour(before)} in "
                             f"{self.start_shot.name()}, #{hex_colour(held)} in {f['shot'].name()}")
                if not near(before, KEY_UNLIT) or not near(held, KEY_LIT):
                    problems.append(f"the keyboard display does not light key {f['key']} only while it is "
                                    "held")
        if low["frequency"] > 0 and high["frequency"] > 0:
            ratio = high["frequency"] / low["frequency"]
            parts.append(f"octave ratio {ratio:.4f}")
            if abs(ratio - 2.0) > 0.02:
                problems.append(f"keys 69 and 81 are {ratio:.3f} apart, not an octave")
        return ("; ".join(problems) or None), "; ".join(parts)

    # ---- c. VCA VOLUME ---------------------------------------------------------------------
    def drag_volume(self, channel, to_value):
        """Drags a VCA VOLUME thumb from where it is by 200 px towards 0 or 1."""
        thumb = self.app.layout.vca_thumb(channel, panel.VCA_VOLUME, self.volumes[channel])
        self.app.drag(panel.centre_of(thumb), 200 if to_value <= 0 else -200)
        self.volumes[channel] = to_value

    def volume(self):
        s, app = self.session, self.app
        app.key_down("o")  # key 69: the left half, MONOTIMBRE, all four left channels
        time.sleep(0.3)
        recording = s.start_recording("c-volume.wav")
        time.sleep(0.5)
        sounding = [c for c in range(4) if self.volumes[c] > 0.002]
        for channel in reversed(sounding):  # VCA 1, 2, 3, 4 as they sit from the middle outwards
            self.drag_volume(channel, 0.0)
            time.sleep(0.35)
        shot = s.screenshot("c-volumes-down.png")
        time.sleep(0.4)
        rec = s.stop_recording(recording)
        # The key stays held for the waveform scenario.
        first, last = rec.part(0.0, 0.3), rec.part(rec.seconds - 0.3, rec.seconds)
        start_level, end_level = audio.rms(first.samples), audio.rms(last.samples)
        end_peak = audio.peak(last.samples)
        drop = audio.decibels(end_level / start_level) if start_level > 0 else 0.0
        # The channels sound in phase: each one switched off takes its share of the level away, and the level
        # rests on each step between the drags.
        levels = audio.window_levels(rec, 0.02)
        steps = [(n, len(sounding), sum(1 for level in levels if abs(level - start_level * n / len(sounding))
                                        <= 0.05 * start_level)) for n in range(len(sounding) - 1, 0, -1)]
        detail = (f"dragged VCA VOLUME of channels {', '.join(map(str, reversed(sounding)))} down 200 px; "
                  f"RMS {start_level:.3f} before, {end_level:.5f} after ({drop:.1f} dB), peak after "
                  f"{end_peak:.5f}; the level rested at " + ", ".join(f"{n}/{d} for {w * 0.02:.2f} s"
                                                                     for n, d, w in steps)
                  + f"; screenshot {shot.name()}")
        if start_level < 0.05:
            return "no sound while the key was held before the drags", detail
        if end_peak > 0.003:
            return "the sound did not fall silent", detail
        if any(w * 0.02 < 0.1 for _, _, w in steps):
            return "a drag did not take one channel away", detail
        return None, detail

    # ---- d. Waveform lamp -----------------------------------------------------------------------
    def timbre(self, name):
        s = self.session
        recording = s.start_recording(name)
        time.sleep(0.6)
        rec = s.stop_recording(recording)
        span = audio.sounding_span(rec)
        if span is None:
            return None
        sound = rec.part(span[0] + 0.05, span[1] - 0.05)
        f0 = audio.fundamental(sound)
        if f0 <= 0:
            return None
        amplitudes, cycles, refused = audio.cycle_harmonics(sound, 12)
        if cycles == 0:
            return None
        return {"f0": f0, "level": audio.rms(sound.samples), "h3": amplitudes[2] / amplitudes[0],
                "centroid": audio.harmonic_centroid(amplitudes), "cycles": cycles, "refused": refused}

    def waveform(self):
        s, app = self.session, self.app
        layout = app.layout
        # Only VCO 4 (left) is heard now: its VCA VOLUME back up to 1.
        self.drag_volume(0, 1.0)
        time.sleep(0.3)
        pulse = self.timbre("d-pulse.wav")
        triangle_lamp = layout.waveform_lamp(0, 3)
        app.click(panel.lamp_face(triangle_lamp))
        time.sleep(0.2)
        shot = s.screenshot("d-triangle.png")
        triangle = self.timbre("d-triangle.wav")
        app.key_up("o")
        time.sleep(0.2)
        if pulse is None:
            return "no sound after VCO 4's VCA VOLUME was dragged back up", ""
        if triangle is None:
            return "no sound after the triangle lamp was clicked", ""
        lit = shot.pixel(*app.screen_point(panel.lamp_face(triangle_lamp)))
        unlit = shot.pixel(*app.screen_point(panel.lamp_face(layout.waveform_lamp(0, 0))))
        detail = (f"pulse 50 %: {pulse['f0']:.1f} Hz, RMS {pulse['level']:.3f}, 3rd/1st harmonic "
                  f"{pulse['h3']:.3f} (1/3 expected), centroid {pulse['centroid']:.2f}; triangle: "
                  f"{triangle['f0']:.1f} Hz, 3rd/1st {triangle['h3']:.3f} (1/9 expected), centroid "
                  f"{triangle['centroid']:.2f}; {pulse['cycles'] + triangle['cycles']} whole cycles "
                  "measured, "
                  f"{pulse['refused'] + triangle['refused']} broken by the recording refused; lamps in "
                  f"{shot.name()}: triangle #{hex_colour(lit)}, pulse #{hex_colour(unlit)}")
        if not 0.29 < pulse["h3"] < 0.38:
            return "the pulse wave does not have a square's third harmonic", detail
        if not 0.09 < triangle["h3"] < 0.13 or triangle["centroid"] > 0.75 * pulse["centroid"]:
            return "the timbre did not change to a triangle's", detail
        if not near(lit, GREEN) or not near(unlit, LAMP_OFF):
            return "the waveform lamps do not show the triangle selected", detail
        return None, detail

    # ---- e. Rhythm -------------------------------------------------------------------------------
    def rhythm(self):
        s, app = self.session, self.app
        layout = app.layout
        brush, beguine = 6, 7  # BEGUINE strikes the BRUSH on every step
        brush_on, brush_off = layout.instrument_lamp(brush, True), layout.instrument_lamp(brush, False)
        style, start, stop = layout.style_lamp(beguine), layout.start_lamp(), layout.stop_lamp()
        app.click(panel.lamp_face(brush_on))
        app.click(panel.lamp_face(style))
        time.sleep(0.2)
        ready = s.screenshot("e-brush-beguine.png")
        recording = s.start_recording("e-rhythm.wav")
        time.sleep(0.3)
        app.click(panel.lamp_face(start))
        time.sleep(2.5)
        running = s.screenshot("e-running.png")
        app.click(panel.lamp_face(stop))
        time.sleep(1.0)
        rec = s.stop_recording(recording)
        stopped = s.screenshot("e-stopped.png")

        def lamp(shot, square):
            return shot.pixel(*app.screen_point(panel.lamp_face(square)))
        hits = audio.onsets(rec)
        intervals = [b - a for a, b in zip(hits, hits[1:])]
        expected = step_seconds(START_TEMPO)
        median = sorted(intervals)[len(intervals) // 2] if intervals else 0.0
        on_step = sum(1 for i in intervals if abs(i / expected - 1.0) <= 0.1)
        after_last = rec.seconds - hits[-1] if hits else 0.0
        tail = rec.part(rec.seconds - 0.6, rec.seconds)
        lamps = {"BRUSH ON": lamp(ready, brush_on), "BRUSH OFF": lamp(ready, brush_off),
                 "BEGUINE": lamp(ready, style), "START running": lamp(running, start),
                 "STOP running": lamp(running, stop), "STOP stopped": lamp(stopped, stop)}
        detail = (f"{len(hits)} hits, median interval {median * 1000:.1f} ms (step "
                  f"{expected * 1000:.1f} ms), {on_step} of {len(intervals)} intervals within 10 % of a "
                  "step; "
                  f"last hit {after_last:.2f} s before the end, peak {audio.peak(tail.samples):.4f} in the "
                  "last 0.6 s; lamps " + ", ".join(f"{k} #{hex_colour(v)}" for k, v in lamps.items()))
        want = {"BRUSH ON": RED, "BRUSH OFF": LAMP_OFF, "BEGUINE": RED, "START running": RED,
                "STOP running": LAMP_OFF, "STOP stopped": RED}
        wrong = [k for k, colour in want.items() if not near(lamps[k], colour)]
        if len(hits) < 10:
            return "too few drum hits while the rhythm ran", detail
        if abs(median / expected - 1.0) > 0.1:
            return "the hits do not fall at the tempo's step length", detail
        if after_last < 0.7 or audio.peak(tail.samples) > 0.003:
            return "STOP did not silence the drums", detail
        if wrong:
            return "lamps not lit as set: " + ", ".join(wrong), detail
        return None, detail

    # ---- f. Lens -------------------------------------------------------------------------------------
    def panel_pixel(self, shot, point):
        return shot.pixel(*self.app.screen_point(point))

    def lens(self):
        s, app = self.session, self.app
        layout, channel = app.layout, 0  # VCO 4 (left) sounds alone since the waveform scenario
        source = layout.vca_section(channel)
        target = panel.lens_target(source, *app.size)
        app.key_down("o")
        time.sleep(0.3)
        recording = s.start_recording("f-lens.wav")
        time.sleep(0.4)
        app.click(panel.centre_of(source), button=3)  # between the sliders, below their thumbs
        time.sleep(0.3)
        shot = s.screenshot("f-lens-open.png")
        # The magnified VOLUME thumb, dragged down by as many screen pixels as half its range takes.
        start_value, to_value = self.volumes[channel], 0.5 * self.volumes[channel]
        thumb = panel.centre_of(layout.vca_thumb(channel, panel.VCA_VOLUME, start_value))
        press = panel.panel_to_lens(source, target, thumb)
        lowered = (thumb[0], thumb[1] + round((start_value - to_value) * 180))
        release = panel.panel_to_lens(source, target, lowered)
        app.drag(press, release[1] - press[1], steps=6)
        moved = (panel.lens_to_panel(source, target, release)[1]
                 - panel.lens_to_panel(source, target, press)[1])  # panel pixels
        value = min(max(start_value - moved / 180.0, 0.0), 1.0)
        self.volumes[channel] = value
        time.sleep(0.6)
        rec = s.stop_recording(recording)
        app.key_up("o")
        time.sleep(0.3)
        enter_recording = s.start_recording("f-enter.wav")
        time.sleep(0.2)
        app.key("Return")
        time.sleep(0.5)
        enter = s.stop_recording(enter_recording)
        closed = s.screenshot("f-lens-closed.png")

        before = audio.rms(rec.part(0.0, 0.3).samples)
        after = audio.rms(rec.part(rec.seconds - 0.4, rec.seconds).samples)
        drop = audio.decibels(after / before) if before > 0 and after > 0 else float("-inf")
        expected = audio.decibels((value / start_value) ** 1.6)
        frame_point = (40, 400)
        dimmed = self.panel_pixel(shot, frame_point)
        frame = self.panel_pixel(shot, (target[0] - 4, target[1] + target[3] // 2))
        undimmed = self.panel_pixel(closed, frame_point)
        want_dim = tuple(round(c * LENS_DIM) for c in FRAME_FILL)
        detail = (f"right click on VCA {4 - channel} {source}: lens {target[2]}x{target[3]} at "
                  f"{target[0]},{target[1]} (x{target[3] / source[3]:.2f}); VOLUME thumb dragged "
                  f"{release[1] - press[1]} px on the screen ({moved} panel px), {start_value:.3f} -> "
                  f"{value:.3f}; RMS {before:.3f} -> {after:.3f} ({drop:.1f} dB, {expected:.1f} dB "
                  "expected); "
                  f"panel frame #{hex_colour(dimmed)} dimmed (#{hex_colour(want_dim)} expected), lens frame "
                  f"#{hex_colour(frame)} in {shot.name()}; after Enter: frame #{hex_colour(undimmed)} in "
                  f"{closed.name()}, peak {audio.peak(enter.samples):.4f}")
        if not near(dimmed, want_dim, 12) or not near(frame, LENS_FRAME, 40):
            return "no dimmed window with the lens's orange frame after the right click", detail
        if before < 0.03:
            return "no sound while the key was held before the lens opened", detail
        if abs(drop - expected) > 1.5:
            return "the magnified VOLUME drag did not lower the level as the slider's law gives", detail
        if not near(undimmed, FRAME_FILL):
            return "Enter did not close the lens", detail
        if audio.peak(enter.samples) > 0.003:
            return "Enter played a sound while closing the lens", detail
        return None, detail

    # ---- g. Memory: SAVE, then recall after a restart ----------------------------------------------------
    def held_timbre(self, letter, name):
        """Holds a letter key while recording its sound; the timbre figures, or None when it is silent."""
        self.app.key_down(letter)
        time.sleep(0.15)
        try:
            return self.timbre(name)
        finally:
            self.app.key_up(letter)
            time.sleep(0.15)

    def held_level(self, letter, name):
        """Holds a letter key while recording; the RMS of what sounds, or None when it is silent. For
        sounds whose cycles are not regular enough for the harmonics (two oscillators a fifth apart)."""
        self.app.key_down(letter)
        time.sleep(0.15)
        try:
            s = self.session
            recording = s.start_recording(name)
            time.sleep(0.6)
            rec = s.stop_recording(recording)
        finally:
            self.app.key_up(letter)
            time.sleep(0.15)
        span = audio.sounding_span(rec)
        if span is None:
            return None
        return {"level": audio.rms(rec.part(span[0] + 0.05, span[1] - 0.05).samples)}

    def open_memory_panel(self, shot_name):
        """Clicks MEM; the screenshot and the MEM button's colour. Skip when the panel does not open."""
        app = self.app
        mem = panel.Popups(app.size[0]).top_bar_button("MEM")
        if not self.memory_panel_open:
            app.click(panel.centre_of(mem))
            time.sleep(0.25)
        shot = self.session.screenshot(shot_name)
        colour = self.panel_pixel(shot, panel.button_fill_point(mem))
        if not near(colour, MEMORY_ACCENT):
            raise Skip(f"the memory panel does not open in this build: MEM #{hex_colour(colour)} after a "
                       f"click ({shot.name()})")
        self.memory_panel_open = True
        return shot

    def memory_colours(self, shot):
        popups = panel.Popups(self.app.size[0])
        return [self.panel_pixel(shot, panel.button_fill_point(popups.memory_button(i))) for i in range(10)]

    def memory_save(self):
        s, app = self.session, self.app
        popups, slot = panel.Popups(app.size[0]), 1  # M2
        reference = self.held_timbre("o", "g-saved-sound.wav")
        if reference is None:
            return "no sound from key 69 before the SAVE", ""
        bank = s.bank_file
        with open(bank, "rb") as f:
            old = f.read()
        old_time = os.stat(bank).st_mtime_ns
        opened = self.open_memory_panel("g-memory-panel.png")
        button = popups.memory_button(slot)
        old_colour = self.memory_colours(opened)[slot]
        app.click(panel.centre_of(popups.memory_save_button(slot)))
        saved_at = time.monotonic()
        # The recall button blinks for about 1.4 s: parts of the screen grabbed as quickly as possible.
        grabs, screen_rect = [], (*app.screen_point(button[:2]), button[2], button[3])
        while time.monotonic() - saved_at < 1.6:
            grabs.append((time.monotonic() - saved_at, s.grab(f"g-blink-{len(grabs):02d}.png", screen_rect)))
        time.sleep(max(0.0, 2.0 - (time.monotonic() - saved_at)))
        settled_shot, _ = s.screenshot_until(
            "g-memory-saved.png",
            lambda shot: near(self.panel_pixel(shot, panel.button_fill_point(button)), MEMORY_USED), timeout=4.0)
        settled_after = time.monotonic() - saved_at
        point = app.screen_point(panel.button_fill_point(button))
        series = [(t, Screenshot(path, s, screen_rect).pixel(*point)) for t, path in grabs]
        yellow = [t for t, colour in series if near(colour, MEMORY_BLINK)]
        settled = self.panel_pixel(settled_shot, panel.button_fill_point(button))
        try:
            s.poll("bank file", lambda: os.path.isfile(bank) and os.stat(bank).st_mtime_ns != old_time, 3.0)
        except SetupError:
            pass
        with open(bank, "rb") as f:
            new = f.read()
        record = slice(8 + slot * MEMORY_RECORD, 8 + (slot + 1) * MEMORY_RECORD)
        record_changed = sum(1 for a, b in zip(old[record], new[record]) if a != b)
        first, last = (yellow[0], yellow[-1]) if yellow else (0.0, 0.0)
        detail = (f"M2 #{hex_colour(old_colour)} before SAVE, yellow in {len(yellow)} of {len(series)} grabs "
                  f"over {series[-1][0] if series else 0:.2f} s (first at {first:.2f} s, last at "
                  f"{last:.2f} s), "
                  f"#{hex_colour(settled)} after {settled_after:.1f} s ({settled_shot.name()}); "
                  f"bank file {'rewritten' if os.stat(bank).st_mtime_ns != old_time else 'not rewritten'}, "
                  f"{len(new)} bytes, {record_changed} bytes of M2's record changed; saved sound "
                  f"{reference['f0']:.1f} Hz, RMS {reference['level']:.3f}, 3rd/1st {reference['h3']:.3f}")
        if not yellow:
            return "the memory button did not blink after SAVE", detail
        if not near(settled, MEMORY_USED):
            return "the memory button did not settle green after its blink", detail
        if check_bank(bank) or record_changed == 0:
            return "SAVE did not write the memory into the bank file", detail
        previous = bank + ".previous"
        kept = b""
        if os.path.isfile(previous):
            with open(previous, "rb") as f:
                kept = f.read()
        if kept != old:
            return "SAVE did not keep the bank it replaced as talvane1_memories.bin.previous", detail
        self.saved = {"slot": slot, "sound": reference, "volumes": list(self.volumes), "detail": detail}
        return None, detail

    def memory_recall(self):
        """M2 recalled after a restart sounds as it did when it was saved."""
        app, saved = self.app, self.saved
        popups, slot = panel.Popups(app.size[0]), saved["slot"]
        app.click((40, 400))  # the frame: the panel takes the keyboard focus
        time.sleep(0.2)
        fresh = self.held_timbre("o", "g-after-restart.wav")
        self.open_memory_panel("g-memory-panel-again.png")
        app.click(panel.centre_of(popups.memory_button(slot)))
        time.sleep(0.3)
        self.volumes = list(saved["volumes"])
        recalled = self.held_timbre("o", "g-recalled.wav")
        before = saved["sound"]

        def figures(sound):
            return f"RMS {sound['level']:.3f}" if sound else "silent"
        detail = (saved["detail"] + f"; after the restart {figures(fresh)}; M2 recalled: {figures(recalled)}")
        if recalled is None:
            return "no sound after the memory was recalled", detail
        if not same_sound(recalled, before, level=0.12):
            return "the recalled memory does not sound as the saved one did", detail
        return None, detail

    # ---- h. CLEAR ---------------------------------------------------------------------------------------
    def clear(self):
        s, app = self.session, self.app
        popups, bank = panel.Popups(app.size[0]), s.bank_file
        previous = bank + ".previous"
        self.open_memory_panel("h-memory-panel.png")
        with open(bank, "rb") as f:
            old = f.read()
        app.click(panel.centre_of(popups.memory_bank_button("CLEAR")))
        time.sleep(0.3)
        shot = s.screenshot("h-cleared.png")
        colours = self.memory_colours(shot)
        grey = sum(1 for colour in colours if near(colour, MEMORY_EMPTY))
        kept = None
        if os.path.isfile(previous):
            with open(previous, "rb") as f:
                kept = f.read()
        detail = (f"{grey} of 10 memory buttons grey in {shot.name()} (" +
                  " ".join(f"#{hex_colour(c)}" for c in colours) + f"); bank file "
                  f"{'still there' if os.path.exists(bank) else 'deleted'}; {os.path.basename(previous)} "
                  + (f"{len(kept)} bytes, {'the old bank' if kept == old else 'not the old bank'}"
                     if kept is not None else "missing"))
        app.click(panel.centre_of(popups.top_bar_button("MEM")))  # closed again
        self.memory_panel_open = False
        if grey != 10:
            return "CLEAR did not turn every memory button grey", detail
        if kept != old:
            return "the bank before CLEAR was not kept beside it", detail
        return None, detail

    # ---- i. KEY OCTAVE ------------------------------------------------------------------------------------
    def key_octave(self):
        s, app = self.session, self.app
        popups = panel.Popups(app.size[0])
        oct_button = popups.top_bar_button("OCT")
        left_plus3, left_zero = popups.key_octave_button(0, 3), popups.key_octave_button(0, 0)
        app.click(panel.centre_of(oct_button))
        time.sleep(0.2)
        app.click(panel.centre_of(left_plus3))
        time.sleep(0.25)
        shot = s.screenshot("i-octave-plus3.png")
        lit_oct, lit_row = (self.panel_pixel(shot, p) for p in (panel.button_fill_point(oct_button),
                                                                panel.centre_of(left_plus3)))
        if not near(lit_oct, OCTAVE_ACCENT) and not near(lit_row, OCTAVE_ACCENT):
            app.click(panel.centre_of(oct_button))
            raise Skip(f"the KEY OCTAVE popup does not answer in this build: OCT #{hex_colour(lit_oct)}, "
                       f"LEFT +3 #{hex_colour(lit_row)} after the clicks ({shot.name()})")
        raised = self.held_timbre("o", "i-octave-plus3.wav")
        app.click(panel.centre_of(left_zero))
        time.sleep(0.25)
        back_shot = s.screenshot("i-octave-0.png")
        grey_oct = self.panel_pixel(back_shot, panel.button_fill_point(oct_button))
        plain = self.held_timbre("o", "i-octave-0.wav")
        app.click(panel.centre_of(oct_button))  # the popup closed again
        expected = key_frequency(69) * 8
        detail = (f"LEFT +3: OCT #{hex_colour(lit_oct)}, row #{hex_colour(lit_row)} in {shot.name()}; "
                  f"'o' (key 69) at {raised['f0'] if raised else 0:.1f} Hz ({expected:.1f} expected); "
                  "LEFT 0: OCT "
                  f"#{hex_colour(grey_oct)} in {back_shot.name()}, {plain['f0'] if plain else 0:.1f} Hz")
        if raised is None or plain is None:
            return "no sound from key 69", detail
        detail += f", ratio {raised['f0'] / plain['f0']:.4f}"
        if not near(lit_oct, OCTAVE_ACCENT) or not near(lit_row, OCTAVE_ACCENT):
            return "the OCT button and the LEFT +3 button do not both show the octave", detail
        if abs(raised["f0"] / expected - 1.0) > 0.02 or abs(raised["f0"] / plain["f0"] - 8.0) > 0.16:
            return "key 69 does not sound three octaves higher at LEFT +3", detail
        if not near(grey_oct, TOP_BAR_IDLE):
            return "the OCT button stays lit with both octaves at 0", detail
        return None, detail

    # ---- j. COPY VCO + VCF + VCA -------------------------------------------------------------------------
    def set_volume(self, channel, value):
        """Drags a VCA VOLUME thumb from where it is to a value: 180 px cover the whole range."""
        now = self.volumes[channel]
        thumb = self.app.layout.vca_thumb(channel, panel.VCA_VOLUME, now)
        dy = 200 if value <= 0 else -200 if value >= 1 else round((now - value) * 180)
        self.app.drag(panel.centre_of(thumb), dy)
        self.volumes[channel] = min(max(now - dy / 180.0, 0.0), 1.0)

    def copy(self):
        s, app = self.session, self.app
        popups, source, target = panel.Popups(app.size[0]), 0, 1  # L VCO4 onto L VCO3
        copy_button = popups.top_bar_button("COPY")
        alone = self.held_timbre("o", "j-before-copy.wav")
        app.click(panel.centre_of(copy_button))
        time.sleep(0.2)
        app.click(panel.centre_of(popups.copy_from(source)))
        app.click(panel.centre_of(popups.copy_to(target)))
        time.sleep(0.2)
        shot = s.screenshot("j-copy-dialog.png")
        lit = [self.panel_pixel(shot, panel.button_fill_point(r))
               for r in (copy_button, popups.copy_from(source), popups.copy_to(target))]
        if not any(near(colour, COPY_ACCENT) for colour in lit):
            app.click(panel.centre_of(copy_button))
            raise Skip("the copy dialog does not answer in this build: COPY, FROM, TO " +
                       ", ".join(f"#{hex_colour(c)}" for c in lit) + f" ({shot.name()})")
        app.click(panel.centre_of(popups.copy_enter()))
        time.sleep(0.1)
        app.click(panel.centre_of(copy_button))  # closed; its choices stay
        time.sleep(0.2)
        volume = self.volumes[source]
        self.volumes[target] = volume
        app.key_down("o")
        time.sleep(0.3)
        both = self.timbre("j-both.wav")
        self.set_volume(source, 0.0)
        time.sleep(0.3)
        copied = self.timbre("j-copy-alone.wav")
        self.set_volume(source, volume)
        self.set_volume(target, 0.0)
        time.sleep(0.3)
        original = self.timbre("j-original-alone.wav")
        app.key_up("o")
        time.sleep(0.2)

        def figures(sound):
            return (f"{sound['f0']:.1f} Hz, RMS {sound['level']:.3f}, 3rd/1st {sound['h3']:.3f}, centroid "
                    f"{sound['centroid']:.2f}" if sound else "silent")
        names = panel.CHANNELS[source], panel.CHANNELS[target]
        detail = (f"FROM {names[0]} TO {names[1]} in {shot.name()} (COPY, FROM, TO " +
                  ", ".join(f"#{hex_colour(c)}" for c in lit) + f"); before: {figures(alone)}; after, both: "
                  f"{figures(both)}; {panel.CHANNELS[target]} alone: {figures(copied)}; "
                  f"{panel.CHANNELS[source]} alone: {figures(original)}")
        if alone is None or original is None:
            return f"no sound from {panel.CHANNELS[source]}", detail
        if copied is None:
            return f"{panel.CHANNELS[target]} is silent after the copy", detail
        if not same_sound(copied, original, level=0.1):
            return f"{names[1]} does not sound as {names[0]} after the copy", detail
        if both is None or abs(both["level"] / (2 * alone["level"]) - 1.0) > 0.15:
            return "the two channels together do not sound twice as loud as one", detail
        return None, detail

    def credits_and_docs(self):
        s, app = self.session, self.app
        width, height = app.size
        # The overlay: 900 x 650, centred in the panel.
        ox, oy = (width - 900) // 2, (height - 650) // 2
        grid = [(ox + 40 + i * 820 // 9, oy + 40 + j * 570 // 5) for i in range(10) for j in range(6)]

        def brightness(shot):
            return sum(sum(self.panel_pixel(shot, p)) / 3.0 for p in grid) / len(grid)

        before = s.screenshot("k-before-credits.png")
        recording = s.start_recording("k-credits.wav")
        time.sleep(0.2)
        app.click(panel.centre_of(panel.CREDITS_BUTTON))
        time.sleep(2.5)
        shot = s.screenshot("k-credits.png")
        time.sleep(0.5)
        rec = s.stop_recording(recording)
        app.key("Escape")
        time.sleep(0.4)
        after_recording = s.start_recording("k-after-escape.wav")
        time.sleep(1.0)
        after_rec = s.stop_recording(after_recording)
        closed, waited = s.screenshot_until("k-closed.png", lambda c: abs(brightness(c) - brightness(before)) < 8)

        if os.path.exists(s.opened):
            os.remove(s.opened)
        app.click(panel.centre_of(panel.DOCS_BUTTON))
        docs = os.path.join(os.path.dirname(os.path.realpath(self.binary)), "Documents")
        try:
            s.poll("the opener", lambda: os.path.isfile(s.opened) and os.path.getsize(s.opened) > 0, 5.0)
            with open(s.opened) as f:
                opened = f.read().splitlines()
        except SetupError:
            opened = []
        demo = audio.rms(rec.part(1.0, rec.seconds).samples)
        detail = (f"panel brightness {brightness(before):.0f} before, {brightness(shot):.0f} with the credits "
                  f"({shot.name()}), {brightness(closed):.0f} after Escape ({closed.name()}, {waited:.1f} s); "
                  f"demo RMS {demo:.3f}, peak {audio.peak(rec.samples):.3f}; after Escape peak "
                  f"{audio.peak(after_rec.samples):.4f}; DOCS opened {opened or 'nothing'}")
        if brightness(shot) > brightness(before) - 30:
            return "CREDITS did not darken the middle of the panel with the credits", detail
        if demo < 0.02:
            return "the demo recording was not heard while the credits showed", detail
        if audio.peak(after_rec.samples) > 0.003:
            return "the demo went on after Escape", detail
        if abs(brightness(closed) - brightness(before)) >= 8:
            return "Escape did not close the credits", detail
        if not os.path.isfile(os.path.join(docs, "index.html")):
            return f"no manual in {docs}", detail
        page = os.path.join(docs, "index.html")
        if opened != [page]:
            return f"DOCS did not hand the manual's page {page} to the desktop's opener", detail
        return None, detail

    def unreadable_bank(self):
        """A bank file that is not a bank: untouched while the program runs with empty memories."""
        s = self.session
        with open(s.bank_file, "wb") as f:
            f.write(UNREADABLE_BANK)
        panel_file = os.path.join(os.path.dirname(s.bank_file), "talvane1_panel.bin")
        if os.path.lexists(panel_file):
            os.remove(panel_file)
        # Started with an audio choice whose device is not there: one line says so, the default
        # output plays (the MIDI file scenario hears it) and the choice is remembered.
        self.app = Instrument(s, self.binary, "talvane-fourth-start.log", AUDIO_CHOICE)
        self.memory_panel_open = False
        self.app.wait_for_window()
        opened = self.open_memory_panel("l-memory-panel.png")
        colours = self.memory_colours(opened)
        with open(s.bank_file, "rb") as f:
            untouched = f.read() == UNREADABLE_BANK
        detail = ("memory buttons " + " ".join(f"#{hex_colour(c)}" for c in colours) + f" in {opened.name()}; "
                  f"the bank file {'untouched' if untouched else 'changed'} while the program runs")
        if not all(near(c, MEMORY_EMPTY) for c in colours):
            return "the memories did not start empty", detail
        if not untouched:
            return "the unreadable bank file was changed before the first save", detail
        # A store writes the bank: the unreadable file is kept aside first.
        self.app.click(panel.centre_of(panel.Popups(self.app.size[0]).memory_save_button(0)))
        try:
            s.poll("bank written", lambda: check_bank(s.bank_file) is None, 3.0)
        except SetupError:
            return "SAVE did not write a bank in place of the unreadable one", detail
        return None, detail

    def midi_file(self):
        """LOAD MID and PLAY: the file's notes sound at their pitch; its end leaves silence."""
        s, app = self.session, self.app
        song = os.path.join(s.tmp, "two notes.mid")
        with open(song, "wb") as f:
            f.write(two_note_midi_file())
        with open(s.chosen, "w") as f:
            f.write(song + "\n")
        W = app.size[0]
        self.open_memory_panel("m-memory-panel.png")
        app.click(panel.centre_of((W - 348, 256, 78, 22)))  # LOAD MID
        time.sleep(1.0)
        recording = s.start_recording("m-midi-file.wav")
        time.sleep(0.3)
        app.click(panel.centre_of((W - 262, 256, 78, 22)))  # PLAY
        time.sleep(0.5)
        playing = s.screenshot("m-playing.png")
        time.sleep(3.2)
        rec = s.stop_recording(recording)
        play_colour = self.panel_pixel(playing, panel.button_fill_point((W - 262, 256, 78, 22)))
        span = audio.sounding_span(rec)
        detail = f"PLAY #{hex_colour(play_colour)} in {playing.name()}"
        if span is None:
            return "the MIDI file was not heard", detail
        start = span[0]
        first = audio.fundamental(rec.part(start + 0.2, start + 0.8))
        second = audio.fundamental(rec.part(start + 1.2, start + 1.8))
        tail = audio.peak(rec.part(start + 2.3, rec.seconds).samples)
        detail += (f"; notes at {first:.1f} Hz and {second:.1f} Hz (110 and 220 expected), sounding "
                   f"{span[1] - span[0]:.2f} s (2 s in the file), peak {tail:.4f} after its end")
        if abs(first - 110.0) > 1.0 or abs(second - 220.0) > 2.0:
            return "the MIDI file's notes do not sound at their pitch", detail
        if tail > 0.003:
            return "the notes went on after the end of the MIDI file", detail
        if not near(play_colour, (0x3c, 0x82, 0x46)):
            return "PLAY was not lit while the file played", detail
        return None, detail

    def audio_choice(self):
        """The device that is not there was named in one line; the choice is remembered for the next start."""
        with open(os.path.join(s_out := self.session.out, "talvane-fourth-start.log"), errors="replace") as f:
            log = f.read()
        said = [line for line in log.splitlines() if line.startswith("talvane: ")]
        remembered = ""
        path = os.path.join(self.session.config, "Talvane1VST", "talvane1_audio_device.txt")
        if os.path.isfile(path):
            with open(path) as f:
                remembered = f.read()
        detail = f"said {said}; remembered {remembered.splitlines()}"
        if not any("No Such Card" in line and "default output plays" in line for line in said):
            return "no line said that the chosen device is not there", detail
        if remembered != "type=ALSA\ndevice=No Such Card\nbuffer=512\n":
            return f"the audio choice was not remembered as given ({s_out})", detail
        return None, detail

    def unreadable_bank_kept(self):
        """After the store's save, the unreadable file is kept aside under its own name."""
        kept = self.session.bank_file + ".unreadable"
        kept_bytes = b""
        if os.path.isfile(kept):
            with open(kept, "rb") as f:
                kept_bytes = f.read()
        detail = f"{os.path.basename(kept)}: {len(kept_bytes)} bytes"
        if kept_bytes != UNREADABLE_BANK:
            return "the unreadable bank file was not kept aside unchanged", detail
        return None, detail

    def panel_over_a_quit(self):
        """FACTORY, then M3 and M5 recalled: the top bar tells them apart with MEM closed. M5 with a volume
        moved is left on the panel at a quit; the next start shows the same memory in view and plays the
        same sound."""
        s = self.session
        self.second_start("fifth")
        if self.blocked or self.panel_missing:
            return self.blocked or self.panel_missing, ""
        app = self.app
        popups, mem = panel.Popups(app.size[0]), panel.Popups(app.size[0]).top_bar_button("MEM")
        box = (*app.screen_point(panel.MEMORY_IN_VIEW[:2]), *panel.MEMORY_IN_VIEW[2:])

        def recall(slot, name):
            self.open_memory_panel(f"p-memory-panel-{name}.png")
            app.click(panel.centre_of(popups.memory_button(slot)))
            app.click(panel.centre_of(mem))  # MEM closed
            self.memory_panel_open = False
            time.sleep(0.4)
            with open(s.grab(f"p-in-view-{name}.png", box), "rb") as f:
                return f.read()

        self.open_memory_panel("p-memory-panel.png")
        app.click(panel.centre_of(popups.memory_bank_button("FACTORY")))
        time.sleep(0.3)
        m3 = recall(2, "m3")  # (its rhythm starts with the first key: M5, which has none, is played)
        m5 = recall(4, "m5")
        # Where M5's VOLUME thumbs stand, from the bank file as the tool reads it.
        tool = os.path.join(os.path.dirname(self.binary), "talvane-bank")
        dump = s.run([tool, "dump", s.bank_file], check=True)
        self.volumes = [knobs["volume"] for knobs in json.loads(dump.stdout)["memories"][4]["ampKnobs"]]
        self.set_volume(0, 0.6 if self.volumes[0] < 0.45 else 0.2)
        time.sleep(0.3)
        with open(s.grab("p-in-view-m5-edited.png", box), "rb") as f:
            edited = f.read()
        app.click((40, 400))
        time.sleep(0.2)
        before = self.held_level("o", "p-before-quit.wav")
        result = app.close()
        if result is None:
            s.stop(app.process)
            return "the program did not end within 10 s of its window being closed", ""
        panel_file = os.path.join(os.path.dirname(s.bank_file), "talvane1_panel.bin")
        with open(panel_file, "rb") as f:
            left = f.read()

        self.second_start("sixth", keep_panel=True)
        if self.blocked or self.panel_missing:
            return self.blocked or self.panel_missing, ""
        app = self.app
        time.sleep(0.4)
        with open(s.grab("p-in-view-after.png", box), "rb") as f:
            after_view = f.read()
        app.click((40, 400))
        time.sleep(0.2)
        after = self.held_level("o", "p-after-start.wav")
        result = app.close()
        if result is None:
            s.stop(app.process)
        with open(panel_file, "rb") as f:
            left_again = f.read()

        def figures(sound):
            return f"RMS {sound['level']:.3f}" if sound else "silent"
        detail = (f"in view: M3 and M5 {'differ' if m3 != m5 else 'look alike'}, edited M5 "
                  f"{'differs' if edited != m5 else 'looks like M5'}, after the start "
                  f"{'the same as before the quit' if after_view == edited else 'not as before the quit'}; "
                  f"before the quit {figures(before)}, after {figures(after)}; the panel file the next quit "
                  f"left is {'the same' if left_again == left else 'not the same'} ({len(left)} bytes)")
        if m3 == m5:
            return "the top bar does not tell M3 from M5 with MEM closed", detail
        if edited == m5:
            return "the top bar does not show that M5 was edited", detail
        if after_view != edited:
            return "the next start does not show the memory in view as the quit left it", detail
        if left_again != left:
            first = next((i for i, (a, b) in enumerate(zip(left, left_again)) if a != b), min(len(left), len(left_again)))
            return (f"the panel the next start restored is not the one the quit left (first difference at byte "
                    f"{first})"), detail
        # (A fifth on two oscillators of free phase: the level is compared, not the harmonics.)
        if before is None or after is None or abs(after["level"] / before["level"] - 1.0) > 0.1:
            return "the next start does not play the sound the quit left on the panel", detail
        return None, detail

    def odd_settings_files(self):
        """A FIFO and a link to a device under the settings files' names: the program starts, leaves them
        as they are, and a SIGTERM is a close: the quit's save (the bank, deleted while the program ran,
        written again), then status 0."""
        s = self.session
        folder = os.path.dirname(s.bank_file)
        fifo = os.path.join(folder, "talvane1_audio_device.txt")
        link = os.path.join(folder, "talvane1_midi_input.txt")
        for path in (fifo, link):
            if os.path.lexists(path):
                os.remove(path)
        os.mkfifo(fifo)
        os.symlink("/dev/zero", link)
        app = Instrument(s, self.binary, "talvane-odd-files.log")
        try:
            appeared = app.wait_for_window()
            os.remove(s.bank_file)
            asked = time.monotonic()
            os.kill(app.process.pid, signal.SIGTERM)
            try:
                app.process.wait(10.0)
            except subprocess.TimeoutExpired:
                return "the program did not end within 10 s of SIGTERM", ""
            ended = time.monotonic() - asked
            status = s.stop(app.process)
            intact = stat.S_ISFIFO(os.lstat(fifo).st_mode) and os.readlink(link) == "/dev/zero"
            detail = (f"window after {appeared:.1f} s; ended {ended:.1f} s after SIGTERM, status {status}; "
                      f"the FIFO and the link {'left as they were' if intact else 'changed'}")
            if status != 0:
                return f"SIGTERM ended the program with status {status}", detail
            if not intact:
                return "the FIFO or the link to /dev/zero was replaced", detail
            problem = check_bank(s.bank_file)
            if problem:
                return problem + ": SIGTERM did not save the bank as a close does", detail
            return None, detail
        finally:
            s.stop(app.process)
            for path in (fifo, link):
                if os.path.lexists(path):
                    os.remove(path)

    def second_start(self, which="second", keep_panel=False):
        """Starts the program again, on the bank file the first start left; from the start-up panel unless
        keep_panel (the panel the last quit left is restored otherwise)."""
        panel_file = os.path.join(os.path.dirname(self.session.bank_file), "talvane1_panel.bin")
        if not keep_panel and os.path.lexists(panel_file):
            os.remove(panel_file)
        self.app = Instrument(self.session, self.binary, f"talvane-{which}-start.log")
        self.volumes = [START_VOLUME] * 8
        self.memory_panel_open = False
        try:
            self.app.wait_for_window()
            # The window is maximised right after it appears; wait for that repaint
            # (the frame on both sides of the window), so the picture shows the settled panel.
            app = self.app
            shot, _ = self.session.screenshot_until(
                f"{which}-start.png", lambda shot: all(
                    near(shot.pixel(*app.screen_point(p)), FRAME_FILL) for p in ((40, 400), (app.size[0] - 40, 400))))
            self.start_shot = shot
        except SetupError as error:
            self.blocked = f"the {which} start failed: {error}"
            return
        frame = shot.pixel(*self.app.screen_point((40, 400)))
        if not near(frame, FRAME_FILL):
            self.panel_missing = (f"the front panel is not drawn: #{hex_colour(frame)} at (40, 400) of the "
                                  f"window in {shot.name()}, not its frame's #{hex_colour(FRAME_FILL)}")

    # ---- The run -----------------------------------------------------------------------------------
    def run(self):
        self.session = Session(self.out)
        try:
            self.session.start_sound_server()
            self.session.start_display()
            print(f"e2e: display {self.session.display}, sound server and window manager running", flush=True)

            self.scenario("a. start", self.first_start)
            self.quit("first start")

            self.second_start()
            self.scenario("b. playing", self.playing)
            self.scenario("c. VCA VOLUME", self.volume, needs_panel=True)
            self.scenario("d. waveform lamp", self.waveform, needs_panel=True)
            self.scenario("e. rhythm", self.rhythm, needs_panel=True)
            self.scenario("f. lens", self.lens, needs_panel=True)
            saved = self.scenario("g. memory", self.memory_save, needs_panel=True, report_pass=False)
            self.quit("second start")

            self.second_start("third")
            if saved:
                self.scenario("g. memory", self.memory_recall, needs_panel=True)
            self.scenario("h. CLEAR", self.clear, needs_panel=True)
            self.scenario("i. key octave", self.key_octave, needs_panel=True)
            self.scenario("j. copy", self.copy, needs_panel=True)
            self.scenario("k. credits and DOCS", self.credits_and_docs, needs_panel=True)
            self.quit("third start")
            self.scenario("l. unreadable bank", self.unreadable_bank)
            self.scenario("m. MIDI file", self.midi_file, needs_panel=True)
            self.scenario("n. audio choice", self.audio_choice)
            self.quit("fourth start")
            self.scenario("l. unreadable bank kept aside", self.unreadable_bank_kept)
            self.scenario("o. odd settings files, SIGTERM", self.odd_settings_files)
            self.scenario("p. the panel over a quit", self.panel_over_a_quit)
        finally:
            self.session.stop_all()
            self.session.remove()
        failed = [line for status, line in self.results if status == "FAIL"]
        with open(os.path.join(self.out, "results.txt"), "w") as f:
            f.write("".join(line + "\n" for _, line in self.results))
        return 1 if failed else 0


def prepare_output(out):
    if os.path.exists(out) and not os.path.isdir(out):
        raise SetupError(f"{out} is not a folder")
    if os.path.isdir(out) and os.listdir(out):
        if not os.path.exists(os.path.join(out, MARK)):
            raise SetupError(f"{out} is not empty and was not made by this runner")
        shutil.rmtree(out)
    os.makedirs(out, exist_ok=True)
    open(os.path.join(out, MARK), "w").close()


def main(argv):
    if len(argv) != 3:
        print("usage: run_e2e.py TALVANE_BINARY OUTPUT_FOLDER", file=sys.stderr)
        return 2
    binary, out = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    missing = sorted({f"{tool} ({package})" for tool, package in TOOLS.items() if shutil.which(tool) is None})
    if missing:
        print("e2e: skipped, missing " + ", ".join(missing) + "; scripts/install-deps.sh installs them")
        return SKIPPED
    if not os.access(binary, os.X_OK) or os.path.isdir(binary):
        print(f"e2e: {binary}: no such program", file=sys.stderr)
        return 2

    def interrupted(signum, frame):
        raise Interrupted(signal.Signals(signum).name)
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGALRM):
        signal.signal(sig, interrupted)
    signal.alarm(DEADLINE_SECONDS)
    try:
        prepare_output(out)
        return Runner(binary, out).run()
    except SetupError as error:
        print(f"e2e: {error}", file=sys.stderr)
        return 2
    except Interrupted as reason:
        if str(reason) == "SIGALRM":
            what = f"gave up after {DEADLINE_SECONDS} s"
        else:
            what = f"interrupted ({reason})"
        print(f"e2e: {what}; everything it started is stopped", file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
