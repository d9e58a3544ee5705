/*
 * Runs the command and ffmpeg, decodes what they wrote and turns the comparison into counts and
 * lines of text for a test to print. RunSmartRender produces the report, the render and the full
 * re-encode, and CheckSmartRender takes that run together with the two cameras' files. It first
 * sorts the output's frames by how they match the camera the report names, then compares times,
 * plays the file and decodes it with threads, and last seeks in it, holding each landing against
 * the pictures and times of the in-order decoding. Differences go into the result, while files
 * that cannot be decoded throw.
 */
#include "tests/support/smart_render_check.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "libav/libav_handles.h"
#include "tests/support/frame_check.h"
#include "tests/support/libav_decoding.h"

namespace testing_support {
namespace {

constexpr size_t kProblemsKept = 5;
// Each seek opens the file again with a new decoder, so this number bounds the time the seeks
// take.
constexpr size_t kSeeksMade = 12;

double Seconds(int64_t time, AVRational base) { return static_cast<double>(time) * av_q2d(base); }

std::string Decibels(double psnr) {
  if (std::isinf(psnr)) return "identical";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f dB", psnr);
  return text;
}

// The first frame from a seek to `target` (in the stream's time base): the
// demuxer seeks to the keyframe at or before it, and the frames decoded
// before the target are dropped, as a player's exact seek does.
struct SeekLanding {
  bool found = false;
  int64_t time = 0;
  // Planes packed without row padding, the layout of DecodedPictures::frames, so that the two can
  // be compared with ==.
  std::string picture;
};
SeekLanding SeekTo(const std::string& path, int64_t target) {
  const OpenedStream opened = OpenBestStream(path, AVMEDIA_TYPE_VIDEO);
  AVFormatContext* format = opened.format.get();
  const AVStream* stream = format->streams[opened.index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) throw std::runtime_error(path + ": no decoder");
  cli::libav::CodecContextPtr context(avcodec_alloc_context3(codec));
  CheckLibav(avcodec_parameters_to_context(context.get(), stream->codecpar), path);
  context->thread_count = 1;
  // Gives the decoder the unit of the packets' times; the frame times compared with `target` below
  // are in the same one.
  context->pkt_timebase = stream->time_base;
  CheckLibav(avcodec_open2(context.get(), codec, nullptr), path);
  CheckLibav(av_seek_frame(format, opened.index, target, AVSEEK_FLAG_BACKWARD), path + ": seek");
  cli::libav::PacketPtr packet(av_packet_alloc());
  cli::libav::FramePtr frame(av_frame_alloc());
  SeekLanding landing;
  // Takes frames until the decoder has no more to give or the target is reached. One packet may
  // yield none or several, so this runs after each packet and once more after the flush.
  auto receive = [&] {
    while (!landing.found && avcodec_receive_frame(context.get(), frame.get()) >= 0) {
      if (frame->best_effort_timestamp >= target) {
        landing.found = true;
        landing.time = frame->best_effort_timestamp;
        const auto pixels = AVPixelFormat(frame->format);
        // The last argument, an alignment of 1, leaves out row padding. The copy below must use
        // the same value, or the size would not fit.
        landing.picture.assign(static_cast<size_t>(av_image_get_buffer_size(pixels, frame->width, frame->height, 1)),
                               '\0');
        CheckLibav(av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(landing.picture.data()),
                                           static_cast<int>(landing.picture.size()), frame->data, frame->linesize,
                                           pixels, frame->width, frame->height, 1),
                   path);
      }
      av_frame_unref(frame.get());
    }
  };
  while (!landing.found && av_read_frame(format, packet.get()) >= 0) {
    // The decoder was emptied after the packet before, so it has room for this one. The result is
    // not checked: a refused packet shows as a landing that is missing or wrong.
    if (packet->stream_index == opened.index) avcodec_send_packet(context.get(), packet.get());
    av_packet_unref(packet.get());
    receive();
  }
  if (!landing.found) {
    // At the end of the file a null packet makes the decoder give out the frames it still holds
    // back for reordering. Without it a seek to the last frames could find nothing.
    avcodec_send_packet(context.get(), nullptr);
    receive();
  }
  return landing;
}

// The first frame whose time differs from a full re-encode's, to the
// millisecond that Matroska keeps; empty where none does.
std::string FirstTimeApart(const DecodedPictures& output, const DecodedPictures& reencoded) {
  // Only the frames that both have are compared; a difference in count is for the caller to
  // report. Times are turned into seconds first, as the two files may have different time bases.
  const size_t frames = std::min(output.times.size(), reencoded.times.size());
  for (size_t n = 0; n < frames; ++n) {
    const double a = Seconds(output.times[n], output.time_base);
    const double b = Seconds(reencoded.times[n], reencoded.time_base);
    if (std::fabs(a - b) > 0.001)
      return "frame " + std::to_string(n) + " at " + std::to_string(a) + " s, --reencode's at " + std::to_string(b) +
             " s";
  }
  return "";
}

// The output frames to seek to: each cut's first frame and the one after
// it, the first two and the last frame, as many as kSeeksMade.
std::vector<int> SeekTargets(const std::vector<int>& sources, int frames) {
  // With sources 1 1 2 2 2 the only cut is at frame 2, which gives 2 and 3; the first two and the
  // last frame make it 0 1 2 3 4. `sources` needs an entry for each of the `frames`.
  std::vector<int> targets;
  for (int n = 1; n < frames; ++n)
    if (sources[static_cast<size_t>(n)] != sources[static_cast<size_t>(n - 1)]) {
      targets.push_back(n);
      if (n + 1 < frames) targets.push_back(n + 1);
    }
  // Keeps three places for the frames added next. Of 12 that leaves nine for the cuts: where they
  // lie apart, the first four with the frame after each, and the fifth cut's first frame.
  if (targets.size() > kSeeksMade - 3) targets.resize(kSeeksMade - 3);
  if (frames > 0) targets.push_back(0);
  if (frames > 1) targets.push_back(1);
  if (frames > 0) targets.push_back(frames - 1);
  std::sort(targets.begin(), targets.end());
  // Targets can coincide, as when two cuts follow each other directly or the clip has just two
  // frames; unique needs the sort before it.
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  return targets;
}

// Where an output frame is none of the frame chosen: the nearest of the
// chosen camera's neighbouring frames and the other camera's frame.
std::string NearestOther(const std::string& picture, const std::vector<std::string> decoded[2], int camera, int frame) {
  // Below any PSNR, so that even a candidate of 0 dB is named and `which` stays empty only where
  // no candidate exists.
  double best = -1;
  std::string which;
  auto consider = [&](int cam, int n) {
    const std::vector<std::string>& frames = decoded[cam - 1];
    if (n < 0 || n >= static_cast<int>(frames.size())) return;
    const double psnr = Psnr(picture, frames[static_cast<size_t>(n)]);
    if (psnr > best) best = psnr, which = "clip" + std::to_string(cam) + " frame " + std::to_string(n);
  };
  for (int d = -3; d <= 3; ++d)
    if (d != 0) consider(camera, frame + d);
  // Cameras are numbered 1 and 2, so 3 - camera is the other one.
  consider(3 - camera, frame);
  return which.empty() ? "nothing near" : "nearest " + which + " at " + Decibels(best);
}

}  // namespace

