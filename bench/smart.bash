# The smart-render rows of bench/run, sourced by it: the camera-like pair
# (bench/make_camera_pair) rendered by default (copying the cameras' packets
# between cuts), with --reencode, and by FFmpeg's trim and concat of the
# shown camera at the same x264 preset. The bound is measured in the same
# rounds, piece by piece: a stream copy of clip1 (reading and writing the
# packets copied), decoding the pictures the re-encoded frames depend on (as
# many as the render's VARNELLO_PLAN_REPORT counts, at the rate of decoding
# each camera whole), and x264 alone on as many of the cameras' pictures as
# the render re-encodes (from YUV4MPEG2). Needs what bench/run sets up:
# $varnello, $inputs, $scratch, $ffmpeg, $render_pairs, run, run_cold, row.

smart_seconds="${VARNELLO_BENCH_SMART_SECONDS:-600}"
[[ "$smart_seconds" =~ ^[1-9][0-9]*$ ]] ||
  die "VARNELLO_BENCH_SMART_SECONDS must be a whole number of seconds, not $smart_seconds"

smart_inputs() {
  bench/make_camera_pair "$inputs" "$smart_seconds"
  smart_cam1="$inputs/cam-pair-$smart_seconds-1.mp4"
  smart_cam2="$inputs/cam-pair-$smart_seconds-2.mp4"
}

# smart_cut FIRST_INPUT: varnello's report of the pair (untimed) and FFmpeg's
# selection of the same cut; sets $cuts.
smart_cut() {
  local report="$scratch/cut-pair-$smart_seconds.json"
  [ -s "$report" ] ||
    XDG_CACHE_HOME="$scratch/cut-cache" "$varnello" report "$smart_cam1" "$smart_cam2" -q -o "$report" --format json
  select_shown "$report" "$smart_cam1" "$smart_cam2" "$1"
  cuts=$(($(jq '.segments | length' "$report") - 1))
}

# The copied share from the line a smart render prints: "copied 90% of the frames; ...".
copied_percent() {
  sed -n 's/^copied \([0-9]*\)% of the frames;.*/\1/p' "$1" | tail -1
}

# The pictures a render decoded and the frames it re-encoded, over both
# cameras, from its "varnello: decoded: PATH: D pictures decoded for F frames"
# lines (VARNELLO_PLAN_REPORT=1): "D F".
decoded_and_reencoded() {
  sed -n 's/^varnello: decoded: .*: \([0-9]*\) pictures\{0,1\} decoded for \([0-9]*\) frames\{0,1\}$/\1 \2/p' "$1" |
    awk '{ d += $1; f += $2 } END { print d + 0, f + 0 }'
}

# Ten seconds of clip1's pictures as YUV4MPEG2 (kept with the inputs): x264
# alone is timed on them, looped to as many frames as the render re-encodes.
smart_frames() {
  smart_y4m="$inputs/cam-pair-$smart_seconds-10s.y4m"
  [ -s "$smart_y4m" ] && return
  "${ffmpeg[@]}" -v error -i "$smart_cam1" -frames:v 300 -f yuv4mpegpipe "$smart_y4m.part"
  mv "$smart_y4m.part" "$smart_y4m"
}

# Both renders of varnello have the frames of FFmpeg's selection: the same count.
video_frames() {
  ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}

