#!/usr/bin/env python3
"""What the running instrument costs on the desktop: start-up, resident
memory and main-thread CPU, and whether painting only what changed leaves
anything stale on the screen.

    panel_footprint.py TALVANE_BINARY OUTPUT_FOLDER [--display N]

Runs the program on a virtual 1920 x 1080 display with a window manager and a
paced PulseAudio null sink (as run_e2e.py does, in a temporary HOME of its own;
TMPDIR decides where). Prints one line per figure:

  window after        seconds from the start to the main window, and from the end of the splash's 3 s
                      (goal 0.3 s or less)
  rss window          VmRSS with the main window open and settled (goal 40 MB or less)
  idle                CPU of the whole process and of its main thread over 10 s, in % of one core
  midi file           main-thread CPU over 10 s while a dense 8-voice MIDI file plays (goal 3 % or less)
  held letters        main-thread CPU over 10 s with eight letters held
  credits shown       seconds from the CREDITS click to the overlay on the screen (goal 0.3 s)
  credits             main-thread CPU over 5 s of credits, VmRSS during them
  rss before credits  VmRSS just before CREDITS (the MIDI file loaded and played meanwhile)
  rss after credits   VmRSS 4 s after they close (goal within 5 MB of it)
  stale pixels        pixels that differ between the screen after those partial repaints and after a
                      repaint of the whole window (goal 0)

Screenshots and the program's log are left in OUTPUT_FOLDER.
"""
import os
import struct
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_geometry as panel  # noqa: E402
import run_e2e as e2e  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "generators"))
import midikit  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def dense_midi_file(seconds=40.0):
    """Format 0, 120 BPM, 480 ticks a beat: eight voices, each stepping to a new key every 0.25 s, staggered."""
    tpb, tempo = 480, 500000
    ticks_per_second = tpb * 1e6 / tempo
    bases = [50, 55, 60, 64, 79, 83, 86, 91]
    events = []
    for voice, base in enumerate(bases):
        t, step, key = 0.03 * voice, 0, base
        events.append((t, 1, key))
        while t + 0.25 < seconds:
            t += 0.25
            step += 1
            new = base + (step * (voice + 1)) % 5
            events.append((t, 0, key))
            events.append((t, 1, new))
            key = new
        events.append((seconds, 0, key))
    events.sort()
    track = bytearray(b"\x00\xff\x51\x03" + tempo.to_bytes(3, "big"))
    last = 0
    for t, on, key in events:
        tick = round(t * ticks_per_second)
        track += midikit.variable_length(tick - last) + bytes([0x90 if on else 0x80, key, 100 if on else 0])
        last = tick
    track += b"\x00\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, tpb) + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def cpu_seconds(stat_path):
    with open(stat_path) as f:
        fields = f.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime and stime


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def measure_cpu(pid, seconds):
    """(% of a core of the whole process, % of its main thread) over the given seconds."""
    process, main = f"/proc/{pid}/stat", f"/proc/{pid}/task/{pid}/stat"
    p0, m0, t0 = cpu_seconds(process), cpu_seconds(main), time.monotonic()
    time.sleep(seconds)
    p1, m1, t1 = cpu_seconds(process), cpu_seconds(main), time.monotonic()
    return 100.0 * (p1 - p0) / (t1 - t0), 100.0 * (m1 - m0) / (t1 - t0)


class Session(e2e.Session):
    def __init__(self, out, display):
        super().__init__(out)
        self.wanted_display = display

    def start_display(self):
        if self.wanted_display is None:
            return super().start_display()
        number = self.wanted_display
        xvfb = self.start(["Xvfb", f":{number}", "-screen", "0", f"{e2e.SCREEN[0]}x{e2e.SCREEN[1]}x24",
                           "-nolisten", "tcp", "-noreset"], "xvfb.log")
        self.env["DISPLAY"] = f":{number}"
        self.poll("the display did not answer",
                  lambda: xvfb.poll() is None and self.run(["xdpyinfo"]).returncode == 0, 10.0)
        self.display = f":{number}"
        self.start(["openbox", "--sm-disable"], "openbox.log")
        check = ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]
        self.poll("the window manager did not start", lambda: b"window id" in self.run(check).stdout, 10.0)


