# Timing helpers for bench/run, sourced by it: timed runs recorded by name,
# and their medians, extremes and ratios. Needs $scratch, $results and the
# array $pin (the taskset prefix, or empty) from the caller.

say() { echo "$*" >&2; }
die() { say "bench/run: $*"; exit 1; }

# run NAME COMMAND...: one timed run under the core pinning; standard output is
# thrown away, standard error kept in $scratch/err (silencedetect's findings).
# Appends "NAME wall_seconds peak_kib minor_page_faults cpu_seconds" to $results
# (the CPU time is user and system time together).
run() {
  local name="$1"
  shift
  /usr/bin/time -f "%e %M %R %U %S" -o "$scratch/time" "${pin[@]}" "$@" >/dev/null 2>"$scratch/err" ||
    { say "failed: $*"; tail -20 "$scratch/err" >&2; exit 1; }
  echo "$name $(tail -1 "$scratch/time" | awk '{ print $1, $2, $3, $4 + $5 }')" >>"$results"
}

# run_cold NAME COMMAND...: run with an empty XDG_CACHE_HOME, so that FFMS2's
# index cache is cold, as on a user's first run over new files.
run_cold() {
  local name="$1" cache
  shift
  cache="$(mktemp -d "$scratch/cache.XXXXXX")"
  run "$name" env XDG_CACHE_HOME="$cache" "$@"
  rm -rf "$cache"
}

# measured NAME: whether NAME has been run already (a lower bound shared by rows).
measured() { grep -q "^$1 " "$results" 2>/dev/null; }

# stat NAME FIELD WHAT: WHAT is median, min or max of field 2 (wall), 3 (peak KiB), 4 (minor page
# faults) or 5 (CPU seconds).
stat() {
  awk -v n="$1" -v f="$2" '$1 == n { print $f }' "$results" | sort -g |
    awk -v what="$3" '{ v[NR] = $1 } END {
      if (NR == 0) { print 0; exit }
      if (what == "min") print v[1]
      else if (what == "max") print v[NR]
      else if (NR % 2) print v[(NR + 1) / 2]
      else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
runs_of() { awk -v n="$1" '$1 == n' "$results" | wc -l; }

seconds() { awk -v v="$1" 'BEGIN { printf (v < 10 ? "%.2f s" : "%.1f s"), v }'; }
mib() { awk -v v="$1" 'BEGIN { printf "%.0f MiB", v / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
# The larger of two numbers.
larger() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b) ? a : b }'; }

# The median wall time of NAME with its peak memory: "4.82 s, 131 MiB".
time_and_memory() { echo "$(seconds "$(stat "$1" 2 median)"), $(mib "$(stat "$1" 3 median)")"; }
# The same with the median of its minor page faults: "1.02 s, 98 MiB, 52k faults".
time_memory_and_faults() {
  echo "$(time_and_memory "$1"), $(awk -v v="$(stat "$1" 4 median)" 'BEGIN { printf "%.0fk faults", v / 1000 }')"
}

# spread A B: the ratio of each pair's A to B, lowest and highest, and the
# extremes of both sides: "0.88-0.95 (A 4.7-5.0 s, B 5.1-5.3 s)".
spread() {
  local ratios
  ratios=$(paste <(awk -v n="$1" '$1 == n { print $2 }' "$results") <(awk -v n="$2" '$1 == n { print $2 }' "$results") |
    awk '$2 > 0 { printf "%.2f\n", $1 / $2 }' | sort -g)
  echo "$(echo "$ratios" | head -1)-$(echo "$ratios" | tail -1) (A $(stat "$1" 2 min)-$(stat "$1" 2 max) s, B $(stat "$2" 2 min)-$(stat "$2" 2 max) s)"
}
