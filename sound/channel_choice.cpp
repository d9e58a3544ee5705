/*
 * Turns an option's text or measured channel levels into the channels that make the control, and
 * words the result for the user. ParseChannelRequest reads the text; a mix or a given list is for
 * ChooseAsAsked, while auto leaves the decision to ChooseBySound. Both fill a ChannelChoice, which
 * Describe puts into words. Channels are numbered from 0 inside and from 1 in text.
 */
#include "sound/channel_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "common/lowercase.h"
#include "common/option_numbers.h"

namespace cli::sound {
namespace {

// "1", "2 and 3", "2, 3 and 5", counted from 1.
std::string Numbered(const std::vector<int>& channels) {
  std::string text;
  for (size_t i = 0; i < channels.size(); ++i) {
    if (i > 0) text += i + 1 == channels.size() ? " and " : ", ";
    text += std::to_string(channels[i] + 1);
  }
  return text;
}

// " (left, right)", or "" where the layout names none of them.
std::string NamesOf(const std::vector<int>& channels, const std::vector<std::string>& names) {
  std::string text;
  bool named = false;
  for (size_t i = 0; i < channels.size(); ++i) {
    const size_t c = static_cast<size_t>(channels[i]);
    // A channel past the end of the names, or with an empty one, shows as "?", so that a partly
    // named layout still lines up: " (left, ?)".
    const std::string name = c < names.size() && !names[c].empty() ? names[c] : "?";
    named = named || name != "?";
    text += (i ? ", " : "") + name;
  }
  return named ? " (" + text + ")" : "";
}

std::string Channels(const std::vector<int>& channels) {
  return (channels.size() == 1 ? "channel " : "channels ") + Numbered(channels);
}

}  // namespace

ChannelRequest ParseChannelRequest(const std::string& text) {
  const std::string lower = common::Lowercase(text);
  ChannelRequest request;
  if (lower == "auto") return request;
  if (lower == "mix") {
    request.kind = ChannelRequest::Kind::kMix;
    return request;
  }
  request.kind = ChannelRequest::Kind::kGiven;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    try {
      // Numbers from 1 become indexes from 0, so "3" is kept as 2. The limit of 64 is not the
      // track's own channel count, which is not known here.
      const int channel = common::ParseWholeNumber(item, 1, 64) - 1;
      // A repeat such as "1,1" is refused. The empty message never gets out, as the catch below
      // replaces it with the full one.
      if (std::find(request.channels.begin(), request.channels.end(), channel) != request.channels.end())
        throw std::invalid_argument("");
      request.channels.push_back(channel);
    } catch (const std::invalid_argument&) {
      throw std::invalid_argument(text +
                                  " is not a channel from 1, a list of them such as 1,2, mix (all of them mixed) "
                                  "or auto");
    }
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  std::sort(request.channels.begin(), request.channels.end());
  return request;
}

std::string ChannelChoice::Describe(const std::string& option) const {
  const std::string of = " of " + std::to_string(channels);
  std::vector<int> all(static_cast<size_t>(channels));
  for (int c = 0; c < channels; ++c) all[static_cast<size_t>(c)] = c;
  if (mixed)
    return "all " + std::to_string(channels) + " channels" + NamesOf(all, names) + " mixed" +
           (given ? ", as " + option + " mix asks" : "");
  std::string text = Channels(used) + of + NamesOf(used, names);
  if (given) return text + ", as " + option + " asks";
  std::vector<int> silent, quieter;
  for (int c : all)
    if (std::find(used.begin(), used.end(), c) == used.end())
      (amplitude[static_cast<size_t>(c)] > 0 ? quieter : silent).push_back(c);
  // A choice by sound gets here with at least one channel above zero: ChooseBySound leaves mixed
  // set for an empty or silent track, and a mix has returned above.
  const double loudest = *std::max_element(amplitude.begin(), amplitude.end());
  if (centre) return text + ", the centre, which carries the speech; the others are left out";
  if (!silent.empty()) text += "; " + Channels(silent) + (silent.size() == 1 ? " is" : " are") + " silent";
  if (!quieter.empty()) {
    // The loudest of those left out, below the loudest channel.
    double nearest = 0;
    for (int c : quieter) nearest = std::max(nearest, amplitude[static_cast<size_t>(c)]);
    char db[32];
    // With the loudest at 0.5 and the nearest at 0.05 this prints 20. The nearest is above zero,
    // since the silent channels were sorted out before.
    std::snprintf(db, sizeof db, "%.0f", 20 * std::log10(loudest / nearest));
    text += "; " + Channels(quieter) + (quieter.size() == 1 ? " is " : " are ") +
            (quieter.size() == 1 ? "" : "at least ") + db + " dB quieter, left out";
  }
  return text;
}

ChannelChoice ChooseBySound(const std::vector<double>& amplitude, const std::vector<std::string>& names, int centre) {
  ChannelChoice choice;
  choice.channels = static_cast<int>(amplitude.size());
  choice.names = names;
  choice.amplitude = amplitude;
  const double loudest = amplitude.empty() ? 0 : *std::max_element(amplitude.begin(), amplitude.end());
  if (loudest <= 0) return choice;  // silence throughout: nothing to choose by
  // 12 dB down is a factor of about 0.251: with the loudest at 0.4, a channel under about 0.1 is
  // left out.
  const double least = loudest * std::pow(10.0, -kLeftOutDb / 20);
  std::vector<int> kept;
  for (int c = 0; c < choice.channels; ++c)
    if (amplitude[static_cast<size_t>(c)] > 0 && amplitude[static_cast<size_t>(c)] >= least) kept.push_back(c);
  // The centre has to pass the same threshold as the others; where it is too quiet, the levels
  // alone decide.
  const bool centre_kept = centre >= 0 && std::find(kept.begin(), kept.end(), centre) != kept.end();
  if (centre_kept && choice.channels >= 5) {
    choice.mixed = false;
    choice.centre = true;
    choice.used = {centre};
  } else if (static_cast<int>(kept.size()) < choice.channels) {
    choice.mixed = false;
    choice.used = kept;
  }
  // Where every channel passed and no centre was taken alone, mixed is still true and used stays
  // empty.
  return choice;
}

ChannelChoice ChooseAsAsked(const ChannelRequest& request, const std::vector<std::string>& names) {
  ChannelChoice choice;
  // The track's channel count is the length of names, so names needs an entry for each channel,
  // empty where the layout has no name.
  choice.channels = static_cast<int>(names.size());
  choice.names = names;
  choice.given = true;
  if (request.kind == ChannelRequest::Kind::kGiven) {
    choice.mixed = false;
    choice.used = request.channels;
  }
  return choice;
}

}  // namespace cli::sound
