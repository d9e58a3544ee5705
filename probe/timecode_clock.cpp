#include "probe/timecode_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli::probe {
namespace {

constexpr double kDay = 24 * 3600;

double RateOf(Fraction rate) { return static_cast<double>(rate.num) / static_cast<double>(rate.den); }

// Drop-frame numbering is NTSC's, at 29.97 and its multiples only.
bool TakesDropFrame(Fraction rate) { return rate.den == 1001 && rate.num % 30000 == 0; }

// The frames of a whole day in the numbering that `timecode` uses at `base`.
int64_t FramesOfDay(bool drop_frame, int base) {
  FileTimecode midnight;
  midnight.hours = 24;
  midnight.drop_frame = drop_frame;
  return midnight.FrameCount(base);
}

}  // namespace

int TimecodeBase(Fraction rate) {
  if (rate.num <= 0 || rate.den <= 0) return 0;
  return static_cast<int>(std::max<int64_t>(1, std::llround(RateOf(rate))));
}

double SecondsOfDay(const FileTimecode& timecode, Fraction rate) {
  const int base = TimecodeBase(rate);
  if (base == 0) return 0;
  // A timecode jammed to the time of day reads as that time: drop-frame
  // numbering exists to keep the label on the clock (within 3.6 ms an hour),
  // so its label is read as written too, not its frames at 29.97 (which
  // would put 10:00:00;00 36 ms before ten o'clock).
  return (timecode.hours * 60 + timecode.minutes) * 60.0 + timecode.seconds +
         static_cast<double>(timecode.frames) / base;
}

double TimecodeDifference(const FileTimecode& first, Fraction first_rate, const FileTimecode& second,
                          Fraction second_rate) {
  double difference;
  const int base = TimecodeBase(first_rate);
  if (base != 0 && first_rate.num * second_rate.den == second_rate.num * first_rate.den &&
      first.drop_frame == second.drop_frame)
    difference = static_cast<double>(second.FrameCount(base) - first.FrameCount(base)) / RateOf(first_rate);
  else
    difference = SecondsOfDay(second, second_rate) - SecondsOfDay(first, first_rate);
  if (difference > kDay / 2) difference -= kDay;
  if (difference < -kDay / 2) difference += kDay;
  return difference;
}

std::string TimecodeText(const FileTimecode& timecode) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", timecode.hours, timecode.minutes, timecode.seconds,
                timecode.drop_frame ? ';' : ':', timecode.frames);
  return text;
}

bool CountsDropFrame(const FileTimecode& timecode, Fraction rate) {
  return timecode.drop_frame && TakesDropFrame(rate);
}

std::string TimecodeOfFrame(int64_t frame, int timebase, bool drop_frame) {
  if (timebase <= 0) return "";
  drop_frame = drop_frame && timebase % 30 == 0;
  const int64_t day = FramesOfDay(drop_frame, timebase);
  frame %= day;
  if (frame < 0) frame += day;
  // Drop-frame: the frame's number as the count would have it with no number
  // skipped (the first two, four at 60, of each minute but every tenth).
  int64_t number = frame;
  if (drop_frame) {
    const int64_t skipped = timebase / 15, per_ten_minutes = timebase * 600 - 9 * skipped;
    const int64_t tens = frame / per_ten_minutes, into = frame % per_ten_minutes;
    number += 9 * skipped * tens + (into < skipped ? 0 : skipped * ((into - skipped) / (timebase * 60 - skipped)));
  }
  const int64_t seconds = number / timebase;
  char text[96];  // room for four of the widest numbers: the compiler checks it
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60), drop_frame ? ';' : ':',
                static_cast<long long>(number % timebase));
  return text;
}

std::string TimecodeAfter(const FileTimecode& timecode, Fraction rate, double seconds, Fraction output_rate) {
  const int base = TimecodeBase(rate), output_base = TimecodeBase(output_rate);
  if (base == 0 || output_base == 0) return "";
  const bool drop_frame = timecode.drop_frame && TakesDropFrame(output_rate);
  // The first picture's frame count at the output's rate, then the frames after it.
  const double start = static_cast<double>(timecode.FrameCount(base)) * RateOf(output_rate) / RateOf(rate);
  return TimecodeOfFrame(std::llround(start + seconds * RateOf(output_rate)), output_base, drop_frame);
}

}  // namespace cli::probe
