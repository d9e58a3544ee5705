// --audio chooses the sound's codec where the container leaves a choice;
// where it would be ignored it is refused, before any input is read.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "output/media_writer.h"
#include "output/writer_checks.h"
#include "tests/support/test_media.h"

namespace {

using cli::output::Container;
using testing_support::CommandResult;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// One container and --audio value with the outcome expected of CheckAudioChoice. The refusal is
// compared whole, so a change of wording there must be made here too.
struct AudioChoiceCase {
  const char* name;
  Container container;
  std::string audio;    // --audio
  std::string refusal;  // "" where it is taken
};
// gtest finds this by argument-dependent lookup and prints the row's name instead of the struct's
// bytes.
void PrintTo(const AudioChoiceCase& c, std::ostream* os) { *os << c.name; }

class AudioChoice : public ::testing::TestWithParam<AudioChoiceCase> {};

TEST_P(AudioChoice, IsTakenOrRefused) {
  const AudioChoiceCase& c = GetParam();
  if (c.refusal.empty()) {
    EXPECT_NO_THROW(cli::output::CheckAudioChoice(c.container, c.audio));
    return;
  }
  try {
    cli::output::CheckAudioChoice(c.container, c.audio);
    // Reached when the check returned without throwing; without this line a row that expects a
    // refusal would pass. An exception of another type escapes the handler and gtest fails the
    // test.
    ADD_FAILURE() << "taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), c.refusal);
  }
}

// Matroska takes both values. NUT takes pcm, which it carries anyway, and refuses flac; the other
// containers have no choice to offer. The lambda turns each row's name into the test's suffix, so
// names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Containers, AudioChoice,
    ::testing::Values(AudioChoiceCase{"mkv_pcm", Container::kMatroska, "pcm", ""},
                      AudioChoiceCase{"mkv_flac", Container::kMatroska, "flac", ""},
                      AudioChoiceCase{"nut_pcm", Container::kNut, "pcm", ""},
                      AudioChoiceCase{"nut_flac", Container::kNut, "flac",
                                      "--audio flac: NUT carries PCM sound; --audio is for .mkv"},
                      AudioChoiceCase{"mp4_flac", Container::kMp4, "flac",
                                      "--audio flac: .mp4 carries AAC sound; --audio is for .mkv"},
                      AudioChoiceCase{"mov_pcm", Container::kMov, "pcm",
                                      "--audio pcm: .mov carries AAC sound; --audio is for .mkv"},
                      AudioChoiceCase{"webm_pcm", Container::kWebm, "pcm",
                                      "--audio pcm: .webm carries Opus sound; --audio is for .mkv"},
                      AudioChoiceCase{"y4m_flac", Container::kY4m, "flac",
                                      "--audio flac: YUV4MPEG2 carries no sound; --audio is for .mkv"}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal comes before the inputs are opened: these are no videos at all.
TEST(AudioChoiceCommand, IsRefusedBeforeTheInputsAreRead) {
  MediaFolder media;
  const std::string notes = media.Path("notes.txt");
  // Plain text stands in for both cameras: a complaint about an unreadable input would not match
  // the messages expected below.
  std::ofstream(notes) << "not a video\n";
  const CommandResult r = RunVarnello({"render", notes, notes, "--audio", "pcm", "-o", media.Path("out.webm")});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "varnello: --audio pcm: .webm carries Opus sound; --audio is for .mkv\n");
  // Standard output has no file extension to go by; the expected message shows that it is treated
  // as YUV4MPEG2.
  const CommandResult piped = RunVarnello({"render", notes, notes, "--audio", "flac", "-o", "-"});
  EXPECT_EQ(piped.exit_code, 2);
  EXPECT_EQ(piped.err, "varnello: --audio flac: YUV4MPEG2 carries no sound; --audio is for .mkv\n");
}

}  // namespace
