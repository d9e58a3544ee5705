# The conversation row of bench/run, sourced by it: `varnello report` of a
# shoot of three people, a camera and a lavalier each (bench/make_conversation:
# 1 h by default), who talks found from the three microphones together,
# against FFmpeg's silencedetect on the same three microphones, both ways
# FFmpeg does it (one process for each microphone side by side, and the
# three in one process), the faster of them taken as FFmpeg's. The bound is
# reading the three WAV files. Needs what bench/run sets up: $varnello,
# $inputs, $scratch, $ffmpeg, $pairs, $silence, run, run_cold, row.

conversation_seconds="${VARNELLO_BENCH_CONVERSATION_SECONDS:-3600}"
[[ "$conversation_seconds" =~ ^[1-9][0-9]*$ ]] ||
  die "VARNELLO_BENCH_CONVERSATION_SECONDS must be a whole number of seconds, not $conversation_seconds"

# The silences of each microphone as silencedetect prints them, at least one each.
check_silences() {  # err-of-silencedetect what
  local found
  found=$(grep -c 'silence_start' "$1" || true)
  [ "$found" -ge 3 ] || die "$2: silencedetect n=$silence found $found silences in the three microphones"
  say "  $2: silencedetect n=$silence:d=0.5 finds $found silences in the three microphones"
}

conversation_row() {  # id label
  local id="$1" label="$2" i n
  say "$id: $label"
  "$varnello" report --help 2>&1 | grep -q -- '--speaker' ||
    die "$id: this varnello's report has no --speaker option"
  bench/make_conversation "$inputs" "$conversation_seconds"
  local base="$inputs/conversation-$conversation_seconds" mics=()
  local a=("$varnello" report -q)
  for n in 1 2 3; do
    a+=(--speaker "$base-cam$n.mp4=$base-mic$n.wav")
    mics+=("$base-mic$n.wav")
  done
  local detect="silencedetect=n=$silence:d=0.5"
  # One process for each microphone, side by side.
  local apart=""
  for n in 0 1 2; do
    apart+="$(printf '%q ' "${ffmpeg[@]}" -vn -i "${mics[$n]}" -af "$detect" -f null -) & "
  done
  local side_by_side=(bash -c "${apart}wait")
  # The three in one process, each through a filter of its own.
  local together=("${ffmpeg[@]}" -vn -i "${mics[0]}" -i "${mics[1]}" -i "${mics[2]}" -filter_complex
    "[0:a]$detect[s0];[1:a]$detect[s1];[2:a]$detect[s2]" -map '[s0]' -map '[s1]' -map '[s2]' -f null -)
  for ((i = 1; i <= pairs; i++)); do
    run_cold "${id}_a" "${a[@]}"
    run "${id}_apart" "${side_by_side[@]}"
    if [ "$i" = 1 ]; then check_silences "$scratch/err" "${id}, side by side"; fi
    run "${id}_together" "${together[@]}"
    if [ "$i" = 1 ]; then check_silences "$scratch/err" "${id}, in one process"; fi
  done
  for _ in 1 2 3; do run "read_mics_$conversation_seconds" cat "${mics[@]}"; done
  local b="${id}_apart" how="one \`ffmpeg -vn -i micN.wav -af $detect -f null -\` per microphone, side by side"
  local other="${id}_together" other_how="the three in one process"
  if awk -v t="$(stat "${id}_together" 2 median)" -v s="$(stat "${id}_apart" 2 median)" 'BEGIN { exit !(t < s) }'; then
    b="${id}_together" how="the three in one process, \`-filter_complex '[0:a]$detect[s0];...'\`"
    other="${id}_apart" other_how="one process per microphone side by side"
  fi
  row "$label" "$(time_and_memory "${id}_a")" \
    "$(time_and_memory "$b") ($how; $other_how: $(time_and_memory "$other"); memory: the largest process's)" \
    "$(ratio "$(stat "${id}_a" 2 median)" "$(stat "$b" 2 median)")" "$(spread "${id}_a" "$b")" \
    "reading the three WAVs: $(seconds "$(stat "read_mics_$conversation_seconds" 2 median)")" "(none set yet)"
}
