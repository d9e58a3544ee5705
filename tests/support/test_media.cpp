/*
 * Makes small camera and speech files, runs programs on them and reads back what they wrote.
 * Cameras go through the renderer with a blue or green pattern, and CamerasOf decodes a file and
 * tells the two apart by their chroma, so a test can see which camera each output frame came from.
 * Programs run through Run, which captures their output in a MediaFolder of its own.
 * FilterSwitchPoints reduces a report's JSON to the list of switches a test compares.
 */
#include "tests/support/test_media.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/pattern_clip.h"
#include "frameserver/audio_dub_clip.h"
#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "generated/synthetic_clip.h"
#include "generated/wav_file.h"
#include "output/output_file.h"
#include "output/render.h"
#include "pictures/ffms_clip.h"

extern char** environ;

namespace testing_support {
namespace fs = std::filesystem;

namespace {

VideoInfo Speech(int frames, int channels) {
  return generated::WithAudio(generated::VideoDescription(16, 16, 25, 1, frames), 48000, SAMPLE_INT16, channels);
}

// Run shares this unnamed namespace, so its unqualified calls find this function and not the
// exported one of the same name.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

MediaFolder::MediaFolder() {
  char pattern[] = "/tmp/varnello-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
  folder = pattern;
}

// The error code overload keeps a failed removal from throwing out of the destructor.
MediaFolder::~MediaFolder() {
  std::error_code error;
  fs::remove_all(folder, error);
}

// The sound is a single loud segment of 1e9 seconds, longer than any frame count can reach, so the
// tone never pauses. The container follows from the path's extension through ContainerOf.
void WriteCamera(const std::string& path, int camera, int frames, int width, int height, bool with_sound) {
  const VideoInfo vi = generated::VideoDescription(width, height, 25, 1, frames);
  frameserver::ScriptEnvironment env;
  PClip clip(new cli::app::PatternClip(vi, std::to_string(camera), camera == 1 ? 0x3b6fb6 : 0x3a9d5d, camera));
  if (with_sound)
    clip = new frameserver::AudioDubClip(clip, new generated::ToneBurstClip(Speech(frames, 1), {{1e9, true}}));
  cli::output::WriterSettings settings;
  settings.preset = "ultrafast";
  cli::output::OutputFile(path, {}).Write([&](cli::output::OutputStream& out) {
    cli::output::Render(&env, clip, out, cli::output::ContainerOf(path), settings, false);
  });
}

void WriteSpeechWav(const std::string& path, const std::vector<generated::Segment>& segments, double seconds,
                    int channels) {
  // Both lengths are truncated: 10 s gives 250 frames and 480000 samples.
  generated::ToneBurstClip speech(Speech(static_cast<int>(seconds * 25), channels), segments);
  generated::WriteWav(path, speech, static_cast<int64_t>(seconds * 48000));
}

// Averages plane 1 over its visible bytes, stepping by the pitch because rows may be padded. The
// division is in whole numbers, so a mean of 128.9 becomes 128 and counts as camera 2; a frame
// with neutral chroma does too. The plane must not be empty.
int CameraOf(const VideoFrame& frame) {
  const frameserver::PlaneLayout& layout = frame.layout(1);
  long total = 0;
  for (int y = 0; y < layout.height; ++y)
    for (int x = 0; x < layout.row_size; ++x) total += frame.data(1)[y * layout.pitch + x];
  // Blue lifts U above its neutral 128, green lowers it.
  return total / (static_cast<long>(layout.height) * layout.row_size) > 128 ? 1 : 2;
}

namespace {

// Standard output into a file read back as the result's `out`, onto
// `standard_output` where that is given, or closed where it is "".
CommandResult Run(const std::string& program, const std::vector<std::string>& args,
                  const std::string* standard_output) {
  MediaFolder capture;
  const std::string out_path = capture.Path("out"), err_path = capture.Path("err");
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  // These pointers reach into argv_strings, which must not change until the program has been
  // spawned. The null pointer ends the list, as the spawn call requires.
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!standard_output)
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  else if (standard_output->empty())
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, standard_output->c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  CommandResult result;
  // When the spawn fails, exit_code keeps its -1. A program ended by a signal gives 128 plus the
  // signal's number, as a shell does: SIGABRT, 6, becomes 134.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  // Read after waitpid, when the program has finished writing, and before `capture` removes the
  // folder. Where standard output went elsewhere, the file was never made and `out` is empty.
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

}  // namespace

CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  return Run(program, args, nullptr);
}

CommandResult RunVarnello(const std::vector<std::string>& args) { return RunProgram(VARNELLO_COMMAND_PATH, args); }

CommandResult RunVarnelloWithOutputOn(const std::string& standard_output, const std::vector<std::string>& args) {
  return Run(VARNELLO_COMMAND_PATH, args, &standard_output);
}

ReportAndRender RunReportAndRender(const std::vector<std::string>& inputs, const std::string& out,
                                   const std::vector<std::string>& render_options) {
  std::vector<std::string> report = {"report", "--format", "json"};
  report.insert(report.end(), inputs.begin(), inputs.end());
  std::vector<std::string> render = {"render", "-o", out};
  render.insert(render.end(), inputs.begin(), inputs.end());
  render.insert(render.end(), render_options.begin(), render_options.end());
  // Braced initialisers are evaluated from left to right, so the report has finished before the
  // render starts.
  return {RunVarnello(report), RunVarnello(render)};
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // The directory iterator gives no particular order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<int> CamerasOf(const std::string& path) {
  frameserver::ScriptEnvironment env;
  cli::pictures::SourceOptions options;
  // CameraOf reads plane 1 as U, which holds for YV12.
  options.pixel_type = CS_YV12;
  PClip clip(new cli::pictures::FfmsClip(path, options));
  std::vector<int> cameras;
  for (int n = 0; n < clip->GetVideoInfo().num_frames; ++n) cameras.push_back(CameraOf(*clip->GetFrame(n, &env).get()));
  return cameras;
}

std::string FilterSwitchPoints(const std::string& json) {
  std::vector<int> frames;
  const size_t points = json.find("\"switch_points\": [");
  if (points == std::string::npos) return json;
  // The key with its bracket is 18 characters long. From "74, 184]" the loop reads 74, skips its
  // two digits and the comma with its space, reads 184 and stops at the bracket.
  for (size_t at = points + 18; json[at] != ']';) {
    size_t used = 0;
    frames.push_back(std::stoi(json.substr(at), &used));
    at += used;
    if (json[at] == ',') at += 2;
  }
  const size_t passed = json.find("\"passed_over\": [");
  const size_t end = passed == std::string::npos ? passed : json.find(']', passed);
  // Walks the "frame" keys, 9 characters each with colon and space, up to the first closing
  // bracket after "passed_over". Without that list the loop does not run.
  for (size_t at = json.find("\"frame\": ", passed); passed != std::string::npos && at < end;
       at = json.find("\"frame\": ", at + 1))
    frames.push_back(std::stoi(json.substr(at + 9)));
  // Merges the two lists by frame: switch points 74 and 184 with a passed-over 25 give 25, 74,
  // 184.
  std::sort(frames.begin(), frames.end());
  std::string text = "\"switch_points\": [";
  for (size_t i = 0; i < frames.size(); ++i) text += (i ? ", " : "") + std::to_string(frames[i]);
  return text + "]";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace testing_support