std::string FfmpegErrors(const std::vector<std::string>& args) {
  std::vector<std::string> quiet = {"-nostdin", "-hide_banner"};
  quiet.insert(quiet.end(), args.begin(), args.end());
  const CommandResult ffmpeg = RunProgram("ffmpeg", quiet);
  if (ffmpeg.exit_code == -1) return "ffmpeg could not be started\n";
  std::string errors = ffmpeg.err;
  // Added even where ffmpeg printed nothing, so that an empty result means success.
  if (ffmpeg.exit_code != 0) errors += "ffmpeg failed\n";
  return errors;
}

std::string ThreadedDecodeProblem(const std::string& path) {
  // Frame threading starts with FFmpeg's default count on a machine of 15 or more cores.
  std::vector<std::string> hashes[2];
  std::string errors;
  for (int run = 0; run < 2; ++run) {
    const CommandResult decoded =
        RunProgram("ffmpeg", {"-nostdin", "-hide_banner", "-v", "error", "-threads", run == 0 ? "1" : "16", "-i", path,
                              "-map", "0:v:0", "-f", "framemd5", "-"});
    if (decoded.exit_code != 0 || !decoded.err.empty())
      errors += std::string(run == 0 ? "1 thread: " : "16 threads: ") + decoded.err +
                (decoded.exit_code != 0 ? "ffmpeg failed\n" : "");
    // framemd5 prints a line for each frame after header lines that start with '#'. A frame's line
    // holds its times beside its hash, so a frame with the same picture at another time counts as
    // different too.
    std::istringstream lines(decoded.out);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] != '#') hashes[run].push_back(line);
  }
  int differing = 0, first = -1;
  const size_t frames = std::max(hashes[0].size(), hashes[1].size());
  // A frame that one decoding lacks counts as differing: 150 frames against 148 that otherwise
  // agree give 2 differing, the first frame 148.
  for (size_t n = 0; n < frames; ++n)
    if (n >= hashes[0].size() || n >= hashes[1].size() || hashes[0][n] != hashes[1][n]) {
      ++differing;
      if (first < 0) first = static_cast<int>(n);
    }
  std::string problem = errors;
  if (differing > 0)
    problem += std::to_string(differing) + " of " + std::to_string(frames) + " frames differ, the first frame " +
               std::to_string(first) + " (" + std::to_string(hashes[0].size()) + " frames with 1 thread, " +
               std::to_string(hashes[1].size()) + " with 16)";
  return problem;
}

