#!/usr/bin/env bash
# The Windows build started under Wine, in a fresh Wine prefix on its own
# virtual display:
#   1. the platform test program passes (the bank file's flush, replace and
#      copy through the Win32 calls);
#   2. talvane.exe shows its splash ("Talvane Loading"), then the main window
#      "Talvane"; both are captured;
#   3. the bank file appears in the Wine user's roaming application-data folder
#      under "Talvane1VST", a whole version-7 bank;
#   4. closing the window (Alt+F4: WM_CLOSE to it, as its close button sends)
#      ends the program with exit status 0, and so does taskkill on a second
#      start (WM_CLOSE to every window of the program);
#   5. the command-line tools: the bank read, dumped to JSON and built back
#      byte for byte, a refused input failing with one line and status 2, and
#      a MIDI phrase rendered to a WAV file;
#   6. the VST3 plugin needs only Windows' own DLLs, loads, and its factory
#      makes an instance of the instrument.
#
#   tests/windows/smoke.sh [build folder]    (default: build-windows)
#
# Screenshots and logs go to a new folder under /tmp, named on the last line.
# Exit status 0: passed; 77: skipped (no Wine, no Xvfb or no build); else failed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-windows}
bin=$build/bin

for tool in wine Xvfb xdotool xwininfo import; do
    if ! command -v "$tool" >/dev/null; then
        echo "windows smoke: SKIPPED, $tool is not installed (scripts/build-windows.sh installs it)"
        exit 77
    fi
done
for program in talvane.exe talvane-platform-tests.exe talvane-bank.exe talvane-render.exe; do
    if [ ! -f "$bin/$program" ]; then
        echo "windows smoke: SKIPPED, $bin/$program is not built (scripts/build-windows.sh builds it)"
        exit 77
    fi
done
bin=$(cd "$bin" && pwd)

out=$(mktemp -d /tmp/talvane-windows-smoke.XXXXXX)
export WINEPREFIX=$out/wineprefix
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and Wine would ask to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

fail() {
    echo "windows smoke: FAILED, $*" >&2
    echo "windows smoke: screenshots and logs in $out" >&2
    exit 1
}

