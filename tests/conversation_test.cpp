// A conversation's inputs: --speaker read as camera, sound and channel; every
// camera and microphone placed on the first camera's timeline as two
// cameras are (timecodes, Broadcast Wave time references, --sync), each
// microphone's level measured frame by frame, silent where it has no sound;
// and the command line's refusals around --speaker.
#include "speakers/conversation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "speakers/speaker_plan.h"
#include "tests/support/broadcast_wave.h"
#include "tests/support/encoded_media.h"
#include "tests/support/test_media.h"

namespace {

using cli::speakers::ParseSpeaker;
using cli::speakers::SpeakerSource;
using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// Only the first "=" splits camera from sound, so "a=b.mp4=c.wav" is camera "a" with sound
// "b.mp4=c.wav". A channel is read only from digits after a colon at the end of the sound: ":x"
// stays in the file's name, and so does a colon in a camera's path.
TEST(ParseSpeaker, CameraSoundAndChannel) {
  const struct {
    const char* text;
    const char* camera;
    const char* microphone;
    int channel;  // from 1; 0: chosen as the control's are
    const char* name;
  } cases[] = {
      {"host.mp4", "host.mp4", "", 0, "host.mp4's own sound"},
      {"host.mp4=lav.wav", "host.mp4", "lav.wav", 0, "lav.wav"},
      {"host.mp4=rec.wav:2", "host.mp4", "rec.wav", 2, "rec.wav:2"},
      {"a=b.mp4=c.wav", "a", "b.mp4=c.wav", 0, "b.mp4=c.wav"},
      {"cam:1.mp4=take:2.wav", "cam:1.mp4", "take:2.wav", 0, "take:2.wav"},
      {"cam:1.mp4=take:2.wav:12", "cam:1.mp4", "take:2.wav", 12, "take:2.wav:12"},
      {"d:/cam.mp4", "d:/cam.mp4", "", 0, "d:/cam.mp4's own sound"},
      {"cam.mp4=rec.wav:x", "cam.mp4", "rec.wav:x", 0, "rec.wav:x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const SpeakerSource source = ParseSpeaker(c.text);
    EXPECT_EQ(source.camera, c.camera);
    EXPECT_EQ(source.microphone, c.microphone);
    EXPECT_EQ(source.name, c.name);
    // Zero in the table means that no channel was typed, so the request must leave the choice to
    // the sound rather than carry a list.
    if (c.channel) {
      EXPECT_EQ(source.channels.kind, cli::sound::ChannelRequest::Kind::kGiven);
      // Channels are typed from 1 but kept from 0: "rec.wav:2" must give {1}.
      EXPECT_EQ(source.channels.channels, std::vector<int>{c.channel - 1});
    } else {
      EXPECT_EQ(source.channels.kind, cli::sound::ChannelRequest::Kind::kBySound);
    }
  }
}

// Each text must throw std::invalid_argument with the fragment in its message. Channels 0 and 65
// are both refused, and 99999999999, too large for a 32-bit int, must come back in the message
// digit for digit, not wrapped or cut short.
TEST(ParseSpeaker, WrongOnesSayWhatIsWrong) {
  const struct {
    const char* text;
    const char* said;
  } cases[] = {
      {"", "no camera"},
      {"=lav.wav", "no camera"},
      {"cam.mp4=", "no sound"},
      {"cam.mp4=:2", "no sound"},
      {"cam.mp4=rec.wav:0", "channel 0"},
      {"cam.mp4=rec.wav:65", "channel 65"},
      {"cam.mp4=rec.wav:99999999999", "channel 99999999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseSpeaker(c.text);
      // Reached only when nothing was thrown. ADD_FAILURE records the failure without leaving the
      // test, so the remaining texts are still tried.
      ADD_FAILURE() << "taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
    }
  }
}

// A 16-bit 48 kHz WAV, each channel a 1 kHz sine of its own peak (0: silent)
// for `seconds`: 1 kHz has whole cycles in a frame at 25 fps, so a frame's
// RMS is the peak's over the square root of 2.
void WriteSineWav(const std::string& path, const std::vector<double>& peaks, double seconds) {
  const int rate = 48000, channels = static_cast<int>(peaks.size());
  // Samples are counted per channel, and the fraction is cut off: 3 s gives 144000.
  const int64_t samples = static_cast<int64_t>(seconds * rate);
  std::vector<int16_t> data(static_cast<size_t>(samples * channels));
  // Channels are interleaved, as WAV stores them: with two channels, sample i of the second lies
  // at 2 * i + 1. A peak of 0 gives exact zeros, which is digital silence.
  for (int64_t i = 0; i < samples; ++i)
    for (int c = 0; c < channels; ++c)
      data[static_cast<size_t>(i * channels + c)] = static_cast<int16_t>(
          std::lround(peaks[static_cast<size_t>(c)] * 32767 * std::sin(2 * M_PI * 1000 * i / rate)));
  std::ofstream out(path, std::ios::binary);
  // Both helpers write the integer's bytes as they lie in memory, which is the order RIFF wants on
  // a little-endian host.
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  // The size covers all channels at two bytes a sample: 3 s of one channel is 144000 samples, or
  // 288000 bytes.
  const uint32_t bytes = static_cast<uint32_t>(data.size() * 2);
  out.write("RIFF", 4);
  // RIFF's size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk with its
  // header and 8 of the data chunk's header make 36, and the samples come on top.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  // The format chunk's body is 16 bytes, the six fields up to the bits per sample. The 1 that
  // comes next marks plain PCM.
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(rate);
  // Bytes per second, then bytes per sample across all channels: two channels give 192000 and 4.
  // Both must agree with the rate, the channels and the 16 bits written around them.
  u32(rate * 2 * channels);
  u16(static_cast<uint16_t>(2 * channels));
  u16(16);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(data.data()), bytes);
}

// A -20 dBFS (peak) sine's RMS in dBFS, as the 16-bit samples have it.
const double kSineRmsDb = 20 * std::log10(0.1 * 32767 / 32768 / std::sqrt(2.0));

// Frames run at 25 a second, so 100 frames last 4 s. An empty timecode stands for a camera without
// a stamp, as the --sync files need.
EncodedCamera Camera(int camera, int frames, const std::string& timecode) {
  EncodedCamera cam = testing_support::ConstantRate(frames, 25, 1);
  cam.camera = camera;
  cam.timecode = timecode;
  return cam;
}

// The media files are written once and shared by every test here through one static folder. A test
// may add a file under a new name, but changing one of these would alter what the other tests
// read.
class Conversations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media = new MediaFolder();
    // 4 s of the host; the guest started 1 s later; the lavalier 0.5 s
    // after the host, for 3 s; a two-track recorder from the start, its
    // second track the guest's.
    testing_support::WriteEncodedCamera(media->Path("host.mkv"), Camera(1, 100, "10:00:00:00"));
    // 75 frames are 3 s, so the guest starts 1 s after the host and ends with it, at 4 s.
    testing_support::WriteEncodedCamera(media->Path("guest.mkv"), Camera(2, 75, "10:00:01:00"));
    testing_support::WriteEncodedCamera(media->Path("wide.mkv"), Camera(2, 100, "10:00:00:00"));
    WriteSineWav(media->Path("lav.wav"), {0.1}, 3);
    // A time reference counts samples since midnight: ten hours at 48 kHz are 1728000000, and
    // 24000 more are the half second after the host.
    testing_support::AddTimeReference(media->Path("lav.wav"), (10 * 3600) * uint64_t{48000} + 24000);
    WriteSineWav(media->Path("recorder.wav"), {0, 0.1}, 4);
    testing_support::AddTimeReference(media->Path("recorder.wav"), (10 * 3600) * uint64_t{48000});
    // --sync: cameras without stamps, the guest's started 3.4 s into the speech.
    const std::vector<generated::Segment> speech = {{1.3, true}, {1.6, false}, {2.2, true}, {1.4, false},
                                                    {1.1, true}, {1.8, false}, {0.6, true}};
    // The segments add up to 10 s, the length of 250 frames. The second camera enters the same
    // speech at 3.4 s, which leaves 6.6 s, or 165 frames.
    EncodedCamera first = Camera(1, 250, "");
    first.speech = speech;
    EncodedCamera later = Camera(2, 165, "");
    later.speech = speech;
    later.speech_from = 3.4;
    testing_support::WriteEncodedCamera(media->Path("sync1.mkv"), first);
    testing_support::WriteEncodedCamera(media->Path("sync2.mkv"), later);
  }
  static void TearDownTestSuite() { delete media; }

  // Texts are parsed before the folder is put in front, so each source's name stays short, like
  // "recorder.wav:2", and the folder's own path is never split at a "=" or a colon.
  static cli::speakers::ConversationOptions Options(const std::vector<std::string>& speakers) {
    cli::speakers::ConversationOptions options;
    for (const std::string& text : speakers) {
      cli::speakers::SpeakerSource source = ParseSpeaker(text);
      source.camera = media->Path(source.camera);
      // An empty microphone means the camera's own sound and must stay empty; joined to the folder
      // it would name a path instead.
      if (!source.microphone.empty()) source.microphone = media->Path(source.microphone);
      options.speakers.push_back(source);
    }
    options.inputs.pictures_unread = true;
    return options;
  }
  // The cast comes before the division, since dividing integers would turn 1/2 into 0 rather than
  // 0.5.
  static double Seconds(cli::probe::Fraction time) { return static_cast<double>(time.num) / time.den; }

  static MediaFolder* media;
};
MediaFolder* Conversations::media = nullptr;

