/*
 * Speaks conversations whose timing is known and scores camera choices against them.
 * WriteConversation first lays the sentences out on a time line, with a seeded sequence for pauses
 * and sentence counts, then adds each one to its speaker's track, and last mixes every microphone
 * from all the tracks. Say delivers speech at RMS 1, so levels are set in the mix alone; its files
 * stay in the folder and are read back when the same line is needed again. WavFrameLevels and
 * TalkerOnScreenShare stand apart from that: one measures a WAV by video frame, the other compares
 * a list of cameras with the known turns.
 */
#include "tests/support/conversation_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/test_media.h"
#include "tests/support/wav_writing.h"

namespace testing_support {
namespace {

constexpr int kRate = 48000;
constexpr double kBleedDb = -12;    // each voice in the others' microphones
constexpr double kNoiseDbfs = -55;  // the room, as the RMS of every microphone's noise
constexpr double kCrosstalkSeconds = 3;
// Indexed by speaker, as kSpeechDbfs is: both have three entries, so a fourth speaker would need
// one more in each.
const char* const kVoices[] = {"en-us+m3", "en-us+f3", "en+m1"};
// Each microphone's speech level (the RMS of a sentence) in dBFS, a few dB
// apart: its peaks around -12 dBFS.
const double kSpeechDbfs[] = {-30, -34, -32};

const char* const kSentences[] = {
    "Thanks for coming in today, it is good to finally sit down together.",
    "I have been looking forward to this for weeks.",
    "So tell me how the whole project started in the first place.",
    "It began as a small experiment in my garage, nothing more than that.",
    "We had no money and no plan, just a lot of curiosity.",
    "Did you expect it to grow this quickly?",
    "Honestly, no, we were surprised every single month.",
    "What was the hardest part of those early years?",
    "Finding people who believed in the idea as much as we did.",
    "And how did you finally convince them to join you?",
    "We showed them the first prototype working on a kitchen table.",
    "That must have been quite a moment for everyone involved.",
    "It was, and a few of them are still with us today.",
    "Let us talk about the difficult decisions you had to make.",
    "The biggest one was moving the whole team to another city.",
    "Some people left, and that was painful for all of us.",
    "Looking back, would you make the same choice again?",
    "Yes, I think it was the right thing for the company.",
    "What do you say to people who want to start something similar?",
    "Start small, stay patient, and listen to the people who use it.",
    "Is there anything you would do differently now?",
    "I would spend much more time with the customers from day one.",
    "That is good advice for anyone who is listening right now.",
    "Where do you see all of this going over the next few years?",
    "We want to reach more schools and more small towns.",
    "Maybe we can meet again next year and see how far you got.",
    "I would like that very much, thank you for having me.",
};
// Said quickly, as a listener does, each under 0.7 s.
const char* const kReplies[] = {"mm-hm", "yeah", "right"};
// Paired with kReplies by index. Say does not look at the speed when it finds a recording, so a
// reply keeps one speed throughout.
const char* const kReplySpeeds[] = {"230", "160", "160"};
// The sentence that the crosstalk's new turn starts over, its last 3 s.
// The crosstalk: a long sentence, and one that starts over its last 3 s and
// goes on after it.
const char* const kLongSentence =
    "We spent the whole winter rebuilding the machine from the ground up, one part at a time.";
// At Say's default speed this and kLongSentence must each last at least 3.5 s, or
// WriteConversation throws.
const char* const kInterruption =
    "But wait, I really think we should talk about the money first, because that matters most.";

// A pseudo-random sequence of its own, the same everywhere.
struct Sequence {
  uint64_t state;
  // The top 53 bits of the state over 2^53: a double holds 53 bits exactly, so the result cannot
  // round up to 1. Callers rely on that when they turn it into a count.
  double Next() {  // in [0, 1)
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// Reads `count` bytes, at most 4, as a little-endian number, from the last byte down. The caller
// makes sure that they lie within `bytes`.
uint32_t Get(const std::string& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

struct Wav {
  int rate = 0, channels = 0;
  std::vector<int16_t> samples;  // interleaved
};

// Walks the chunks after the 12-byte RIFF header and takes the format and the samples where it
// meets them, passing over the others. Throws where the samples are not 16-bit or no format was
// found.
Wav ReadWav(const std::string& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    throw std::runtime_error(path + ": not a WAV file");
  Wav wav;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    // A size larger than the rest of the file is cut to what is there, so a header written before
    // the length was known still gives all the samples.
    const size_t size = std::min<size_t>(Get(bytes, at + 4, 4), bytes.size() - at - 8);
    if (id == "fmt ") {
      wav.channels = static_cast<int>(Get(bytes, at + 10, 2));
      wav.rate = static_cast<int>(Get(bytes, at + 12, 4));
      if (Get(bytes, at + 22, 2) != 16) throw std::runtime_error(path + ": not 16-bit");
    } else if (id == "data") {
      for (size_t i = 0; i + 1 < size; i += 2) wav.samples.push_back(static_cast<int16_t>(Get(bytes, at + 8 + i, 2)));
    }
    // Chunks start at even offsets: one of 5 bytes is followed by a padding byte that its size
    // does not count.
    at += 8 + size + (size & 1);
  }
  if (wav.rate <= 0 || wav.channels <= 0) throw std::runtime_error(path + ": no format");
  return wav;
}

// `channels` tracks of equal length, as full-scale floats, into a 16-bit WAV.
void WriteWav(const std::string& path, const std::vector<const std::vector<float>*>& channels) {
  // The first track's length is used for all of them, and there must be at least one.
  const size_t width = channels.size(), count = channels[0]->size();
  std::vector<int16_t> samples;
  samples.reserve(count * width);
  for (size_t i = 0; i < count; ++i)
    for (size_t c = 0; c < width; ++c) samples.push_back(SampleOf((*channels[c])[i]));
  WriteWav16(path, kRate, static_cast<int>(width), samples);
}

// What a voice says, at 48 kHz, from its first sound to its last, its RMS
// 1 (every voice as loud); spoken once into the folder and read back after.
std::vector<float> Say(const std::string& folder, int voice, const std::string& text, int number,
                       const char* speed = "160") {
  // The file is named by voice and number, not by text or speed, so a number must stand for one
  // text: sentences use 0 to 26, replies 100 to 102, the crosstalk 200 and 201. A changed text
  // needs a fresh folder to be heard.
  const std::string path = folder + "/say-" + std::to_string(voice) + "-" + std::to_string(number) + ".wav";
  if (!std::filesystem::exists(path)) {
    const CommandResult said = RunProgram("espeak-ng", {"-v", kVoices[voice], "-s", speed, "-w", path, text});
    if (said.exit_code != 0) throw std::runtime_error("espeak-ng cannot speak: " + said.err);
  }
  const Wav wav = ReadWav(path);
  std::vector<float> in(wav.samples.size() / static_cast<size_t>(wav.channels));
  float peak = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    in[i] = wav.samples[i * static_cast<size_t>(wav.channels)] / 32768.0f;
    peak = std::max(peak, std::fabs(in[i]));
  }
  if (peak <= 0) throw std::runtime_error(path + ": espeak-ng said nothing");
  // Cuts the ends quieter than 2% of the peak (34 dB below it), since the spans are measured from
  // the samples' length and silence there would count as speech.
  size_t first = 0, last = in.size();
  while (first < last && std::fabs(in[first]) < 0.02f * peak) ++first;
  while (last > first && std::fabs(in[last - 1]) < 0.02f * peak) --last;
  // Linear interpolation to 48 kHz: enough for levels.
  const double step = static_cast<double>(wav.rate) / kRate;
  // The step is in input samples for each output sample: at 24000 Hz it is 0.5, so 24000 samples
  // become 48000.
  std::vector<float> out(static_cast<size_t>(static_cast<double>(last - first) / step));
  for (size_t i = 0; i < out.size(); ++i) {
    const double at = static_cast<double>(first) + static_cast<double>(i) * step;
    const auto j = static_cast<size_t>(at);
    const double frac = at - static_cast<double>(j);
    // The last sample has no successor within the trimmed speech, so it is held.
    const float next = j + 1 < last ? in[j + 1] : in[j];
    out[i] = static_cast<float>(in[j] * (1 - frac) + next * frac);
  }
  double sum = 0;
  for (const float v : out) sum += static_cast<double>(v) * v;
  const auto scale = static_cast<float>(1 / std::sqrt(sum / static_cast<double>(std::max<size_t>(out.size(), 1))));
  for (float& v : out) v *= scale;
  return out;
}

double Seconds(const std::vector<float>& samples) { return static_cast<double>(samples.size()) / kRate; }

// A piece of speech on the time line: its start in seconds, its samples at 48 kHz and RMS 1.
struct Placed {
  int speaker;
  double start;
  std::vector<float> samples;
};

}  // namespace

ConversationSound WriteConversation(const std::string& folder, int speakers, bool multitrack) {
  if (speakers < 2 || speakers > 3) throw std::invalid_argument("a conversation of 2 or 3 people");
  ConversationSound conversation;
  conversation.speakers = speakers;
  // Seeded by the number of speakers alone, so a rerun draws the same values. Each draw shifts the
  // ones after it: adding or removing one changes the rest of the conversation.
  Sequence random{static_cast<uint64_t>(speakers) * 7919};
  auto pause = [&random] { return 0.2 + random.Next(); };  // 0.2 to 1.2 s

  // The turns: speakers in turn (three in a changing order), one to three
  // sentences each; a reply by the next person a second into the first
  // sentence of every third turn; the crosstalk at the sixth turn change.
  std::vector<Placed> placed;
  const int turn_count = speakers == 2 ? 11 : 12;
  const int crosstalk_turn = 6;
  int sentence = 0, replies = 0, previous = -1;
  double t = 0.8, last_sentence_start = 0, last_sentence_end = 0;
  for (int turn = 0; turn < turn_count; ++turn) {
    int speaker = turn % speakers;
    // Every second round of three runs 0, 2, 1 instead of 0, 1, 2, so the speaker after a given
    // one is not always the same.
    if (speakers == 3 && (turn / 3) % 2 == 1) speaker = (3 - turn % 3) % 3;
    if (speaker == previous) speaker = (speaker + 1) % speakers;
    SpokenSpan span{speaker, t, t};
    const int sentences = 1 + static_cast<int>(random.Next() * 3);
    double at = t;
    for (int s = 0; s < sentences; ++s) {
      // The counter moves on even where a crosstalk sentence takes this one's place, and starts
      // over after the last sentence.
      const int number = sentence++ % static_cast<int>(std::size(kSentences));
      const bool before_crosstalk = turn == crosstalk_turn - 1 && s == sentences - 1;
      const bool interrupting = turn == crosstalk_turn && s == 0;
      std::vector<float> said = before_crosstalk ? Say(folder, speaker, kLongSentence, 200)
                                : interrupting   ? Say(folder, speaker, kInterruption, 201)
                                                 : Say(folder, speaker, kSentences[number], number);
      // With the long sentence from 20 s to 25 s, this one starts at 22 s and the crosstalk is 22
      // to 25 s. The checks keep at least 0.5 s of the long sentence alone before it and 0.5 s of
      // this one after it. The turn's start moves back too, as it was set after a pause.
      if (interrupting) {
        // Over the last sentence of the turn before, its last 3 s.
        at = last_sentence_end - kCrosstalkSeconds;
        if (at < last_sentence_start + 0.5 || Seconds(said) < kCrosstalkSeconds + 0.5)
          throw std::runtime_error("the crosstalk's sentences are too short");
        conversation.crosstalk = {-1, at, last_sentence_end};
        span.start = at;
      }
      // A reply starts 1 s in and lasts under 0.7 s, so in a sentence longer than 2.5 s it ends
      // well before the speaker does. A shorter first sentence gets no reply.
      if (s == 0 && turn % 3 == 1 && turn != crosstalk_turn && Seconds(said) > 2.5) {
        const int listener = (speaker + 1) % speakers;
        std::vector<float> reply =
            Say(folder, listener, kReplies[replies % 3], 100 + replies % 3, kReplySpeeds[replies % 3]);
        if (Seconds(reply) >= 0.7)
          throw std::runtime_error("a short reply as long as " + std::to_string(Seconds(reply)));
        // The length is taken before the samples are moved into `placed` on the next line; the
        // sentence itself is handled in the same order below.
        conversation.replies.push_back({listener, at + 1.0, at + 1.0 + Seconds(reply)});
        placed.push_back({listener, at + 1.0, std::move(reply)});
        ++replies;
      }
      last_sentence_start = at;
      last_sentence_end = at + Seconds(said);
      span.end = last_sentence_end;
      placed.push_back({speaker, at, std::move(said)});
      at = last_sentence_end + pause();
    }
    conversation.turns.push_back(span);
    previous = speaker;
    // Counted from the turn's end, not from `at`, so the pause drawn after the last sentence is
    // not added to this one.
    t = span.end + pause();
  }
  conversation.seconds = t + 0.6;

  // Each voice's own track, then each microphone: its voice, the others'
  // 12 dB under, all at its gain, and the room.
  const auto count = static_cast<size_t>(conversation.seconds * kRate);
  std::vector<std::vector<float>> voices(static_cast<size_t>(speakers), std::vector<float>(count, 0));
  // Each voice has a track of its own, so the crosstalk and the replies overlap only in the
  // microphones.
  for (const Placed& p : placed) {
    const auto from = static_cast<size_t>(std::lround(p.start * kRate));
    std::vector<float>& track = voices[static_cast<size_t>(p.speaker)];
    for (size_t i = 0; i < p.samples.size() && from + i < count; ++i) track[from + i] += p.samples[i];
  }
  const double bleed = std::pow(10.0, kBleedDb / 20);
  // Uniform noise of peak a has an RMS of a / sqrt(3), so the peak here is 0.00178 * 1.732, about
  // 0.0031.
  const double noise =
      std::pow(10.0, kNoiseDbfs / 20) * std::sqrt(3.0);  // uniform: RMS is a third of the peak's square
  std::vector<std::vector<float>> mics(static_cast<size_t>(speakers), std::vector<float>(count, 0));
  for (int m = 0; m < speakers; ++m) {
    // The gain covers the bleed as well: the first microphone has its own voice at -30 dBFS and
    // the others at -42. The second voice is at -34 in its own, so it leads there by only 8 dB.
    const double gain = std::pow(10.0, kSpeechDbfs[m] / 20);
    // A seed for each microphone, so that their noises differ.
    Sequence room{static_cast<uint64_t>(m) * 104729 + 17};
    std::vector<float>& mic = mics[static_cast<size_t>(m)];
    for (size_t i = 0; i < count; ++i) {
      double heard = 0;
      for (int v = 0; v < speakers; ++v) heard += voices[static_cast<size_t>(v)][i] * (v == m ? 1 : bleed);
      mic[i] = static_cast<float>(gain * heard + noise * (2 * room.Next() - 1));
    }
    const std::string path = folder + "/microphone-" + std::to_string(m + 1) + ".wav";
    WriteWav(path, {&mic});
    conversation.microphones.push_back(path);
  }
  if (multitrack) {
    std::vector<const std::vector<float>*> channels;
    for (const auto& mic : mics) channels.push_back(&mic);
    conversation.multitrack = folder + "/recorder.wav";
    WriteWav(conversation.multitrack, channels);
  }
  return conversation;
}

std::vector<float> WavFrameLevels(const std::string& path, double fps, int channel) {
  const Wav wav = ReadWav(path);
  if (channel < 0 || channel >= wav.channels) throw std::invalid_argument(path + ": no such channel");
  const size_t width = static_cast<size_t>(wav.channels), count = wav.samples.size() / width;
  // A last part of a frame counts as a frame: at 30 fps, 48001 samples give 31 frames, the last of
  // one sample. The 1e-9 keeps a rounding error from adding an empty one.
  const auto frames = static_cast<size_t>(std::ceil(static_cast<double>(count) * fps / wav.rate - 1e-9));
  std::vector<float> levels(frames);
  for (size_t f = 0; f < frames; ++f) {
    // Both ends come from the frame number, not from a running sum, so at 29.97 fps the 1601.6
    // samples a frame do not drift, and one frame ends where the next starts.
    const auto from = static_cast<size_t>(static_cast<double>(f) * wav.rate / fps);
    const auto to = std::min(count, static_cast<size_t>(static_cast<double>(f + 1) * wav.rate / fps));
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
      const double s = wav.samples[i * width + static_cast<size_t>(channel)] / 32768.0;
      sum += s * s;
    }
    const double rms = to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
    levels[f] = static_cast<float>(20 * std::log10(std::max(rms, 1e-7)));
  }
  return levels;
}

double TalkerOnScreenShare(const ConversationSound& conversation, const std::vector<int>& cameras, double fps) {
  size_t counted = 0, on = 0;
  const SpokenSpan& x = conversation.crosstalk;
  for (size_t f = 0; f < cameras.size(); ++f) {
    // The middle of the frame: at 25 fps frame 0 stands for 0.02 s.
    const double t = (static_cast<double>(f) + 0.5) / fps;
    // Two turns overlap in the crosstalk, so its frames would be counted twice. An empty span, as
    // in a conversation without crosstalk, excludes nothing.
    if (x.end > x.start && t >= x.start && t < x.end + 0.5) continue;
    for (const SpokenSpan& turn : conversation.turns)
      if (t >= turn.start + 0.5 && t <= turn.end) {
        ++counted;
        on += cameras[f] == turn.speaker;
      }
  }
  return counted ? static_cast<double>(on) / static_cast<double>(counted) : 0;
}

}  // namespace testing_support
