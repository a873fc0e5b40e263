#!/usr/bin/env bash
# The idle cost of the real Standalone application: starts it in a fresh home, lets it settle,
# then samples the process's CPU time and its threads' voluntary context switches (each one a
# wake-up) over one or more windows, and the resident memory at each window's end. Prints the
# totals with the load average, then each thread's CPU share and wake-ups per second by name.
#   --tracks  opens a saved project of nine tracks (one-minute generated WAVs, a few saved chops
#             each) from the projects card, as a user does, and waits for its audio to load
#   --sound   gives the application a private sound server, so that its output runs
#   --blits   after the windows, counts over one more window the images the window puts on the
#             screen (perf uprobes on XShmPutImage and XPutImage; needs root): every repaint of the
#             window makes one or more; the probes' own cost stays out of the other windows
#   --perf F  after the windows, records one more window of every thread's stacks into F (perf)
#   --rate HZ first gives the bare test display a refresh rate (display-rate.c): Xvfb reports none,
#             and the framework then paces its window frames at 100 Hz; a desktop's display
#             reports one (commonly 60 Hz). A setting of the test server, not of the application
# Run it on a display: scripts/with-xvfb bench/ui/standalone-idle.sh [--tracks] [--sound] [--blits] [--perf F] [--rate HZ] APP [SECONDS [WINDOWS]]
set -euo pipefail
tracks=0; sound=0; blits=0; profile=""; rate=""
while [[ "${1:-}" == --* ]]; do
  case "$1" in
    --tracks) tracks=1 ;;
    --sound) sound=1 ;;
    --blits) blits=1 ;;
    --perf) profile="$(realpath -m "$2")"; shift ;;
    --rate) rate="$2"; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
app="$1"; seconds="${2:-10}"; windows="${3:-1}"
home=$(mktemp -d); export HOME="$home"
pulse=""; pid=""; probes=()
finish() {
  for p in "${probes[@]}"; do perf probe -q -d "$p" >/dev/null 2>&1 || true; done
  [[ -n "$pid" ]] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; }
  [[ -n "$pulse" ]] && { kill "$pulse" 2>/dev/null; wait "$pulse" 2>/dev/null || true; }
  rm -rf "$home"
}
trap finish EXIT

# At 100 %, so that the projects card stands where this script clicks.
mkdir -p "$home/.config/Ambrel DSP"
cat >"$home/.config/Ambrel DSP/Korvo Sampler.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="interfaceScale" val="100"/>
</PROPERTIES>
EOF

if [[ -n "$rate" ]]; then
  cc -O1 -o "$home/display-rate" "$(dirname "$0")/display-rate.c" -lX11 -lXrandr
  "$home/display-rate" "$rate"
fi

if ((blits)); then
  for f in /usr/lib/x86_64-linux-gnu/libXext.so.6:XShmPutImage /usr/lib/x86_64-linux-gnu/libX11.so.6:XPutImage; do
    lib="${f%%:*}"; fn="${f##*:}"; event="probe_$(basename "$lib" | cut -d. -f1):$fn"
    if ! perf probe -l 2>/dev/null | grep -q "$event "; then
      perf probe -q -x "$lib" "$fn" >/dev/null 2>&1 || { echo "perf probe failed on $fn" >&2; exit 1; }
      probes+=("$event")
    fi
  done
fi

if ((sound)); then
  # As the flow tests' private server: one null sink at 48 kHz, no system configuration.
  run="$home/pulse"; mkdir -p "$run"
  HOME="$run" XDG_RUNTIME_DIR="$run" XDG_CONFIG_HOME="$run/config" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --log-target=stderr --log-level=error \
    -L "module-null-sink sink_name=korvo_idle rate=48000 channels=2 format=float32le norewinds=1" \
    -L "module-native-protocol-unix socket=$run/native auth-anonymous=1" 2>/dev/null &
  pulse=$!
  export PULSE_SERVER="unix:$run/native"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { echo "the sound server did not answer" >&2; exit 1; }
fi