TEST_F(Conversations, EveryInputPlacedByItsStampAndMeasured) {
  cli::speakers::ConversationOptions options =
      Options({"host.mkv=recorder.wav:1", "guest.mkv=lav.wav", "guest.mkv=recorder.wav:2"});
  options.inputs.pad = true;
  options.wide = media->Path("wide.mkv");
  const cli::speakers::Conversation conversation = cli::speakers::OpenConversation(options, false);
  // Three speakers and the wide camera make four, although two speakers name guest.mkv: cameras
  // are listed per speaker, and the wide one comes last, at index 3.
  ASSERT_EQ(conversation.cameras.size(), 4u);
  EXPECT_TRUE(conversation.wide);
  EXPECT_EQ(conversation.cameras[0].path, media->Path("host.mkv"));
  EXPECT_DOUBLE_EQ(Seconds(conversation.cameras[0].start), 0);
  EXPECT_DOUBLE_EQ(Seconds(conversation.cameras[1].start), 1.0);
  EXPECT_DOUBLE_EQ(Seconds(conversation.cameras[3].start), 0);
  // The file's own length is kept beside the padded clip: the guest's file has 75 frames, while
  // with pad every camera's clip covers the whole 4 s, or 100 frames.
  EXPECT_EQ(conversation.cameras[1].file_info.num_frames, 75);
  for (const cli::speakers::PlacedCamera& camera : conversation.cameras)
    EXPECT_EQ(camera.clip->GetVideoInfo().num_frames, 100);
  ASSERT_EQ(conversation.microphones.size(), 3u);
  const cli::speakers::PlacedMicrophone& lav = conversation.microphones[1];
  EXPECT_DOUBLE_EQ(Seconds(lav.start), 0.5);
  EXPECT_EQ(lav.file_samples, 3 * 48000);
  EXPECT_EQ(lav.file_rate, 48000);
  EXPECT_EQ(conversation.microphones[0].channels, std::vector<int>{0});
  EXPECT_EQ(conversation.microphones[2].channels, std::vector<int>{1});
  EXPECT_EQ(conversation.microphones[2].file_channels, 2);
  EXPECT_EQ(conversation.microphones[2].name, "recorder.wav:2");
  // The lavalier covers 0.5 to 3.5 s: frames 0 to 11 and 88 on have none of
  // its sound, 12 and 87 half of theirs, the rest all.
  for (const cli::speakers::PlacedMicrophone& microphone : conversation.microphones)
    ASSERT_EQ(microphone.levels.size(), 100u);
  for (int f = 0; f < 100; ++f) {
    SCOPED_TRACE(f);
    const float level = lav.levels[static_cast<size_t>(f)];
    // 0.5 s is frame 12.5 and 3.5 s is frame 87.5. Frames 12 and 87 must still read the full
    // level, about -23.01 dB, so a level is taken over the sound a frame has; averaged over the
    // whole frame, half the sound would read 3 dB lower.
    if (f < 12 || f >= 88)
      EXPECT_EQ(level, cli::speakers::kNoSoundDb);
    else
      EXPECT_NEAR(level, kSineRmsDb, 0.01);
    EXPECT_EQ(conversation.microphones[0].levels[static_cast<size_t>(f)], cli::speakers::kNoSoundDb);  // silent
    EXPECT_NEAR(conversation.microphones[2].levels[static_cast<size_t>(f)], kSineRmsDb, 0.01);
  }
  const std::vector<std::string>& lines = conversation.placements;
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_NE(lines[1].find("guest.mkv: placed by its timecode, 1.000 s after "), std::string::npos) << lines[1];
  EXPECT_NE(lines[3].find("(the wide camera)"), std::string::npos) << lines[3];
  EXPECT_NE(lines[5].find("lav.wav: placed by its time reference, 0.500 s after "), std::string::npos) << lines[5];
  EXPECT_NE(lines[6].find("recorder.wav:2: placed by its time reference, with "), std::string::npos) << lines[6];
}