SmartRenderRun RunSmartRender(const std::vector<std::string>& inputs, const std::string& out,
                              const std::string& reference, const std::vector<std::string>& render_options) {
  SmartRenderRun run;
  run.out = out;
  run.reference = reference;
  ReportAndRender both = RunReportAndRender(inputs, out, render_options);
  run.report = std::move(both.report);
  run.render = std::move(both.render);
  // Inputs and options follow in the render's order, so that the two renders differ in nothing but
  // --reencode and the output path.
  std::vector<std::string> reencode = {"render", "--reencode", "-o", reference};
  reencode.insert(reencode.end(), inputs.begin(), inputs.end());
  reencode.insert(reencode.end(), render_options.begin(), render_options.end());
  run.reencode = RunVarnello(reencode);
  return run;
}

CopiedShare CopiedShareOf(const std::string& out) {
  // Read without std::regex, which GCC 12 warns of under the sanitizers' -O1.
  CopiedShare share;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    char stretch_word[16] = {0}, cut_word[8] = {0};
    // All five values must be read for the line to count. The widths 15 and 7 leave room for the
    // terminating zero in the arrays of 16 and 8.
    if (std::sscanf(line.c_str(), "copied %d%% of the frames; re-encoded %d %15s around %d %7s", &share.percent,
                    &share.stretches, stretch_word, &share.cuts, cut_word) != 5)
      continue;
    const std::string stretches = stretch_word, cuts = cut_word;
    // %s accepts any word, so the words are checked here; the singular forms are for a count of 1.
    share.printed = (stretches == "stretch" || stretches == "stretches") && (cuts == "cut" || cuts == "cuts");
    if (share.printed) return share;
  }
  // A new object, because a line that matched only in part may have left numbers in `share`.
  return CopiedShare{};
}

// All the planes' bytes go into one mean, without weighting luma against chroma. Where every byte
// is off by 1 the mean square is 1 and the result 10 * log10(65025), about 48.1 dB; one byte in a
// hundred off by 10 gives the same.
double Psnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double squares = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Where char is signed, 0xFF would read as -1 and lie 1 away from 0 instead of 255.
    const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    squares += d * d;
  }
  if (squares == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}

