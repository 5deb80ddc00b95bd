#!/usr/bin/env bash
# Plays the instrument end to end as a user would, with no desktop: a virtual
# X display, a paced PulseAudio null sink that ALSA's default device goes to,
# letter keys typed with xdotool, the output recorded and the screen captured.
#
#   scripts/e2e-play.sh OUTDIR [KEYS...]
# KEYS are xdotool key names held for 0.6 s each (default: o, then m).
# Leaves in OUTDIR: splash.png, window.png, rec.wav, talvane.log.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:?output folder}")
shift || true
keys=("$@")
[ ${#keys[@]} -gt 0 ] || keys=(o m)
mkdir -p "$out"

T=$(mktemp -d /tmp/talvane-e2e.XXXXXX)
N=$((90 + RANDOM % 100))
export HOME=$T/home XDG_RUNTIME_DIR=$T/run DISPLAY=:$N XDG_CONFIG_HOME=$T/home/.config
mkdir -p "$HOME" "$XDG_RUNTIME_DIR/pulse"
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    sleep 0.3
    rm -rf "$T"
}
trap cleanup EXIT

cat > "$T/pa.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$T/run/pulse/native
load-module module-null-sink sink_name=e2e rate=48000 channels=2 sink_properties=device.description=e2e
set-default-sink e2e
set-default-source e2e.monitor
PA
pulseaudio -n -F "$T/pa.pa" --daemonize=no --exit-idle-time=-1 >"$T/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

Xvfb ":$N" -screen 0 1920x1080x24 -nolisten tcp >"$T/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# A window manager, so that closing the window is the same request a desktop sends.
openbox --sm-disable >"$T/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

pacat --playback --device=e2e --rate=48000 --channels=2 --format=s16le --latency-msec=20 /dev/zero &
pids+=($!)
parecord --latency-msec=20 --device=e2e.monitor --file-format=wav --rate=48000 --channels=2 --format=s16le "$out/rec.wav" &
recorder=$!

build/bin/talvane >"$out/talvane.log" 2>&1 &
app=$!
pids+=($app)

sleep 1.5
import -window root "$out/splash.png" || true

wid=""
for _ in $(seq 100); do
    wid=$(xdotool search --name '^Talvane$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
if [ -z "$wid" ]; then
    echo "e2e: the main window did not appear" >&2
    exit 1
fi
sleep 1.0
xdotool mousemove --window "$wid" 400 300 click 1
sleep 0.3
for key in "${keys[@]}"; do
    xdotool keydown --window "$wid" "$key"
    sleep 0.6
    import -window root "$out/window.png" || true
    xdotool keyup --window "$wid" "$key"
    sleep 0.4
done
sleep 0.5

# Close the window as a user would; the program must end by itself.
wmctrl -i -c "$wid" || true
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
    echo "e2e: the program did not end after its window was closed" >&2
    exit 1
fi
wait "$app" && status=0 || status=$?
kill -INT "$recorder" 2>/dev/null || true
wait "$recorder" 2>/dev/null || true
echo "e2e: program exited with status $status; recording in $out/rec.wav"