if ((tracks)); then
  # Nine tracks of three minutes, each a different tone in pulses (so that the chop analysis finds
  # onsets), and a saved project that names them, with four saved chops on each track.
  media="$home/media"; mkdir -p "$media"
  session="$home/Documents/Ambrel DSP/Korvo Sampler/Session 24680"; mkdir -p "$session"
  project="$session/Project.korvoproject"
  names=""
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<PLUGINSTATE version="1" projectName="Nine Tracks" projectSavedAt="2026-01-01T12:00:00.000Z" projectTracks="@TRACKS@">'
    echo '  <ParameterState version="1"/>'
    echo '  <InternalState version="1">'
    for t in $(seq 1 9); do
      wav="$media/track-$t.wav"
      sox -n -r 44100 -c 2 -b 16 "$wav" synth 60 sine $((110 + 20 * t)) tremolo $((1 + t % 3)) 90 gain -6
      names+="${names:+, }track-$t"
      echo "    <TrackState_$t>"
      echo "      <LastImportTree version=\"1\" lastImportPath=\"$wav\"/>"
      echo '      <SavedChopsTree version="1">'
      for c in 0 1 2 3; do
        echo "        <SavedChop id=\"$c\" startPercent=\"$((10 + 20 * c))\" endPercent=\"$((14 + 20 * c))\" name=\"Chop $((c + 1))\"/>"
      done
      echo '      </SavedChopsTree>'
      echo "    </TrackState_$t>"
    done
    echo '  </InternalState>'
    echo '</PLUGINSTATE>'
  } >"$project"
  sed -i "s/@TRACKS@/$names/" "$project"
fi

"$app" >/dev/null 2>&1 &
pid=$!
# The name in stat may hold spaces: the fields are counted after its closing parenthesis.
ticks() { sed 's/.*) //' "$1" | awk '{print $12+$13}'; }
cpu() { ticks /proc/$pid/stat; }
tick=$(getconf CLK_TCK)

if ((tracks)); then
  # The window's client area ends with the 1484 x 848 canvas; the projects card (560 x 500) stands
  # in the middle of the screen above the 30-pixel info bar; its list starts 128 pixels down.
  win=""
  for _ in $(seq 150); do
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1 || true)
    [[ -n "$win" ]] && break
    sleep 0.2
  done
  [[ -n "$win" ]] || { echo "no window showed" >&2; exit 1; }
  sleep 4
  eval "$(xdotool getwindowgeometry --shell "$win")"
  left=$X; top=$((Y + HEIGHT - 848))
  xdotool mousemove $((left + 462 + 16 + 150)) $((top + 159 + 128 + 15)) click --repeat 2 --delay 80 1
  sleep 1
  # The pointer rests in a corner of the info bar, over nothing that reacts to it.
  xdotool mousemove $((left + 4)) $((top + 844))
  # Loaded: the process has used under a tenth of a core for four seconds running.
  loaded=0
  for _ in $(seq 90); do
    c0=$(cpu); sleep 2; c1=$(cpu)
    if (( (c1 - c0) * 100 < tick * 2 * 10 )); then
      loaded=$((loaded + 1)); ((loaded >= 2)) && break
    else
      loaded=0
    fi
  done
  ((loaded >= 2)) || { echo "the project did not settle" >&2; exit 1; }
fi
sleep 6

# One line per thread: id, name (spaces made underscores), CPU ticks, voluntary switches.
threads() {
  local t
  for t in /proc/$pid/task/*; do
    echo "${t##*/} $(tr ' ' '_' <"$t/comm") $(ticks "$t/stat") $(awk '/^voluntary_ctxt_switches/{print $2}' "$t/status")"
  done
}
for _ in $(seq "$windows"); do
  c0=$(cpu); t0=$(threads)
  sleep "$seconds"
  c1=$(cpu); t1=$(threads)
  rss=$(awk '/^VmRSS/{print $2}' /proc/$pid/status)
  # name, CPU percent, wake-ups per second
  per_thread=$(join <(sort <<<"$t0") <(sort <<<"$t1") | awk -v s="$seconds" -v k="$tick" '{print $2, 100*($6-$3)/k/s, ($7-$4)/s}')
  total=$(awk '{sum+=$3} END {printf "%d", sum}' <<<"$per_thread")
  echo "cpu_percent=$(echo "scale=2; 100*($c1-$c0)/$tick/$seconds" | bc) wakeups_per_s=$total resident_kb=$rss load=$(cut -d' ' -f1-3 /proc/loadavg | tr ' ' ,)"
  awk '{c[$1]+=$2; n[$1]+=$3; x[$1]++} END {for (k in n) if (n[k] > 0 || c[k] > 0) printf "  %s x%d: %.2f %%, %.1f/s\n", k, x[k], c[k], n[k]}' <<<"$per_thread" | sort -t, -k2 -rn
done
if [[ -n "$profile" ]]; then
  perf record -q -F 1999 --call-graph dwarf,32768 -p "$pid" -o "$profile" -- sleep "$seconds" >/dev/null 2>&1
fi
if ((blits)); then
  perf stat -x, -e probe_libXext:XShmPutImage -e probe_libX11:XPutImage -p "$pid" -- sleep "$seconds" 2>&1 >/dev/null \
    | awk -F, -v s="$seconds" '$1 ~ /^[0-9]+$/ {n+=$1} END {printf "blits=%d in %d s\n", n, s}'
fi
