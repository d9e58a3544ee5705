# FFmpeg's side of a render, sourced by bench/run: the same cut as varnello's
# JSON report, with only the shown camera decoded. Every segment is an input
# of its own, seeked to just before its first frame (FFmpeg decodes from the
# keyframe before and drops what precedes the seek point) and limited to its
# length; the concat filter joins them. The seek points sit half a frame
# before the segment's first frame and half a frame after its last, so no
# rounding of the times can take or drop a frame.

# select_shown REPORT.json CAM1 CAM2 FIRST_INPUT: sets the array sel_inputs
# (the ffmpeg input options) and sel_graph (a filter graph ending in [v]);
# FIRST_INPUT is the ffmpeg input index of the first segment.
select_shown() {
  local report="$1" cam1="$2" cam2="$3" index="$4" num den first last source graph="" count=0
  read -r num den < <(jq -r '.fps | "\(.[0]) \(.[1])"' "$report")
  sel_inputs=()
  while read -r first last source; do
    local cam="$cam1"
    [ "$source" = clip2 ] && cam="$cam2"
    local start length
    start=$(awk -v f="$first" -v n="$num" -v d="$den" 'BEGIN { s = (f - 0.5) * d / n; printf "%.6f", (s < 0) ? 0 : s }')
    length=$(awk -v l="$last" -v s="$start" -v n="$num" -v d="$den" 'BEGIN { printf "%.6f", (l + 0.5) * d / n - s }')
    sel_inputs+=(-ss "$start" -t "$length" -i "$cam")
    graph+="[$((index + count)):v]"
    count=$((count + 1))
  done < <(jq -r '.segments[] | "\(.first_frame) \(.last_frame) \(.source)"' "$report")
  [ "$count" -gt 0 ] || die "$report has no segments"
  sel_graph="${graph}concat=n=$count:v=1:a=0[v]"
}
