#!/usr/bin/env bash
# The idle cost of the real Standalone application: starts it in a fresh home, lets it settle,
# then samples the process's CPU time and its threads' voluntary context switches (each one a
# wake-up) over a window, and the resident memory at its end. Prints the totals with the load
# average, then each thread's wake-ups per second by name.
# Run it on a display: scripts/with-xvfb bench/ui/standalone-idle.sh APP [SECONDS]
set -euo pipefail
app="$1"; seconds="${2:-10}"
home=$(mktemp -d); export HOME="$home"
mkdir -p "$home/.config/Korvo Sampler"
"$app" >/dev/null 2>&1 &
pid=$!
sleep 6
# One line per thread: id, name (spaces made underscores), voluntary switches.
threads() {
  local t
  for t in /proc/$pid/task/*; do
    echo "${t##*/} $(tr ' ' '_' <"$t/comm") $(awk '/^voluntary_ctxt_switches/{print $2}' "$t/status")"
  done
}
cpu() { awk '{print $14+$15}' /proc/$pid/stat; }
c0=$(cpu); t0=$(threads)
sleep "$seconds"
c1=$(cpu); t1=$(threads)
tick=$(getconf CLK_TCK)
rss=$(awk '/^VmRSS/{print $2}' /proc/$pid/status)
per_thread=$(join <(sort <<<"$t0") <(sort <<<"$t1") | awk -v s="$seconds" '{print $2, ($5-$3)/s}')
total=$(awk '{sum+=$2} END {printf "%d", sum}' <<<"$per_thread")
echo "cpu_percent=$(echo "scale=2; 100*($c1-$c0)/$tick/$seconds" | bc) wakeups_per_s=$total resident_kb=$rss load=$(cut -d' ' -f1-3 /proc/loadavg | tr ' ' ,)"
awk '{n[$1]+=$2; c[$1]++} END {for (k in n) if (n[k] > 0) printf "  %s x%d: %.1f/s\n", k, c[k], n[k]}' <<<"$per_thread" | sort -t: -k2 -rn
kill $pid; wait $pid 2>/dev/null || true
rm -rf "$home"
