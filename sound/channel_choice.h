// Which channels of a sound make the control's one. A lavalier plugged into
// a camera records on one channel of two, and 5.1 carries speech on its
// centre: mixing every channel down would put the speech 6 to 11 dB lower,
// moving the switches. So by default the channels are chosen by their
// sound over the first minute: a channel much quieter than the loudest is
// left out, a centre that carries sound in a layout of five channels or
// more is taken alone, and where every channel is kept they are mixed down
// as before.
#pragma once

#include <string>
#include <vector>

namespace cli::sound {

// A channel this far below the loudest (in mean amplitude) is left out.
inline constexpr double kLeftOutDb = 12;
// Seconds of sound from the start whose levels choose the channels.
inline constexpr int kChoosingSeconds = 60;

// What --control-channel asked for.
struct ChannelRequest {
  enum class Kind { kBySound, kMix, kGiven };
  Kind kind = Kind::kBySound;
  std::vector<int> channels;  // kGiven: from 0, each once, in order
  // How a refusal names the request ("--speaker cam.mp4=rec.wav:3"); "" for "--control-channel N".
  std::string asked;
};

// "1", "1,3" (from 1), "mix" or "auto". Throws std::invalid_argument with
// what is wrong, to follow the option's name.
ChannelRequest ParseChannelRequest(const std::string& text);

struct ChannelChoice {
  int channels = 1;                // the track's
  std::vector<std::string> names;  // each channel's ("left", "centre"; "" where the layout names none)
  bool mixed = true;               // every channel, as libav mixes them down
  std::vector<int> used;           // from 0, where not mixed: their mean is the control
  bool given = false;              // by --control-channel
  bool centre = false;             // the centre alone, of five channels or more
  // Where chosen by the sound: each channel's mean amplitude over the
  // first minute (full scale 1).
  std::vector<double> amplitude;

  // "channel 1 of 2 (left); channel 2 is silent"; a given choice is said
  // as asked by `option` ("channel 2 of 2, as --control-channel asks").
  std::string Describe(const std::string& option = "--control-channel") const;
};

// The choice from each channel's mean amplitude; `centre`: the centre's
// index, -1 where the layout has none.
ChannelChoice ChooseBySound(const std::vector<double>& amplitude, const std::vector<std::string>& names, int centre);

// A choice made by a request (kMix or kGiven) for a track of these channels.
ChannelChoice ChooseAsAsked(const ChannelRequest& request, const std::vector<std::string>& names);

}  // namespace cli::sound