smart_row() {  # id label preset
  local id="$1" label="$2" preset="$3" i
  say "$id: $label"
  smart_inputs
  smart_cut 1
  local a=("$varnello" render "$smart_cam1" "$smart_cam2" -q --preset "$preset" --crf 18 -o "$scratch/a.mp4")
  local r=("$varnello" render "$smart_cam1" "$smart_cam2" -q --reencode --preset "$preset" --crf 18 -o "$scratch/r.mp4")
  # passthrough: the MP4 muxer's constant rate would otherwise add two frames at the joins.
  local b=("${ffmpeg[@]}" -v error -i "$smart_cam1" "${sel_inputs[@]}" -filter_complex "$sel_graph" -map '[v]' -map 0:a
    -c:v libx264 -preset "$preset" -crf 18 -fps_mode passthrough -c:a copy "$scratch/b.mp4")
  local percent="" counted decoded reencoded frames_1 frames_2
  # Untimed: how many pictures the render decodes and how many frames it re-encodes.
  XDG_CACHE_HOME="$scratch/cut-cache" VARNELLO_PLAN_REPORT=1 "${a[@]}" >/dev/null 2>"$scratch/plan.err"
  counted=$(decoded_and_reencoded "$scratch/plan.err")
  decoded=${counted% *} reencoded=${counted#* }
  [ "$reencoded" -gt 0 ] || die "$id: the render counted no re-encoded frames: $(cat "$scratch/plan.err")"
  frames_1=$(video_frames "$smart_cam1") frames_2=$(video_frames "$smart_cam2")
  smart_frames
  local loops=$(((reencoded + 299) / 300 - 1))
  for ((i = 1; i <= render_pairs; i++)); do
    # The smart render's standard output is kept for its copied share.
    run_cold "${id}_a" bash -c 'exec "$@" >"$0"' "$scratch/a.out" "${a[@]}"
    run_cold "${id}_r" "${r[@]}"
    run "${id}_b" "${b[@]}"
    # The bound's parts, side by side with the renders.
    run "${id}_copy" "${ffmpeg[@]}" -v error -i "$smart_cam1" -map 0 -c copy -f mp4 "$scratch/copy.mp4"
    rm -f "$scratch/copy.mp4"
    run "${id}_decode_1" "${ffmpeg[@]}" -v error -an -i "$smart_cam1" -f null -
    run "${id}_decode_2" "${ffmpeg[@]}" -v error -an -i "$smart_cam2" -f null -
    run "${id}_x264" "${ffmpeg[@]}" -v error -stream_loop "$loops" -i "$smart_y4m" -frames:v "$reencoded" \
      -c:v libx264 -preset "$preset" -crf 18 -f null -
    if [ "$i" = 1 ]; then
      percent=$(copied_percent "$scratch/a.out")
      [ -n "$percent" ] || die "$id: the render printed no copied share: $(cat "$scratch/a.out")"
      local frames_a frames_r frames_b
      frames_a=$(video_frames "$scratch/a.mp4") frames_r=$(video_frames "$scratch/r.mp4") frames_b=$(video_frames "$scratch/b.mp4")
      [ "$frames_a" = "$frames_r" ] && [ "$frames_a" = "$frames_b" ] ||
        die "$id: not the same work: $frames_a frames smart, $frames_r with --reencode, $frames_b from FFmpeg"
      say "  $frames_a frames, $cuts cuts, copied $percent%"
    fi
    rm -f "$scratch/a.mp4" "$scratch/r.mp4" "$scratch/b.mp4"
  done
  # What the render spends before its first frame: reading both cameras'
  # descriptions with a cold index cache and finding the pauses, as the
  # report does.
  measured "report_$smart_seconds" ||
    run_cold "report_$smart_seconds" "$varnello" report "$smart_cam1" "$smart_cam2" -q --format json -o "$scratch/r.json"
  local a_median b_median r_median copy decode x264 bound
  a_median=$(stat "${id}_a" 2 median)
  b_median=$(stat "${id}_b" 2 median)
  r_median=$(stat "${id}_r" 2 median)
  copy=$(stat "${id}_copy" 2 median)
  # Decoding the pictures the render decoded, at the rate of decoding both cameras whole.
  decode=$(awk -v d="$decoded" -v t1="$(stat "${id}_decode_1" 2 median)" -v t2="$(stat "${id}_decode_2" 2 median)" \
    -v f1="$frames_1" -v f2="$frames_2" 'BEGIN { print d * (t1 + t2) / (f1 + f2) }')
  x264=$(stat "${id}_x264" 2 median)
  bound=$(awk -v c="$copy" -v d="$decode" -v x="$x264" 'BEGIN { print c + d + x }')
  local memory
  memory="memory $(ratio "$(stat "${id}_a" 3 median)" "$(stat "${id}_r" 3 median)") x --reencode's"
  row "$label, $cuts cuts, copied $percent%" \
    "$(time_and_memory "${id}_a") (--reencode: $(time_and_memory "${id}_r"), $(ratio "$r_median" "$b_median") x FFmpeg)" \
    "$(time_and_memory "${id}_b") (trim + concat of the shown camera per segment, same x264 settings, sound copied)" \
    "$(ratio "$a_median" "$b_median")" "$(spread "${id}_a" "${id}_b")" \
    "a stream copy of clip1 $(seconds "$copy") + decoding $decoded pictures $(seconds "$decode") + x264 alone on $reencoded frames $(seconds "$x264") = $(seconds "$bound"); A at $(ratio "$a_median" "$bound") x that (the report alone, cache cold: $(seconds "$(stat "report_$smart_seconds" 2 median)")); $memory" \
    "<= 1.2 x the bound; memory <= --reencode's"
}

# A length for the rows' labels: "10 min", "90 s".
clock_length() {
  if [ $(($1 % 60)) = 0 ]; then echo "$(($1 / 60)) min"; else echo "$1 s"; fi
}
