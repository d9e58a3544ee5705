#include <cctype>
#include <stdexcept>
#include <string>

#include "speakers/conversation.h"

namespace cli::speakers {
namespace {

// The most channels a file's track can name: a channel past it is a mistake, not a recorder's.
constexpr int kMostChannels = 64;

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

SpeakerSource ParseSpeaker(const std::string& text) {
  // A path may hold '=' or ':' itself: the camera's ends at the first '=',
  // and the sound's channel is a ":N" of digits only at its end.
  const size_t equals = text.find('=');
  SpeakerSource source;
  source.camera = text.substr(0, equals);
  if (source.camera.empty())
    throw std::invalid_argument("--speaker " + text + ": no camera before '=': give CAMERA=SOUND[:CHANNEL]");
  if (equals == std::string::npos) {
    source.name = source.camera + "'s own sound";
    return source;
  }
  std::string sound = text.substr(equals + 1);
  const size_t colon = sound.rfind(':');
  if (colon != std::string::npos && AllDigits(sound.substr(colon + 1))) {
    const std::string digits = sound.substr(colon + 1);
    const int channel = digits.size() > 3 ? kMostChannels + 1 : std::stoi(digits);
    if (channel < 1 || channel > kMostChannels)
      throw std::invalid_argument("--speaker " + text + ": channel " + digits + " is not one of a file's: give 1 to " +
                                  std::to_string(kMostChannels));
    source.channels.kind = sound::ChannelRequest::Kind::kGiven;
    source.channels.channels = {channel - 1};
    source.channels.asked = "--speaker " + text;
    sound.resize(colon);
  }
  if (sound.empty())
    throw std::invalid_argument("--speaker " + text +
                                ": no sound after '=': give CAMERA=SOUND[:CHANNEL], or CAMERA alone for its own sound");
  source.microphone = sound;
  source.name = source.channels.kind == sound::ChannelRequest::Kind::kGiven
                    ? sound + ":" + std::to_string(source.channels.channels[0] + 1)
                    : sound;
  return source;
}

}  // namespace cli::speakers
