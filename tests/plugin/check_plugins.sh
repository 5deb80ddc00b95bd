#!/usr/bin/env bash
# The plugins in real hosts and validators, after a build into BUILD_DIR:
#   pluginval at strictness 10 (VST3 and LV2), the VST3 SDK's validator,
#   jalv playing key 69 (110 Hz with the start-up sound, its notes exactly
#   24000 samples apart), and headless Ardour keeping a VST3 parameter of two
#   instances over a save and a reload, and two LV2 instances started from
#   two different user banks keeping their own memories and sounds over a
#   save and a reload, their states playing in jalv as they did before saving;
#   damaged states (byte counts that cannot be, cut short, not base64, ...)
#   refused in jalv, and a session of damaged states that Ardour opens.
#
#   tests/plugin/check_plugins.sh BUILD_DIR VALIDATORS_DIR
#
# VALIDATORS_DIR holds pluginval and validator, as ../shared/plugin-check/
# build-validators.sh makes them. Needs xvfb-run, jalv, jackd2, jack-capture,
# ardour (ardour7-lua) and python3 with numpy. Prints one line per check;
# exits 1 when one fails.
set -uo pipefail
build=$(cd "$1" && pwd) validators=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
kit=$(cd "$here/../../../shared/plugin-check" 2>/dev/null && pwd || true)
artefacts=$build/plugin/talvane_plugin_artefacts/Release
vst3=$artefacts/VST3/Talvane.vst3 lv2=$artefacts/LV2/Talvane.lv2 uri=urn:norvik:talvane
vst3id=ABCDEF019182FAEB4E72766B546C7631
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
failed=0
result() { if [ "$2" -eq 0 ]; then echo "PASS  $1"; else echo "FAIL  $1 (log: $3)"; failed=1; cp "$3" "${TMPDIR:-/tmp}/" 2>/dev/null; fi; }

mkdir -p "$work/home/.lv2" "$work/home/.vst3" "$work/logs"
ln -s "$lv2" "$work/home/.lv2/Talvane.lv2"
ln -s "$vst3" "$work/home/.vst3/Talvane.vst3"
export HOME=$work/home

xvfb-run -a "$validators/pluginval" --strictness-level 10 --validate "$vst3" >"$work/logs/pluginval-vst3.log" 2>&1
result "pluginval, strictness 10, VST3" $? "$work/logs/pluginval-vst3.log"
xvfb-run -a "$validators/pluginval" --strictness-level 10 --validate "$uri" >"$work/logs/pluginval-lv2.log" 2>&1
result "pluginval, strictness 10, LV2" $? "$work/logs/pluginval-lv2.log"
"$validators/validator" "$vst3" >"$work/logs/validator.log" 2>&1
status=$?; grep -q "0 tests failed" "$work/logs/validator.log" || status=1
result "VST3 SDK validator: $(grep -o '[0-9]* tests passed, [0-9]* tests failed' "$work/logs/validator.log")" $status "$work/logs/validator.log"

if [ -n "$kit" ] && command -v jalv >/dev/null; then
    bash "$kit/jalv-play.sh" "$(dirname "$lv2")" "$uri" "$work/jalv.wav" 3 69 >"$work/logs/jalv.log" 2>&1
    pitch=$(/usr/bin/python3 "$here/measure_pitch.py" "$work/jalv.wav" 2>>"$work/logs/jalv.log")
    status=1
    /usr/bin/python3 -c "import sys; sys.exit(0 if abs(float('$pitch' or 0) - 110) < 1.5 else 1)" && status=0
    result "jalv: key 69 sounds ${pitch:-nothing} Hz (110 expected)" $status "$work/logs/jalv.log"
    # Sample accuracy on a 256-frame JACK server: with a percussive sound
    # loaded as a state, each note starts exactly 24000 samples after the last.
    /usr/bin/python3 "$here/percussive_state.py" "$build/bin/talvane-bank" "$here/../../resources/preset.bin" \
        "$work/percussive" >>"$work/logs/jalv.log" 2>&1
    bash "$kit/jalv-play.sh" "$(dirname "$lv2")" "$uri" "$work/onsets.wav" 3 69 -- -l "$work/percussive" \
        >>"$work/logs/jalv.log" 2>&1
    onsets=$(/usr/bin/python3 "$here/measure_pitch.py" --onsets "$work/onsets.wav" 2>>"$work/logs/jalv.log")
    gaps=$(echo "$onsets" | awk '{for (i = 2; i <= NF; ++i) printf "%d ", $i - $(i - 1)}')
    status=1
    echo "$gaps" | awk '{ok = NF >= 4; for (i = 1; i <= NF; ++i) if ($i != 24000) ok = 0; exit ok ? 0 : 1}' && status=0
    result "jalv: onsets ${gaps:-none}samples apart (24000 expected)" $status "$work/logs/jalv.log"

    # Damaged states, loaded as jalv loads a project's or a preset's state:
    # each refused, jalv lives on and the instance plays its start-up sound,
    # M1 of the user's bank (made percussive, so its pitch reads at once).
    log=$work/logs/damaged.log
    names=$(cd "$here" && /usr/bin/python3 damaged_states.py folders "$work/percussive/state.ttl" "$work/damaged" 2>>"$log")
    userbank=$HOME/.config/Talvane1VST/talvane1_memories.bin
    mkdir -p "$(dirname "$userbank")"
    (cd "$here" && /usr/bin/python3 -c "import sys, percussive_state as p; p.percussive_bank(*sys.argv[1:])" \
        "$build/bin/talvane-bank" "$here/../../resources/preset.bin" "$userbank") >>"$log" 2>&1
    found="" status=0
    [ -n "$names" ] || status=1
    for name in $names; do
        bash "$kit/jalv-play.sh" "$(dirname "$lv2")" "$uri" "$work/damaged-$name.wav" 3 69 -- -l "$work/damaged/$name" \
            >>"$log" 2>&1 || status=1
        pitch=$(/usr/bin/python3 "$here/measure_pitch.py" "$work/damaged-$name.wav" 2>>"$log")
        /usr/bin/python3 -c "import sys; sys.exit(0 if abs(float('$pitch' or 0) - 110) < 1.5 else 1)" || status=1
        found="$found$name ${pitch:-none} Hz, "
    done
    rm -f "$userbank"
    result "jalv: damaged states refused, the start-up sound after each: ${found:-none}" $status "$log"
