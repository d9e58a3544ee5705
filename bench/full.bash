# The full re-encodes of bench/run, sourced by it: the camera-like pair
# (bench/make_camera_pair) rendered with every frame encoded, by varnello
# and by FFmpeg's trim and concat of the shown camera per segment, at the
# same x264 preset and crf and with the sound encoded as varnello encodes it
# (AAC at 64 kbit/s a channel); and the same with clip2 at 720p scaled into
# clip1's frame (--scale), where FFmpeg's scale filter does the same for
# clip2's segments. The bounds: decoding the shown frames alone, x264 alone
# on them (ten seconds looped to the output's length), and the CPU time of
# both spread over the cores. Needs what bench/run sets up: $varnello,
# $inputs, $scratch, $ffmpeg, $render_pairs, $used_cores, run, run_cold, row,
# and smart.bash's smart_inputs and video_frames.

# clip2 of the pair at 1280x720, as a second camera of a lower model: the
# same pictures and sound, x264 High at 6 Mbit/s, GOP 60 with three B-frames.
full_720p_input() {
  full_cam2_720p="$inputs/cam-pair-$smart_seconds-2-720p.mp4"
  [ -s "$full_cam2_720p" ] && return
  say "making $full_cam2_720p"
  "${ffmpeg[@]}" -v error -i "$smart_cam2" -vf scale=1280:720 -c:v libx264 -preset ultrafast -profile:v high \
    -pix_fmt yuv420p -b:v 6M -maxrate 6M -bufsize 6M -g 60 -keyint_min 60 -sc_threshold 0 -bf 3 -c:a copy \
    -f mp4 "$full_cam2_720p.part"
  mv "$full_cam2_720p.part" "$full_cam2_720p"
}

# full_selection REPORT CAM1 CAM2 SCALED FIRST_INPUT: FFmpeg's inputs for the
# shown camera's segments (select_shown), and its graph;
# with SCALED = yes, clip2's segments scaled to 1920x1080 first (bicubic, as
# varnello's fitting; the 16:9 pictures fill the 16:9 frame).
full_selection() {
  local report="$1" cam1="$2" cam2="$3" scaled="$4" index="$5" i n=0 joined=""
  select_shown "$report" "$cam1" "$cam2" "$index"
  [ "$scaled" = yes ] || return 0
  full_graph=""
  for ((i = 0; i < ${#sel_inputs[@]}; i += 6)); do
    local input=$((index + n))
    n=$((n + 1))
    if [ "${sel_inputs[$((i + 5))]}" = "$cam2" ]; then
      full_graph+="[$input:v]scale=1920:1080:flags=bicubic[s$n];"
    else
      full_graph+="[$input:v]null[s$n];"
    fi
    joined+="[s$n]"
  done
  sel_graph="${full_graph}${joined}concat=n=$n:v=1:a=0[v]"
}

full_row() {  # id label preset scaled
  local id="$1" label="$2" preset="$3" scaled="$4" i cam2 scale=()
  say "$id: $label"
  smart_inputs
  cam2="$smart_cam2"
  if [ "$scaled" = yes ]; then
    full_720p_input
    cam2="$full_cam2_720p"
    scale=(--scale)
  fi
  local report="$scratch/full-cut-$smart_seconds-$scaled.json"
  [ -s "$report" ] ||
    XDG_CACHE_HOME="$scratch/cut-cache" "$varnello" report "$smart_cam1" "$cam2" "${scale[@]}" -q -o "$report" \
      --format json
  # The sound from input 0, the segments after it.
  full_selection "$report" "$smart_cam1" "$cam2" "$scaled" 1
  local cuts=$(($(jq '.segments | length' "$report") - 1))
  local a=("$varnello" render "$smart_cam1" "$cam2" "${scale[@]}" -q --reencode --preset "$preset" --crf 18
    -o "$scratch/a.mp4")
  # passthrough: the MP4 muxer's constant rate would otherwise add two frames at the joins.
  local b=("${ffmpeg[@]}" -v error -i "$smart_cam1" "${sel_inputs[@]}" -filter_complex "$sel_graph" -map '[v]'
    -map 0:a -c:v libx264 -preset "$preset" -crf 18 -fps_mode passthrough -c:a aac -b:a 128k "$scratch/b.mp4")
  for ((i = 1; i <= render_pairs; i++)); do
    run_cold "${id}_a" "${a[@]}"
    run "${id}_b" "${b[@]}"
    if [ "$i" = 1 ]; then
      local frames_a frames_b
      frames_a=$(video_frames "$scratch/a.mp4") frames_b=$(video_frames "$scratch/b.mp4")
      [ "$frames_a" = "$frames_b" ] || die "$id: not the same work: $frames_a frames from varnello, $frames_b from FFmpeg"
      say "  $frames_a frames, $cuts cuts"
    fi
    rm -f "$scratch/a.mp4" "$scratch/b.mp4"
  done
  # The bounds: the shown frames decoded (and scaled) alone, and x264 alone
  # on ten seconds of them looped to the output's length.
  full_selection "$report" "$smart_cam1" "$cam2" "$scaled" 0
  local frames="$scratch/full-10s-$scaled.y4m" loops
  [ -s "$frames" ] || "${ffmpeg[@]}" -v error "${sel_inputs[@]}" -filter_complex "$sel_graph" -map '[v]' -frames:v 300 \
    -f yuv4mpegpipe "$frames"
  loops=$(((smart_seconds + 9) / 10 - 1))
  # As many times as the renders: at medium on 2 cores each x264 alone takes minutes.
  if ! measured "full_decode_$scaled"; then
    for ((i = 1; i <= render_pairs; i++)); do
      run "full_decode_$scaled" "${ffmpeg[@]}" -v error "${sel_inputs[@]}" -filter_complex "$sel_graph" -map '[v]' -f null -
    done
  fi
  for ((i = 1; i <= render_pairs; i++)); do
    run "full_x264_${preset}_$scaled" "${ffmpeg[@]}" -v error -stream_loop "$loops" -i "$frames" -c:v libx264 \
      -preset "$preset" -crf 18 -f null -
  done
  local a_median b_median decode x264 cpu
  a_median=$(stat "${id}_a" 2 median)
  b_median=$(stat "${id}_b" 2 median)
  decode=$(stat "full_decode_$scaled" 2 median)
  x264=$(stat "full_x264_${preset}_$scaled" 2 median)
  # Both at their CPU time, spread evenly over the cores: neither can do better.
  cpu=$(awk -v d="$(stat "full_decode_$scaled" 5 median)" -v x="$(stat "full_x264_${preset}_$scaled" 5 median)" \
    -v c="$used_cores" 'BEGIN { print (d + x) / c }')
  local bound
  bound=$(larger "$x264" "$cpu")
  row "$label, $cuts cuts" "$(time_and_memory "${id}_a")" \
    "$(time_and_memory "${id}_b") (trim + concat of the shown camera per segment$([ "$scaled" = yes ] && echo ", clip2's scaled"), same x264 settings, sound AAC 128k)" \
    "$(ratio "$a_median" "$b_median")" "$(spread "${id}_a" "${id}_b")" \
    "decoding the shown frames $(seconds "$decode"); x264 alone $(seconds "$x264"); their CPU over $used_cores cores $(seconds "$cpu"); A at $(ratio "$a_median" "$bound") x the larger, FFmpeg at $(ratio "$b_median" "$bound") x" \
    "<= 0.8 x FFmpeg's"
}
