#!/usr/bin/env bash
# The idle cost of the real Standalone application: starts it in a fresh home, lets it settle,
# then samples the process's CPU time and its threads' voluntary context switches (each one a
# wake-up) over a window, and the resident memory at its end. Run it on a display: scripts/with-xvfb bench/ui/standalone-idle.sh APP [SECONDS]
set -euo pipefail
app="$1"; seconds="${2:-10}"
home=$(mktemp -d); export HOME="$home"
mkdir -p "$home/.config/Korvo Sampler"
"$app" >/dev/null 2>&1 &
pid=$!
sleep 6
snap() {
  local cpu sw=0 v
  cpu=$(awk '{print $14+$15}' /proc/$pid/stat)
  for t in /proc/$pid/task/*; do
    v=$(awk "/^voluntary_ctxt_switches/{print \$2}" $t/status)
    sw=$((sw+v))
  done
  echo "$cpu $sw"
}
read c0 s0 < <(snap)
sleep "$seconds"
read c1 s1 < <(snap)
tick=$(getconf CLK_TCK)
rss=$(awk '/^VmRSS/{print $2}' /proc/$pid/status)
echo "cpu_percent=$(echo "scale=2; 100*($c1-$c0)/$tick/$seconds" | bc) wakeups_per_s=$(( (s1-s0)/seconds )) resident_kb=$rss"
kill $pid; wait $pid 2>/dev/null || true
rm -rf "$home"