fi

if command -v ardour7-lua >/dev/null; then
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Talvane.vst3" >"$work/logs/scan.log" 2>&1
    PLUG_TYPE=VST3 PLUG_ID=$vst3id SESS=$work/session CONTROL=0 VALUES=0.8125,0.25 \
        ardour7-lua "$here/ardour_save.lua" >"$work/logs/ardour.log" 2>&1
    SESS=$work/session CONTROL=0 ardour7-lua "$here/ardour_load.lua" >>"$work/logs/ardour.log" 2>&1
    loaded=$(grep '^loaded' "$work/logs/ardour.log" | awk '{print $4}' | tr '\n' ' ')
    status=1; [ "$loaded" = "0.8125 0.25 " ] && status=0
    result "Ardour: two instances' parameter after a save and a reload: ${loaded:-none}(0.8125 0.25 expected)" $status "$work/logs/ardour.log"

    # Two LV2 instances, each started from a user bank of its own (A: M1 at
    # 220 Hz, B: other memories and M1 at 55 Hz), saved; the session loaded
    # again on a machine whose bank is the factory one, and saved again.
    if [ -n "$kit" ] && command -v jalv >/dev/null; then
        log=$work/logs/ardour-lv2.log
        /usr/bin/python3 "$here/two_banks.py" "$build/bin/talvane-bank" "$here/../../resources/preset.bin" "$work/banks" >"$log" 2>&1
        userbank=$HOME/.config/Talvane1VST/talvane1_memories.bin
        mkdir -p "$(dirname "$userbank")"
        PLUG_TYPE=LV2 PLUG_ID=$uri SESS=$work/lv2session TRACKS=2 BANKS=$work/banks/a.bin,$work/banks/b.bin \
            USER_BANK=$userbank ardour7-lua "$here/ardour_save.lua" >>"$log" 2>&1
        cp "$here/../../resources/preset.bin" "$userbank"
        SESS=$work/lv2session RESAVE=1 ardour7-lua "$here/ardour_load.lua" >>"$log" 2>&1
        # Each instance's latest state: whose memories, and its sound in jalv
        # (with the factory bank as the user's) against the same bank's first
        # sound played by jalv without a state, as it was before saving.
        found="" status=0
        for plugin in "$work"/lv2session/plugins/*/; do
            state=$(ls -d "$plugin"state* 2>/dev/null | sort -V | tail -1)
            [ -n "$state" ] || { status=1; continue; }
            bank=$(/usr/bin/python3 "$here/state_memories.py" "$state/state.ttl" "$work/banks/a.bin" "$work/banks/b.bin" 2>>"$log")
            name=$(echo "$bank" | tr 12 ab)
            found="$found${name:-?} "
            [ "$bank" = 1 ] || [ "$bank" = 2 ] || { status=1; continue; }
            cp "$here/../../resources/preset.bin" "$userbank"
            bash "$kit/jalv-play.sh" "$(dirname "$lv2")" "$uri" "$work/state-$name.wav" 3 69 -- -l "$state" >>"$log" 2>&1
            cp "$work/banks/$name.bin" "$userbank"
            bash "$kit/jalv-play.sh" "$(dirname "$lv2")" "$uri" "$work/before-$name.wav" 3 69 >>"$log" 2>&1
            compared=$(/usr/bin/python3 "$here/same_sound.py" "$work/before-$name.wav" "$work/state-$name.wav" 2>>"$log") || status=1
            found="$found($compared) "
        done
        rm -f "$userbank"
        [ "$(echo "$found" | grep -o '\b[ab] ' | sort | tr -d ' \n')" = ab ] || status=1
        result "Ardour LV2: two instances from two banks after a reload; memories, then Hz Hz dB against the sound before saving: ${found:-none}" $status "$log"

        # The same session with every plugin state damaged (a byte count of
        # -1): Ardour opens it, and both instances are there.
        log=$work/logs/ardour-damaged.log
        cp -r "$work/lv2session" "$work/damagedsession"
        damaged=$(cd "$here" && /usr/bin/python3 damaged_states.py session "$work/damagedsession" 2>>"$log")
        SESS=$work/damagedsession ardour7-lua "$here/ardour_load.lua" >>"$log" 2>&1
        loaded=$(grep -c '^loaded' "$log")
        status=1
        [ "$loaded" -eq 2 ] && [ "${damaged:-0}" -ge 2 ] && ! grep -q 'Unexpected exception' "$log" && status=0
        result "Ardour LV2: a session whose ${damaged:-0} states are damaged opens with its $loaded instances" $status "$log"
    fi
fi
exit $failed