SmartRenderCheck CheckSmartRender(const SmartRenderRun& run, const std::string& cam1, const std::string& cam2,
                                  double psnr_floor) {
  SmartRenderCheck check;
  // A seek that fails shows in the result; libav's own lines would only repeat it.
  av_log_set_level(AV_LOG_FATAL);
  // These decodings are held in memory whole, since frames are compared with neighbours on both
  // sides and again after the seeks.
  const DecodedPictures output = DecodedPicturesOf(run.out);
  const DecodedPictures reference = DecodedPicturesOf(run.reference);
  const std::vector<std::string> decoded[2] = {DecodedPicturesOf(cam1).frames, DecodedPicturesOf(cam2).frames};
  // An empty camera would make the frame number below -1, as it is clamped to the last frame.
  for (int c = 0; c < 2; ++c)
    if (decoded[c].empty()) throw std::runtime_error((c == 0 ? cam1 : cam2) + ": no pictures decoded");
  check.frames = static_cast<int>(output.frames.size());
  check.reference_frames = static_cast<int>(reference.frames.size());
  // The camera of each output frame, 1 or 2, used less one as the index into `decoded`.
  const std::vector<int> sources = SourcesFromReport(run.report.out, check.frames);
  for (int n = 1; n < check.frames; ++n)
    check.cuts += sources[static_cast<size_t>(n)] != sources[static_cast<size_t>(n - 1)];

  // Each frame against the frame chosen, and against its neighbours: a
  // re-encoded frame must be nearest the one chosen.
  bool previous_identical = false;
  for (int n = 0; n < check.frames; ++n) {
    const int camera = sources[static_cast<size_t>(n)];
    const std::vector<std::string>& frames = decoded[camera - 1];
    // Past the camera's end its last frame stands in: with 100 frames in the file, output frame
    // 102 is compared with frame 99.
    const int frame = std::min(n, static_cast<int>(frames.size()) - 1);
    const std::string& picture = output.frames[static_cast<size_t>(n)];
    const double psnr = Psnr(picture, frames[static_cast<size_t>(frame)]);
    // Saved before the update, which has to happen ahead of the `continue` for identical frames. A
    // stretch begins at a frame that is not identical and is the first or follows an identical
    // one: same, other, other, same, other makes 2.
    const bool was_identical = previous_identical;
    previous_identical = std::isinf(psnr);
    if (std::isinf(psnr)) {
      ++check.exact;
      continue;
    }
    if (n == 0 || was_identical) ++check.stretches_not_identical;
    check.worst_psnr = std::min(check.worst_psnr, psnr);
    // A neighbour that fits just as well also counts against the frame, so the cameras' pictures
    // have to change from one frame to the next for this test to pass.
    bool nearest = true;
    for (int d : {-1, 1})
      if (frame + d >= 0 && frame + d < static_cast<int>(frames.size()) &&
          Psnr(picture, frames[static_cast<size_t>(frame + d)]) >= psnr)
        nearest = false;
    if (psnr >= psnr_floor && nearest) {
      ++check.reencoded;
      continue;
    }
    // Counts every such frame, while descriptions are kept for the first kProblemsKept only;
    // NearestOther compares up to seven more pictures for each.
    ++check.mismatched;
    if (check.frame_problems.size() < kProblemsKept)
      check.frame_problems.push_back("frame " + std::to_string(n) + ": clip" + std::to_string(camera) + " frame " +
                                     std::to_string(frame) + " at " + Decibels(psnr) + " (" +
                                     NearestOther(picture, decoded, camera, frame) + ")");
  }

  check.time_problem = FirstTimeApart(output, reference);

  check.playback_errors = FfmpegErrors({"-v", "error", "-i", run.out, "-f", "null", "-"});
  check.threaded_problem = ThreadedDecodeProblem(run.out);

  for (int n : SeekTargets(sources, check.frames)) {
    ++check.seeks;
    // Already in the stream's time base, as SeekTo expects, so the landing's time can be compared
    // exactly, with no tolerance.
    const int64_t target = output.times[static_cast<size_t>(n)];
    const SeekLanding landing = SeekTo(run.out, target);
    // The checks go from missing to wrong time to wrong picture, and only the first that applies
    // is named: pictures are compared only where the time is right.
    std::string problem;
    if (!landing.found)
      problem = "no picture decoded from the keyframe before it";
    else if (landing.time != target)
      problem = "landed at " + std::to_string(Seconds(landing.time, output.time_base)) + " s";
    else if (landing.picture != output.frames[static_cast<size_t>(n)])
      problem = "another picture (" + Decibels(Psnr(landing.picture, output.frames[static_cast<size_t>(n)])) + ")";
    if (!problem.empty())
      check.seek_problems.push_back("seek to frame " + std::to_string(n) + " (" +
                                    std::to_string(Seconds(target, output.time_base)) + " s): " + problem);
  }
  check.share = CopiedShareOf(run.render.out);
  return check;
}