def differing_pixels(a, b):
    return sum(1 for i in range(0, min(len(a.pixels), len(b.pixels)), 3) if a.pixels[i:i + 3] != b.pixels[i:i + 3])


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    binary, out = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    display = int(argv[argv.index("--display") + 1]) if "--display" in argv else None
    os.makedirs(out, exist_ok=True)
    session = Session(out, display)
    try:
        session.start_sound_server()
        session.start_display()
        app = e2e.Instrument(session, binary, "talvane.log")
        splash = session.poll("the splash did not appear", lambda: session.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Talvane Loading$"]).stdout.split(), 20.0, 0.01)
        splash_shown = time.monotonic() - app.started
        del splash
        appeared = app.wait_for_window()
        pid = app.process.pid
        print(f"window after        {appeared:.2f} s ({appeared - splash_shown - 3.0:.2f} s after the splash's "
              f"3 s, which began at {splash_shown:.2f} s)")
        time.sleep(4.0)  # settled: the first paints done, the window system's picture of them let go
        rss_window = resident_mb(pid)
        print(f"rss window          {rss_window:.1f} MB")
        whole, main_thread = measure_cpu(pid, 10.0)
        print(f"idle                process {whole:.2f} %, main thread {main_thread:.2f} %")

        width = app.size[0]
        app.click((width // 2, app.size[1] - 40))  # the keyboard focus, on the keyboard display's strip
        letters = ["q", "w", "e", "r", "t", "y", "u", "i"]
        for letter in letters:
            app.key_down(letter)
        time.sleep(0.3)
        _, main_thread = measure_cpu(pid, 10.0)
        print(f"held letters        main thread {main_thread:.2f} %")
        for letter in letters:
            app.key_up(letter)
        time.sleep(0.5)

        before_full = session.screenshot("after-partial-repaints.png")

        song = os.path.join(session.tmp, "dense.mid")
        with open(song, "wb") as f:
            f.write(dense_midi_file())
        with open(session.chosen, "w") as f:
            f.write(song + "\n")
        popups = panel.Popups(width)
        mem = popups.top_bar_button("MEM")
        app.click(panel.centre_of(mem))
        time.sleep(0.4)
        full = session.screenshot("memory-panel-open.png")
        app.click(panel.centre_of((width - 348, 256, 78, 22)))  # LOAD MID
        time.sleep(1.0)
        app.click(panel.centre_of((width - 262, 256, 78, 22)))  # PLAY
        time.sleep(0.3)
        app.click(panel.centre_of(mem))  # the memory panel closed: the keys light below
        time.sleep(0.5)
        _, main_thread = measure_cpu(pid, 10.0)
        print(f"midi file           main thread {main_thread:.2f} %")
        session.screenshot("midi-file-playing.png")

        # Stale pixels: the screen after the partial repaints above against a whole repaint (MEM opened
        # and closed again) once the file is over or stopped.
        app.click(panel.centre_of(mem))
        time.sleep(0.3)
        app.click(panel.centre_of((width - 176, 256, 78, 22)))  # STOP
        time.sleep(0.5)
        app.click(panel.centre_of(mem))
        time.sleep(1.0)
        partial = session.screenshot("after-playing.png")
        app.click(panel.centre_of(mem))
        time.sleep(0.3)
        app.click(panel.centre_of(mem))
        time.sleep(1.0)
        whole_repaint = session.screenshot("whole-repaint.png")
        print(f"stale pixels        {differing_pixels(partial, whole_repaint)}")
        del full, before_full

        rss_before = resident_mb(pid)
        print(f"rss before credits  {rss_before:.1f} MB")
        app.click(panel.centre_of(panel.CREDITS_BUTTON))
        clicked = time.monotonic()
        centre = (app.origin[0] + width // 2, app.origin[1] + app.size[1] // 2 - 300)
        shown = None
        while time.monotonic() - clicked < 5.0:
            grab = session.grab("credits-corner.png", (centre[0] - 2, centre[1] - 2, 4, 4))
            shot = e2e.Screenshot(grab, session, (centre[0] - 2, centre[1] - 2, 4, 4))
            if max(shot.pixel(centre[0], centre[1])) < 20:
                shown = time.monotonic() - clicked
                break
            time.sleep(0.02)
        print(f"credits shown       {shown:.2f} s" if shown is not None else "credits shown       not seen")
        time.sleep(1.0)
        _, main_thread = measure_cpu(pid, 5.0)
        rss_credits = resident_mb(pid)
        print(f"credits             main thread {main_thread:.2f} %, rss {rss_credits:.1f} MB")
        session.screenshot("credits.png")
        app.key("Escape")
        time.sleep(4.0)
        rss_after = resident_mb(pid)
        print(f"rss after credits   {rss_after:.1f} MB ({rss_after - rss_before:+.1f} MB from before them, "
              f"{rss_after - rss_window:+.1f} MB from the settled window)")
        session.screenshot("after-credits.png")
        app.close()
    finally:
        session.stop_all()
        session.remove()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