// A microphone's file of several channels, none given: the channels the
// sound chose are said once, under the microphone's name.
TEST_F(Conversations, AMicrophoneOfSeveralChannelsSaysWhichItIsHeardFrom) {
  cli::speakers::ConversationOptions options = Options({"host.mkv=recorder.wav", "guest.mkv=lav.wav"});
  options.inputs.pad = true;
  // The choice of channel is reported on stderr while the conversation opens, so the capture has
  // to surround that call.
  testing::internal::CaptureStderr();
  const cli::speakers::Conversation conversation = cli::speakers::OpenConversation(options, false);
  const std::string said = testing::internal::GetCapturedStderr();
  const std::vector<std::string>& lines = conversation.placements;
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[2].find("recorder.wav: placed by its time reference, with "), std::string::npos) << lines[2];
  // The recorder's first track is all zeros and its second holds the sine, so the choice must fall
  // on channel 2. The later search starts one character past this match, so that only a second
  // report could be found.
  const size_t chosen = said.find("recorder.wav: channel 2 of 2");
  EXPECT_NE(chosen, std::string::npos) << said;
  EXPECT_NE(said.find("channel 1 is silent"), std::string::npos) << said;
  EXPECT_EQ(said.find("recorder.wav: channel 2 of 2", chosen + 1), std::string::npos) << said;
  // One channel: nothing to choose.
  EXPECT_EQ(said.find("lav.wav: channel"), std::string::npos) << said;
}

