/*
 * Finds the stretches of talking in each microphone's flags, then works out which camera each
 * frame asks for. FindTurns comes first, since WantedCameras reads its turns. WantedCameras adds
 * the turns up as running sums, then walks the frames, settling lone talk frame by frame and
 * silence or crosstalk a whole run at a time.
 */
#include "speakers/turns.h"

#include <algorithm>
#include <cstdint>

namespace cli::speakers {

std::vector<Turn> FindTurns(const std::vector<std::vector<bool>>& talking, int short_reply_frames) {
  std::vector<Turn> turns;
  for (size_t m = 0; m < talking.size(); ++m) {
    const std::vector<bool>& on = talking[m];
    const int n = static_cast<int>(on.size());
    for (int f = 0; f < n;) {
      if (!on[static_cast<size_t>(f)]) {
        ++f;
        continue;
      }
      Turn turn;
      turn.speaker = static_cast<int>(m);
      turn.first_frame = f;
      while (f < n && on[static_cast<size_t>(f)]) ++f;
      turn.last_frame = f - 1;
      // With short_reply_frames 18, a turn of frames 10 to 26 (17 long) is short; one ending at 27
      // is not.
      turn.short_reply = turn.last_frame - turn.first_frame + 1 < short_reply_frames;
      turns.push_back(turn);
    }
  }
  std::stable_sort(turns.begin(), turns.end(),
                   [](const Turn& a, const Turn& b) { return a.first_frame < b.first_frame; });
  return turns;
}

std::vector<WantedCamera> WantedCameras(const std::vector<Turn>& turns, int frames, int speakers, bool wide,
                                        const FrameRules& rules) {
  std::vector<WantedCamera> wanted(static_cast<size_t>(std::max(frames, 0)));
  // How many talk at each frame, and where one does, who (the sum of the
  // speakers) and since when (the sum of their turns' first frames).
  std::vector<int> count(wanted.size() + 1, 0);
  std::vector<int64_t> who(wanted.size() + 1, 0), since(wanted.size() + 1, 0);
  for (const Turn& t : turns) {
    if (t.short_reply || t.first_frame >= frames) continue;
    // b is one past the turn's last frame and can equal `frames`, which is why the sums have one
    // extra slot.
    const auto a = static_cast<size_t>(t.first_frame), b = static_cast<size_t>(std::min(t.last_frame, frames - 1)) + 1;
    ++count[a], --count[b];
    who[a] += t.speaker, who[b] -= t.speaker;
    since[a] += t.first_frame, since[b] -= t.first_frame;
  }
  for (size_t f = 1; f < wanted.size(); ++f) count[f] += count[f - 1], who[f] += who[f - 1], since[f] += since[f - 1];

  for (size_t f = 0; f < wanted.size();) {
    if (count[f] == 1) {
      // Counted from the turn's own start, even if others talked over it: started at 100 with
      // cut_lag 8, wanted from 108.
      if (static_cast<int64_t>(f) >= since[f] + rules.cut_lag)
        wanted[f] = {static_cast<int>(who[f]), static_cast<int>(who[f]), ShotReason::kSpeaks};
      ++f;
      continue;
    }
    // A run of silence, or of several talking.
    const bool silence = count[f] == 0;
    const size_t start = f;
    while (f < wanted.size() && (silence ? count[f] == 0 : count[f] >= 2)) ++f;
    const auto length = static_cast<int>(f - start);
    if (!wide) continue;
    // An empty range, which leaves the run at kHold unless a rule below moves its start.
    size_t from = f;
    // Silence over frames 200 to 399 with wide_silence 125 asks from 325; crosstalk's start is
    // capped so that its last frame still asks.
    if (silence && rules.wide_silence > 0 && length > rules.wide_silence)
      from = start == 0 ? 0 : start + static_cast<size_t>(rules.wide_silence);
    else if (!silence && length >= rules.crosstalk)
      from = start + static_cast<size_t>(std::min(rules.cut_lag, length - 1));
    for (size_t g = from; g < f; ++g)
      wanted[g] = {speakers, -1, silence ? ShotReason::kSilence : ShotReason::kCrosstalk};
  }
  return wanted;
}

}  // namespace cli::speakers