# A display number of our own: the first free one from :70 up.
display=70
while [ -e /tmp/.X$display-lock ] || [ -e /tmp/.X11-unix/X$display ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
program_pid=""
cleanup() {
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null || true
    fi
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=:$display
# Up to 30 s: a loaded machine can be slow to start it.
for _ in $(seq 300); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start on :$display"

# A fresh prefix. Without a window manager, Wine's "managed" windows take
# seconds to hide; unmanaged they go at once.
wineboot --init >"$out/wineboot.log" 2>&1 || fail "wineboot failed (see wineboot.log)"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$out/wineboot.log" 2>&1 ||
    fail "could not set the X11 driver's Managed key"
wineserver -w

# 1. The platform tests.
if ! wine "$bin/talvane-platform-tests.exe" >"$out/platform-tests.log" 2>&1; then
    tail -n 40 "$out/platform-tests.log" >&2
    fail "the platform tests failed under Wine (platform-tests.log)"
fi
echo "windows smoke: $(grep -a -E '^\[  PASSED  \]' "$out/platform-tests.log" | tr -d '\r')"

# 2. The program: splash, then the main window.
roaming=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
roaming_unix=$(winepath -u "$roaming" 2>/dev/null | tr -d '\r')
[ -n "$roaming_unix" ] || fail "could not find the Wine user's roaming folder"
bank=$roaming_unix/Talvane1VST/talvane1_memories.bin
[ ! -e "$bank" ] || fail "a fresh prefix already has $bank"

(cd "$bin" && exec wine talvane.exe) >"$out/talvane.log" 2>&1 &
program_pid=$!

# Waits up to $2 tenths of a second for a visible window named exactly $1.
wait_for_window() {
    for _ in $(seq "$2"); do
        if xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; then
            return 0
        fi
        kill -0 "$program_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

wait_for_window "Talvane Loading" 300 || fail "no splash window \"Talvane Loading\" (talvane.log)"
sleep 0.5
import -display ":$display" -window root "$out/splash.png"
wait_for_window "Talvane" 300 || fail "no main window \"Talvane\" after the splash (talvane.log)"
# The panel is painted once the window settles at its full-screen size.
sleep 2
import -display ":$display" -window root "$out/main.png"
if xdotool search --onlyvisible --name '^Talvane Loading$' >/dev/null 2>&1; then
    fail "the splash is still shown beside the main window"
fi

# 3. The bank file, written on the first start from the factory bank.
for _ in $(seq 50); do
    [ -f "$bank" ] && break
    sleep 0.1
done
[ -f "$bank" ] || fail "no bank file at $bank"
size=$(stat -c %s "$bank")
[ "$size" -eq 52288 ] || fail "the bank file has $size bytes, not 52288"
[ "$(head -c 4 "$bank")" = "EM1T" ] || fail "the bank file does not start with EM1T"

# 4. Close it as its close button does: Alt+F4 on the main window, which
# Windows turns into WM_CLOSE for that window alone.
main_window=$(xdotool search --onlyvisible --name '^Talvane$' | head -n 1)
[ -n "$main_window" ] || fail "the main window is gone before the close"
xdotool windowfocus --sync "$main_window" >/dev/null 2>&1 || fail "could not focus the main window"
xdotool key --clearmodifiers alt+F4
# Waits for the program to end by itself (up to 30 s) with exit status 0.
expect_clean_exit() {
    local status=0
    for _ in $(seq 300); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "talvane.exe did not end within 30 s of $1"
    fi
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" -eq 0 ] || fail "talvane.exe ended with status $status after $1 (talvane.log)"
}
expect_clean_exit "the close request"
[ -f "$bank" ] && [ "$(stat -c %s "$bank")" -eq 52288 ] || fail "the bank file is gone or cut short after the exit"
ls "$(dirname "$bank")" >"$out/bank-folder.txt"
# Beside the bank: the lock every bank write holds and the panel kept over the quit, no temporary file.
[ "$(tr '\n' ' ' <"$out/bank-folder.txt")" = "talvane1_memories.bin talvane1_memories.bin.lock talvane1_panel.bin " ] ||
    fail "temporary files were left beside the bank file (bank-folder.txt)"

# 4b. taskkill without /f posts WM_CLOSE to every top-level window of the
# program, JUCE's hidden message window among them: the program still quits.
(cd "$bin" && exec wine talvane.exe) >"$out/talvane-second.log" 2>&1 &
program_pid=$!
wait_for_window "Talvane" 300 || fail "no main window on the second start (talvane-second.log)"
sleep 1
wine taskkill /im talvane.exe >"$out/taskkill.log" 2>&1 || fail "taskkill could not reach talvane.exe"
expect_clean_exit "taskkill"

# 5. The tools, on the bank the program wrote (Windows paths, as a user types them).
winpath() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }
wine "$bin/talvane-bank.exe" info "$(winpath "$bank")" >"$out/bank-info.txt" 2>&1 ||
    fail "talvane-bank info failed (bank-info.txt)"
grep -q '^version: 7' "$out/bank-info.txt" && grep -q '(10 of 10)' "$out/bank-info.txt" ||
    fail "talvane-bank info did not see a version-7 bank with ten memories (bank-info.txt)"
wine "$bin/talvane-bank.exe" dump "$(winpath "$bank")" >"$out/bank.json" 2>"$out/bank-dump.err" ||
    fail "talvane-bank dump failed (bank-dump.err)"
wine "$bin/talvane-bank.exe" build "$(winpath "$out/bank.json")" "$(winpath "$out/rebuilt.bin")" \
    >"$out/bank-build.log" 2>&1 || fail "talvane-bank build failed (bank-build.log)"
cmp -s "$bank" "$out/rebuilt.bin" || fail "the bank built back from its JSON differs from the bank (rebuilt.bin)"
status=0
wine "$bin/talvane-bank.exe" info "$(winpath "$out/no-such-bank.bin")" >"$out/bank-missing.txt" 2>&1 || status=$?
[ "$status" -eq 2 ] && [ "$(tr -d '\r' <"$out/bank-missing.txt" | wc -l)" -eq 1 ] ||
    fail "a missing bank did not fail with one line and status 2 (status $status, bank-missing.txt)"
wine "$bin/talvane-render.exe" --midi "$(winpath resources/factory/test_phrase.mid)" \
    --out "$(winpath "$out/phrase.wav")" --max-seconds 20 >"$out/render.log" 2>&1 ||
    fail "talvane-render failed (render.log)"
[ "$(head -c 4 "$out/phrase.wav")" = "RIFF" ] && [ "$(stat -c %s "$out/phrase.wav")" -gt 44100 ] ||
    fail "talvane-render wrote no WAV file with sound in it (phrase.wav)"
[ -z "$(find "$out" -maxdepth 1 -name '.phrase.wav.*' -o -maxdepth 1 -name '.rebuilt.bin.*')" ] ||
    fail "a tool left its temporary file behind"
echo "windows smoke: tools: $(grep '^used:' "$out/bank-info.txt" | tr -d '\r'); bank JSON round trip exact; phrase.wav $(stat -c %s "$out/phrase.wav") bytes"

# 6. The VST3 plugin as a host first meets it: the module loads, its factory
# names NORVIK and the instrument, and an instance is made and released.
vst3=$build/plugin/talvane_plugin_artefacts/Release/VST3/Talvane.vst3/Contents/x86_64-win/Talvane.vst3
[ -f "$vst3" ] && [ -f "$bin/talvane-vst3-probe.exe" ] || fail "the VST3 plugin or its probe is not built"
# Only Windows' own DLLs: a host on a bare machine loads it.
x86_64-w64-mingw32-objdump -p "$vst3" | sed -n 's/^\tDLL Name: //p' | tr -d '\r' >"$out/vst3-dlls.txt"
grep -viqE '^(advapi32|gdi32|imm32|kernel32|oleaut32|shell32|shlwapi|user32|version|wininet|winmm|ws2_32|wsock32|comdlg32|dxgi|msvcrt|ole32|opengl32|dwmapi|crypt32|setupapi|uuid|winspool\.drv|comctl32)(\.dll)?$' \
    "$out/vst3-dlls.txt" && fail "the VST3 plugin needs a DLL that Windows does not have (vst3-dlls.txt)"
wine "$bin/talvane-vst3-probe.exe" "$(winpath "$vst3")" >"$out/vst3-probe.txt" 2>&1 ||
    fail "the VST3 plugin did not load or make an instance (vst3-probe.txt)"
tr -d '\r' <"$out/vst3-probe.txt" | grep -qx 'vendor NORVIK' && tr -d '\r' <"$out/vst3-probe.txt" | grep -qx 'created Talvane' ||
    fail "the VST3 plugin's factory did not offer the instrument (vst3-probe.txt)"
echo "windows smoke: VST3 plugin loaded, $(tr -d '\r' <"$out/vst3-probe.txt" | grep -c '^class') classes, an instance made"

echo "windows smoke: passed; screenshots in $out (splash.png, main.png)"