std::string SmartRenderCheck::Summary() const {
  std::ostringstream line;
  line << frames << " frames (--reencode: " << reference_frames << "), " << cuts << " cuts: " << exact << " identical, "
       << reencoded << " re-encoded (in " << stretches_not_identical << " stretches), " << mismatched
       << " wrong; worst PSNR " << Decibels(worst_psnr) << "; " << seeks << " seeks, " << seek_problems.size()
       << " wrong";
  // Without the printed line the share's numbers are just their zero defaults, which would read as
  // a real 0%.
  if (share.printed)
    line << "; the command: copied " << share.percent << "%, " << share.stretches << " stretches, " << share.cuts
         << " cuts";
  else
    line << "; no copied share printed";
  for (const std::string& problem : frame_problems) line << "\n  " << problem;
  if (!time_problem.empty()) line << "\n  times: " << time_problem;
  for (const std::string& problem : seek_problems) line << "\n  " << problem;
  if (!playback_errors.empty()) line << "\n  ffmpeg: " << playback_errors;
  if (!threaded_problem.empty()) line << "\n  threads: " << threaded_problem;
  return line.str();
}

std::string FirstFrameUnlike(const std::string& path, const std::string& reference, double psnr_floor) {
  const DecodedPictures a = DecodedPicturesOf(path), b = DecodedPicturesOf(reference);
  const int frames = static_cast<int>(std::min(a.frames.size(), b.frames.size()));
  for (int n = 0; n < frames; ++n) {
    const std::string& picture = a.frames[static_cast<size_t>(n)];
    const double psnr = Psnr(picture, b.frames[static_cast<size_t>(n)]);
    // An identical picture passes without the neighbour test, so a still passage cannot fail it.
    if (std::isinf(psnr)) continue;
    const std::string at = "frame " + std::to_string(n) + " at " + Decibels(psnr);
    if (psnr < psnr_floor) return at;
    // A neighbour that repeats the reference's picture (a raised rate) says nothing.
    for (int d : {-1, 1}) {
      if (n + d < 0 || n + d >= frames) continue;
      const std::string& neighbour = b.frames[static_cast<size_t>(n + d)];
      // With a floor of 40 dB, a reference neighbour at 45 dB from this reference frame is too
      // alike to tell them apart and is passed over; one at 25 dB must be further from the picture
      // than the frame itself.
      if (Psnr(neighbour, b.frames[static_cast<size_t>(n)]) < psnr_floor && Psnr(picture, neighbour) >= psnr)
        return at + ", as near the reference's frame " + std::to_string(n + d);
    }
  }
  // Comes after the pictures, so that a frame that differs is named before a difference in count,
  // and times are compared only where the counts agree.
  if (a.frames.size() != b.frames.size())
    return std::to_string(a.frames.size()) + " frames against " + std::to_string(b.frames.size());
  return FirstTimeApart(a, b);
}

std::string EncoderSettingsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* tag : {"x264 - core", "x265 (build"}) {
    const size_t at = bytes.find(tag);
    // The text runs up to the next zero byte. Where none follows, find returns npos and substr
    // takes everything to the end of the file.
    if (at != std::string::npos) return bytes.substr(at, bytes.find('\0', at) - at);
  }
  return "";
}

}  // namespace testing_support
