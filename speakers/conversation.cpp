#include "speakers/conversation.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>

#include "common/progress.h"
#include "common/warnings.h"
#include "frameserver/host_environment.h"
#include "probe/media_probe.h"
#include "speakers/microphone_levels.h"
#include "speakers/speaker_plan.h"

namespace cli::speakers {
namespace {

constexpr size_t kFewestSpeakers = 2, kMostSpeakers = 8;

double Seconds(probe::Fraction time) { return static_cast<double>(time.num) / static_cast<double>(time.den); }

// The inputs of one camera with the first, and one microphone as their control.
struct Pair {
  std::string camera;      // clip2
  std::string microphone;  // the control's file
  sound::ChannelRequest channels;
  std::string name;  // the microphone's, as --speaker gave it (SpeakerSource::name)
  // Whether this pair checks the camera's and the microphone's starts by
  // their sound: every file is placed on the first camera's timeline the
  // same way in each pair it is in, so one check each is enough. A camera
  // heard by its own sound is checked as its microphone, whose first minute
  // the level pass then reads from memory.
  bool check_camera = true, check_microphone = true;
};

// How a pair's lines name its inputs: by their files and the microphone's
// name, each said once for all the pairs, none offering the two cameras'
// offsets; where each was placed is the conversation's own line.
timeline::InputNames PairNames(const ConversationOptions& options, const Pair& pair,
                               const std::shared_ptr<common::SaidOnce>& said) {
  timeline::InputNames names;
  names.clip1 = options.speakers[0].camera;
  names.clip2 = pair.camera;
  names.control = names.control_label = pair.name;
  names.offset2 = names.offset_control = "";
  names.control_channel = "--speaker";
  names.placements_told = true;
  names.cameras_by_paths = true;
  names.said = said;
  return names;
}

// `index`: the pair's place, 0 for the first camera with the second; pair
// k > 0 brings camera k (the wide camera's pair, the last).
timeline::InputOptions PairOptions(const ConversationOptions& options, const Pair& pair, size_t index,
                                   const std::shared_ptr<common::SaidOnce>& said) {
  timeline::InputOptions inputs = options.inputs;
  inputs.names = PairNames(options, pair, said);
  inputs.clip1 = options.speakers[0].camera;
  inputs.clip2 = pair.camera;
  inputs.control = pair.microphone;
  inputs.control_channels = pair.channels;
  // A microphone is read once, for its levels: no copy of it is kept, and
  // where it has no sound it is silent, said once it is measured.
  inputs.keep_control_sound = false;
  inputs.control_may_end = true;
  // Its one reading is the level pass: its length is taken from its file,
  // not counted by decoding it through first (except where --trim needs
  // it exact to find the time every input shares).
  inputs.count_control_length = options.inputs.trim;
  // Each file's start is checked by its sound once, by the first pair
  // that has it (see Pair::check_camera).
  inputs.check_clip2_start = pair.check_camera;
  inputs.check_control_start = pair.check_microphone;
  // A render's passes know each camera by its place: the first camera is
  // the first pair's clip1, camera k pair k's clip2 (camera 1 the second pair's).
  inputs.clip2_camera = index == 0 ? 1 : static_cast<int>(index);
  if (index > 0) {
    // The output's sound is the first pair's.
    inputs.open_output_sound = false;
    inputs.clip1_sound = false;
  }
  return inputs;
}

// "3.203 s after host.mp4", "with host.mp4".
std::string Against(double seconds, const std::string& first) {
  if (std::fabs(seconds) < 5e-7) return "with " + first;
  char text[64];
  std::snprintf(text, sizeof text, "%.3f s %s ", std::fabs(seconds), seconds < 0 ? "before" : "after");
  return text + first;
}

// What placed an input (1: clip2, 2: the control) of a pair.
std::string PlacedBy(const timeline::Inputs& inputs, int input, bool has_pictures, bool sync) {
  if (inputs.placed_by_stamp[input]) return has_pictures ? "by its timecode" : "by its time reference";
  if (sync) return "by its sound (--sync)";
  return "at its start (no timecode or time reference to place it by)";
}

// How well --sync's match stood out, after the placing line: " (match 0.93, 0.21 elsewhere)".
std::string MatchOf(const timeline::Inputs& inputs, int input) {
  const std::string& match = inputs.sync_matches[input];
  return match.empty() ? match : " (" + match + ")";
}

std::string CameraLine(const timeline::Inputs& pair, bool sync) {
  const std::string& first = pair.paths[0];
  return pair.paths[1] + ": placed " + PlacedBy(pair, 1, true, sync) + ", " +
         Against(Seconds(pair.starts[1]) - Seconds(pair.starts[0]), first) + MatchOf(pair, 1);
}

// Whether the file has a video track: a camera's, placed by its timecode.
bool HasPictures(const std::string& path) {
  const std::vector<probe::ProbedStream>& streams = probe::ProbeMedia(path)->streams;
  return std::any_of(streams.begin(), streams.end(),
                     [](const probe::ProbedStream& stream) { return stream.type == AVMEDIA_TYPE_VIDEO; });
}

std::string MicrophoneLine(const SpeakerSource& speaker, const timeline::Inputs& pair, int camera, bool sync) {
  if (speaker.microphone.empty() || speaker.microphone == speaker.camera)
    return speaker.name + ": with its camera" + (camera == 0 ? "" : " (" + speaker.camera + ")");
  if (pair.paths[2] == pair.paths[0]) return speaker.name + ": with " + pair.paths[0] + ", its own sound";
  return speaker.name + ": placed " + PlacedBy(pair, 2, HasPictures(pair.paths[2]), sync) + ", " +
         Against(Seconds(pair.starts[2]) - Seconds(pair.starts[0]), pair.paths[0]) + MatchOf(pair, 2);
}

// Where the microphone's file has sound on the output, in its samples.
SoundCover CoverOf(const timeline::Inputs& pair) {
  const int64_t rate = pair.control->GetVideoInfo().audio_samples_per_second;
  const double start = Seconds(pair.starts[2]);
  const int64_t from = static_cast<int64_t>(std::llround(start * static_cast<double>(rate)));
  const int64_t file_rate = pair.control_file_rate > 0 ? pair.control_file_rate : rate;
  const int64_t length =
      static_cast<int64_t>(static_cast<__int128>(pair.control_file_samples) * rate / std::max<int64_t>(file_rate, 1));
  return {from, from + length};
}

// One line where a microphone covers less than the output.
void TellSilence(const std::string& name, SoundCover cover, int64_t rate, int frames, const VideoInfo& output) {
  const double length = static_cast<double>(frames) * output.fps_denominator / output.fps_numerator;
  const double from = static_cast<double>(cover.from) / rate, to = static_cast<double>(cover.to) / rate;
  const double frame = static_cast<double>(output.fps_denominator) / output.fps_numerator;
  if (from <= frame && to >= length - frame) return;
  std::fprintf(stderr,
               "varnello: %s: its sound covers %.3f to %.3f s of the output's 0.000 to %.3f s: silent elsewhere\n",
               name.c_str(), std::clamp(from, 0.0, length), std::clamp(to, 0.0, length), length);
}

// Each opening's result in turn; the first failure, in the order given, is thrown once all are done.
std::vector<timeline::Inputs> Gathered(std::vector<std::future<timeline::Inputs>>& openings) {
  std::vector<timeline::Inputs> opened;
  std::exception_ptr failure;
  for (auto& opening : openings) {
    try {
      opened.push_back(opening.get());
    } catch (...) {
      if (!failure) failure = std::current_exception();
      opened.emplace_back();
    }
  }
  if (failure) std::rethrow_exception(failure);
  return opened;
}

}  // namespace

PlacedCamera PlacedCameraOf(const timeline::Inputs& pair, int input) {
  PlacedCamera camera;
  camera.path = pair.paths[static_cast<size_t>(input)];
  camera.clip = input == 0 ? pair.clip1 : pair.clip2;
  camera.start = pair.starts[input];
  camera.tolerance = pair.tolerances[input];
  camera.file_width = pair.file_widths[input];
  camera.file_height = pair.file_heights[input];
  camera.file_info = pair.file_infos[input];
  camera.file_tags = pair.file_tags[input];
  camera.file_times = pair.file_times[input];
  return camera;
}

Conversation OpenConversation(const ConversationOptions& options, bool show_progress) {
  const size_t speakers = options.speakers.size();
  if (speakers < kFewestSpeakers || speakers > kMostSpeakers)
    throw std::invalid_argument("--speaker: " + std::to_string(speakers) + " given; a conversation takes " +
                                std::to_string(kFewestSpeakers) + " to " + std::to_string(kMostSpeakers) +
                                " (one for each person)");
  // The pairs: the first camera with the second, its own microphone the
  // control; then each camera k with its microphone; then the wide camera
  // with the first microphone.
  auto microphone_of = [&](size_t k) {
    const SpeakerSource& speaker = options.speakers[k];
    return Pair{k == 0 ? options.speakers[1].camera : speaker.camera,
                speaker.microphone.empty() ? speaker.camera : speaker.microphone, speaker.channels, speaker.name};
  };
  std::vector<Pair> pairs;
  for (size_t k = 0; k < speakers; ++k) pairs.push_back(microphone_of(k));
  if (!options.wide.empty())
    pairs.push_back(Pair{options.wide, pairs[0].microphone, options.speakers[0].channels, pairs[0].name});
  std::set<std::string> checked = {options.speakers[0].camera};
  for (Pair& pair : pairs) {
    pair.check_camera = pair.camera != pair.microphone && checked.insert(pair.camera).second;
    pair.check_microphone = checked.insert(pair.microphone).second;
  }
  // The pairs share the first camera, and the first two the second: each of their lines is said once.
  const auto said = std::make_shared<common::SaidOnce>();

  // The first pair indexes the first two cameras; then every other pair
  // side by side, the first camera's index found cached and each camera not
  // yet indexed indexed by its pair; then the pairs whose camera one of
  // those indexed.
  std::vector<timeline::Inputs> opened(pairs.size());
  opened[0] = timeline::OpenInputs(PairOptions(options, pairs[0], 0, said));
  const std::set<std::string> cached = {options.speakers[0].camera, pairs[0].camera};
  std::set<std::string> indexed = cached;
  std::vector<size_t> waves[2];
  for (size_t p = 1; p < pairs.size(); ++p)
    waves[cached.count(pairs[p].camera) || indexed.insert(pairs[p].camera).second ? 0 : 1].push_back(p);
  for (const std::vector<size_t>& wave : waves) {
    std::vector<std::future<timeline::Inputs>> openings;
    for (const size_t p : wave)
      openings.push_back(std::async(std::launch::async, [&options, pair = pairs[p], p, &said] {
        return timeline::OpenInputs(PairOptions(options, pair, p, said));
      }));
    std::vector<timeline::Inputs> inputs = Gathered(openings);
    for (size_t i = 0; i < wave.size(); ++i) opened[wave[i]] = std::move(inputs[i]);
  }
  // --trim cuts each pair to the time its three inputs share: where that is
  // not the same for every pair, their frames would not be the same times.
  const VideoInfo& first_output = opened[0].clip1->GetVideoInfo();
  for (size_t p = 1; p < opened.size() && options.inputs.trim; ++p)
    if (opened[p].starts[0].num * opened[0].starts[0].den != opened[0].starts[0].num * opened[p].starts[0].den ||
        opened[p].clip1->GetVideoInfo().num_frames != first_output.num_frames)
      throw std::invalid_argument("--trim: " + pairs[p].camera + " and " + pairs[p].microphone +
                                  " share another stretch of " + options.speakers[0].camera +
                                  "'s time than the first speaker's inputs do; give --pad (silence where a "
                                  "microphone has no sound) or no --trim");

  Conversation conversation;
  const bool sync = options.inputs.sync;
  conversation.cameras.push_back(PlacedCameraOf(opened[0], 0));
  conversation.placements.push_back(options.speakers[0].camera + ": the first camera: the output's timeline" +
                                    (Seconds(opened[0].starts[0]) == 0
                                         ? std::string()
                                         : ", from " + Against(-Seconds(opened[0].starts[0]), "its start")));
  for (size_t k = 1; k < speakers; ++k) {
    conversation.cameras.push_back(PlacedCameraOf(opened[k], 1));
    conversation.placements.push_back(CameraLine(opened[k], sync));
  }
  if (!options.wide.empty()) {
    conversation.wide = true;
    conversation.cameras.push_back(PlacedCameraOf(opened[speakers], 1));
    conversation.placements.push_back(CameraLine(opened[speakers], sync) + " (the wide camera)");
  }

  // Every microphone measured on a thread of its own, each decoded once.
  const VideoInfo& output = opened[0].clip1->GetVideoInfo();
  const int frames = output.num_frames;
  std::atomic<int64_t> done{0};
  std::vector<std::future<std::vector<float>>> measuring;
  std::vector<SoundCover> covers;
  for (size_t k = 0; k < speakers; ++k) {
    covers.push_back(CoverOf(opened[k]));
    measuring.push_back(std::async(std::launch::async, [&, k, cover = covers.back()] {
      frameserver::ScriptEnvironment env;
      return FrameLevels(*opened[k].control.get(), frames, output.fps_numerator, output.fps_denominator, cover, &env,
                         &done);
    }));
  }
  {
    common::Progress progress("measuring the microphones", static_cast<int64_t>(frames) * speakers, show_progress);
    for (auto& measure : measuring)
      while (measure.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) progress.Update(done);
    progress.Finish();
  }
  std::exception_ptr failure;
  for (size_t k = 0; k < speakers; ++k) {
    const SpeakerSource& speaker = options.speakers[k];
    const timeline::Inputs& pair = opened[k];
    PlacedMicrophone microphone;
    try {
      microphone.levels = measuring[k].get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    microphone.name = speaker.name;
    microphone.path = pair.paths[2];
    microphone.file_rate = pair.control_file_rate;
    microphone.file_samples = pair.control_file_samples;
    microphone.file_channels = 1;
    if (pair.control_channels)
      if (const std::optional<sound::ChannelChoice> choice = pair.control_channels()) {
        microphone.file_channels = choice->channels;
        if (!choice->mixed) microphone.channels = choice->used;
      }
    microphone.start = pair.starts[2];
    if (options.keep_microphones) microphone.sound = pair.control;
    conversation.placements.push_back(MicrophoneLine(speaker, pair, static_cast<int>(k), sync));
    TellSilence(speaker.name, covers[k], pair.control->GetVideoInfo().audio_samples_per_second, frames, output);
    conversation.microphones.push_back(std::move(microphone));
  }
  if (failure) std::rethrow_exception(failure);
  conversation.first = std::move(opened[0]);
  // The other pairs' controls go with them: only the levels are kept.
  return conversation;
}

}  // namespace cli::speakers
