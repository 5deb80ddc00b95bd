#!/usr/bin/env python3
"""Key-to-sound latency and dropouts of the running instrument, buffer size by
buffer size, on the desktop's sound server.

    audio_latency.py TALVANE_BINARY OUTPUT_FOLDER [--buffers default,128,512] [--presses 15]
                     [--seconds 30] [--rounds 1]

Runs the program as run_e2e.py does (a virtual display with a window manager,
a paced PulseAudio null sink, a temporary HOME), once per buffer size, with
the shared preload library of ../shared/latency/ logging what it opens in ALSA
and every buffer it writes. For each size it prints:

  opens       what the program asked ALSA for (rate, period, periods)
  latency     a letter pressed --presses times, to its first sound in the sink's recording (median, p10-p90),
              and the same split by the preload log (the program's own share, ALSA's account)
  dropouts    with a dense 8-voice MIDI file playing and two busy loops beside it for --seconds: the
              program's underrun recoveries (the sound server's own underflows included) and the silent gaps
              (10 ms or longer) in the recording

The sound server runs as a desktop's does: "server" prints the scheduling of
its threads (on these machines its I/O thread is real-time and its main
thread at nice -11, as rtkit grants them on a desktop). --rounds repeats the dropout part, the sizes
taking turns, so that every size meets the same load.
"""
import json
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import panel_footprint as footprint  # noqa: E402
import panel_geometry as panel  # noqa: E402
import run_e2e as e2e  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "plugin"))
import percussive_state  # noqa: E402

SHARED = os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "latency"))
PYTHON = "/usr/bin/python3"


def option(argv, name, default):
    return argv[argv.index(name) + 1] if name in argv else default


def server_priorities(session):
    """How the sound server's threads are scheduled: "name policy/priority nice" for each."""
    pid = session.run(["pgrep", "-n", "-x", "pulseaudio"]).stdout.split()
    if not pid:
        return "no sound server"
    tasks = f"/proc/{pid[0].decode()}/task"
    found = []
    for tid in sorted(os.listdir(tasks)):
        with open(f"{tasks}/{tid}/comm") as f:
            name = f.read().strip()
        with open(f"{tasks}/{tid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        policy = {0: "other", 1: "fifo", 2: "rr"}.get(os.sched_getscheduler(int(tid)) & 0xff, "?")
        found.append(f"{name} {policy}/{fields[15]} nice {fields[16]}")
    return ", ".join(found)


def build_shim(tmp):
    shim = os.path.join(tmp, "alsashim.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", shim, os.path.join(SHARED, "alsashim.c"), "-ldl",
                    "-lasound"], check=True)
    return shim


def use_bank(session, binary, percussive):
    """The user's bank: the factory bank, with M1 made percussive (no attack, full sustain, no release, chorus
    and reverb off) for the key presses, so that each press starts from silence and its first sound is
    heard at once, whatever M1's own attack."""
    tool = os.path.join(os.path.dirname(binary), "talvane-bank")
    factory = os.path.join(HERE, "..", "..", "resources", "preset.bin")
    os.makedirs(os.path.dirname(session.bank_file), exist_ok=True)
    if not percussive:
        shutil.copyfile(factory, session.bank_file)
        return
    percussive_state.percussive_bank(tool, factory, session.bank_file)