TEST_F(Conversations, CamerasOwnSoundsPlacedBySync) {
  cli::speakers::ConversationOptions options = Options({"sync1.mkv", "sync2.mkv"});
  options.inputs.sync = true;
  options.inputs.pad = true;
  const cli::speakers::Conversation conversation = cli::speakers::OpenConversation(options, false);
  ASSERT_EQ(conversation.cameras.size(), 2u);
  // The tolerance is just over half a frame, which is 0.020 s at 25 fps.
  EXPECT_NEAR(Seconds(conversation.cameras[1].start), 3.4, 0.021);
  EXPECT_NEAR(Seconds(conversation.microphones[1].start), Seconds(conversation.cameras[1].start), 0.021);
  EXPECT_NE(conversation.placements[1].find("placed by its sound (--sync)"), std::string::npos)
      << conversation.placements[1];
  // The guest's camera, and so its sound, starts 85 frames in.
  EXPECT_EQ(conversation.microphones[1].levels[80], cli::speakers::kNoSoundDb);
  // Frame 90 is 3.6 s, 0.2 s into the guest's sound, while frame 80 is 3.2 s, before it. The exact
  // level of speech isn't known here, so a low floor is enough to tell sound from none.
  EXPECT_GT(conversation.microphones[1].levels[90], -60);
}

// --sync finding no start for a camera: a conversation takes no offset by
// hand (--offset2 is refused with --speaker), so the message points to the stamps.
TEST_F(Conversations, SyncWithoutAMatchPointsToTheStamps) {
  testing_support::WriteCamera(media->Path("tone.mkv"), 2, 250, 160, 120, true);
  cli::speakers::ConversationOptions options = Options({"sync1.mkv", "tone.mkv"});
  options.inputs.sync = true;
  options.inputs.pad = true;
  try {
    cli::speakers::OpenConversation(options, false);
    FAIL() << "a steady tone matched speech";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("--sync: no match of the sound of " + media->Path("tone.mkv")), std::string::npos)
        << message;
    EXPECT_NE(message.find("without --sync it is placed by its stamp, or at its start"), std::string::npos)
        << message;
    // Searching for the bare "--offset" also catches --offset2 and --offset-control.
    EXPECT_EQ(message.find("--offset"), std::string::npos) << message;
  }
}

TEST_F(Conversations, TrimCoversTheTimeEveryPairShares) {
  // The first pair (the host, the guest, the recorder) shares 1 to 4 s;
  // the third (the host, the wide camera, the lavalier) 0.5 to 3.5 s.
  cli::speakers::ConversationOptions options =
      Options({"host.mkv=recorder.wav:1", "guest.mkv=recorder.wav:2", "wide.mkv=lav.wav"});
  options.inputs.trim = true;
  try {
    cli::speakers::OpenConversation(options, false);
    // Not fatal, so the second half of the test still runs if this conversation opens.
    ADD_FAILURE() << "opened";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("give --pad"), std::string::npos) << e.what();
  }
  // The lavalier's 0.5 to 3.5 s is within every pair's.
  options = Options({"host.mkv=lav.wav", "wide.mkv=lav.wav"});
  // The options were built anew above, which dropped the earlier trim.
  options.inputs.trim = true;
  const cli::speakers::Conversation conversation = cli::speakers::OpenConversation(options, false);
  // Trimming moves the output's zero to 0.5 s, where the lavalier begins, so the host starts half
  // a second before it. The shared 3 s are 75 frames, and the first already has sound.
  EXPECT_DOUBLE_EQ(Seconds(conversation.cameras[0].start), -0.5);
  EXPECT_EQ(conversation.first.clip1->GetVideoInfo().num_frames, 75);
  EXPECT_NEAR(conversation.microphones[1].levels[0], kSineRmsDb, 0.01);
}