def start_program(session, binary, buffer, shim, log):
    session.env["ALSASHIM_LOG"] = log
    session.env["LD_PRELOAD"] = shim
    try:
        arguments = [] if buffer == "default" else ["--buffer", buffer]
        app = e2e.Instrument(session, binary, f"talvane-{buffer}.log", arguments)
    finally:
        del session.env["LD_PRELOAD"]
    app.wait_for_window()
    time.sleep(1.0)
    app.click((app.size[0] // 2, app.size[1] - 40))  # the keyboard focus, on the keyboard display's strip
    return app


def opened(log):
    lines = [line for line in open(log) if "hw_params" in line and "stream=0" in line]
    return lines[-1].split("hw_params", 1)[1].strip() if lines else "nothing"


def recoveries(log):
    count = 0
    for line in open(log):
        parts = line.split()
        if len(parts) > 1 and parts[1] == "recover":
            count += 1
    return count


def measure_latency(session, app, log, presses):
    result = os.path.join(session.out, f"latency-{os.path.basename(log)}.json")
    run = subprocess.run([PYTHON, os.path.join(SHARED, "latency.py"), "key", "o", str(presses), result],
                         env=session.env, capture_output=True, timeout=presses * 2 + 30)
    if run.returncode != 0:
        raise e2e.SetupError("latency.py failed: " + run.stderr.decode(errors="replace")[-300:])
    with open(result) as f:
        figures = json.load(f)
    split = subprocess.run([PYTHON, os.path.join(SHARED, "split.py"), result, log, "48000"],
                           capture_output=True, text=True)
    return figures, split.stdout


def play_dense_file(session, app, seconds):
    song = os.path.join(session.tmp, "dense.mid")
    if not os.path.exists(song):
        with open(song, "wb") as f:
            f.write(footprint.dense_midi_file(seconds + 10.0))
    with open(session.chosen, "w") as f:
        f.write(song + "\n")
    width = app.size[0]
    mem = panel.Popups(width).top_bar_button("MEM")
    app.click(panel.centre_of(mem))
    time.sleep(0.4)
    app.click(panel.centre_of((width - 348, 256, 78, 22)))  # LOAD MID
    time.sleep(1.0)
    app.click(panel.centre_of((width - 262, 256, 78, 22)))  # PLAY
    time.sleep(0.3)
    app.click(panel.centre_of(mem))
    return lambda: (app.click(panel.centre_of(mem)), time.sleep(0.3),
                    app.click(panel.centre_of((width - 176, 256, 78, 22))), time.sleep(0.3),
                    app.click(panel.centre_of(mem)))


def measure_dropouts(session, app, log, seconds, tag):
    stop_file = play_dense_file(session, app, seconds)
    time.sleep(1.0)
    session.screenshot(f"dropouts-{tag}.png")
    busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(2)]
    try:
        start = time.monotonic()
        before = recoveries(log)
        recording = session.start_recording(f"dropouts-{tag}.wav")
        time.sleep(seconds)
        samples = session.stop_recording(recording)
        after = recoveries(log)
    finally:
        for loop in busy:
            loop.kill()
            loop.wait()
    stop_file()
    gaps = count_gaps(samples)
    return after - before, gaps, time.monotonic() - start


def count_gaps(recording, shortest_ms=10.0):
    """Runs of digital silence of shortest_ms or longer inside the sounding part of a recording (the sound
    itself, a pulse wave, holds zeros for a few milliseconds at a time)."""
    samples = recording.samples
    nonzero = [i for i, v in enumerate(samples) if v != 0]
    if not nonzero:
        return None
    shortest = int(recording.rate * shortest_ms / 1000)
    gaps, run = 0, 0
    for v in samples[nonzero[0]:nonzero[-1] + 1]:
        if v == 0:
            run += 1
        else:
            if run >= shortest:
                gaps += 1
            run = 0
    return gaps


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    binary, out = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    buffers = option(argv, "--buffers", "default,128,512").split(",")
    presses = int(option(argv, "--presses", "15"))
    seconds = float(option(argv, "--seconds", "30"))
    rounds = int(option(argv, "--rounds", "1"))
    os.makedirs(out, exist_ok=True)
    session = e2e.Session(out)
    try:
        shim = build_shim(session.tmp)
        session.start_sound_server()
        session.start_display()
        print(f"server              {server_priorities(session)}")
        for size in buffers if presses > 0 else []:
            use_bank(session, binary, percussive=True)
            log = os.path.join(out, f"shim-{size}-latency.log")
            app = start_program(session, binary, size, shim, log)
            try:
                print(f"[{size}] opens       {opened(log)}")
                figures, split = measure_latency(session, app, log, presses)
                print(f"[{size}] latency     median {figures['median']:.1f} ms "
                      f"(p10 {figures['p10']:.1f}, p90 {figures['p90']:.1f}, {figures['n']} of {presses} presses)")
                for line in split.splitlines()[1:4]:
                    print(f"[{size}]   {line.strip()}", flush=True)
            finally:
                app.close()
                session.stop(app.process)
        for round_number in range(rounds if seconds > 0 else 0):
            for size in buffers:
                use_bank(session, binary, percussive=False)
                log = os.path.join(out, f"shim-{size}-{round_number}.log")
                app = start_program(session, binary, size, shim, log)
                try:
                    found = measure_dropouts(session, app, log, seconds, f"{size}-{round_number}")
                    print(f"[{size}] dropouts    round {round_number + 1}: {found[0]} recoveries, "
                          f"{found[1]} silent gaps in {seconds:g} s", flush=True)
                finally:
                    app.close()
                    session.stop(app.process)
        return 0
    except e2e.SetupError as e:
        print(f"SETUP FAILED: {e}")
        return 1
    finally:
        session.stop_all()
        session.remove()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