TEST_F(Conversations, TwoToEightSpeakers) {
  // One and nine lie just outside the allowed range. The same existing file is repeated, so only
  // the count sets these apart from a conversation that opens.
  for (const size_t count : {size_t{1}, size_t{9}}) {
    cli::speakers::ConversationOptions options = Options({});
    options.speakers.assign(count, ParseSpeaker(media->Path("host.mkv")));
    EXPECT_THROW(cli::speakers::OpenConversation(options, false), std::invalid_argument) << count;
  }
}

TEST_F(Conversations, CommandLineRefusesTheTwoCamerasInputsBesideSpeaker) {
  const std::string host = media->Path("host.mkv"), guest = media->Path("guest.mkv");
  const std::string lav = media->Path("lav.wav");
  const struct {
    std::vector<std::string> more;
    const char* said;
  } cases[] = {
      {{host, guest}, "clip1 is for two cameras, not a conversation: --speaker"},
      {{"-c", lav}, "--control is for two cameras"},
      {{"--offset2", "1"}, "--offset2 is for two cameras"},
      {{"--offset-control", "1"}, "--offset-control is for two cameras"},
      {{"--control-channel", "2"}, "CAMERA=SOUND:CHANNEL"},
      {{"--psec", "1"}, "--psec is for two cameras"},
      {{"--plevel", "3"}, "--plevel is for two cameras"},
      {{"--threshold", "-40dB"}, "--threshold is for two cameras"},
      {{"--switchat", "3"}, "--switchat is for two cameras"},
      {{"--voice", "0.5"}, "0.5 is not a number of dB from 1 to 60"},
      {{"--hysteresis", "-1"}, "from 0 to 40"},
      {{"--cut-lag", "11"}, "11 is not a number of seconds from 0 to 10"},
      {{"--short-reply", "nan"}, "nan is not a number of seconds"},
      {{"--speaker", host + "=" + lav + ":0"}, "channel 0"},
  };
  for (const auto& c : cases) {
    // These arguments make up a two-speaker conversation, and each case adds its own at the end,
    // so the refusal must come from what was added.
    std::vector<std::string> args = {"report", "-q", "--speaker", host, "--speaker", guest + "=" + lav};
    args.insert(args.end(), c.more.begin(), c.more.end());
    SCOPED_TRACE(args.back());
    const CommandResult result = RunVarnello(args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
  }
  // Without --speaker: two cameras, and none of its options.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"report", host},
                                               {"report", host, guest, "--voice", "12"},
                                               {"report", host, guest, "--wide", host}}) {
    const CommandResult result = RunVarnello(args);
    EXPECT_EQ(result.exit_code, 2) << args.back();
    // Each of these messages must name --speaker, whether a second camera is absent or an option
    // belongs to conversations only.
    EXPECT_NE(result.err.find("--speaker"), std::string::npos) << result.err;
  }
  const CommandResult help = RunVarnello({"report", "--help"});
  EXPECT_NE(help.out.find("--voice"), std::string::npos);
  EXPECT_NE(help.out.find("default 10)"), std::string::npos) << help.out;
}

TEST_F(Conversations, ReportWritesThePlacementsAndShots) {
  const CommandResult result =
      RunVarnello({"report", "-q", "--pad", "--speaker", media->Path("host.mkv"), "--speaker",
                   media->Path("guest.mkv") + "=" + media->Path("lav.wav"), "--voice", "12dB", "--min-shot", "2"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("guest.mkv: placed by its timecode, 1.000 s after "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("lav.wav: placed by its time reference, 0.500 s after "), std::string::npos);
  // This note goes to stderr even with -q, while the placements are part of the report on stdout.
  EXPECT_NE(result.err.find("lav.wav: its sound covers 0.500 to 3.500 s of the output's 0.000 to 4.000 s"),
            std::string::npos)
      << result.err;
}

}  // namespace
