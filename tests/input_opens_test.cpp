// A render reads each input's container and streams once: one probe per
// file, whose facts every reader takes, and the file opened again only to
// read its packets (FFMS2's own reads aside).
#include "libav/input_opens.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "probe/media_probe.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::MediaFolder;

std::string CountsText(const std::map<std::string, cli::libav::InputOpenCount>& counts) {
  std::ostringstream text;
  for (const auto& [path, count] : counts)
    text << path << ": " << count.probes << " probes, " << count.packet_reads << " packet reads, "
         << count.stream_info_reads << " stream info reads\n";
  return text.str();
}

int RunInProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return cli::app::RunCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(InputOpens, ARenderProbesEachInputOnce) {
  MediaFolder media;
  const std::string cam1 = media.Path("cam1.mp4"), cam2 = media.Path("cam2.mp4"), speech = media.Path("speech.wav");
  testing_support::WriteCamera(cam1, 1, 250);
  testing_support::WriteCamera(cam2, 2, 250);
  testing_support::WriteSpeechWav(speech, testing_support::kTwoPauseSpeech, 10);
  cli::libav::ClearInputOpenCounts();
  ASSERT_EQ(RunInProcess({"varnello", "render", cam1, cam2, "-c", speech, "-o", media.Path("out.mp4"), "-q", "--plugin",
                          VARNELLO_MODULE_PATH}),
            0);
  const std::map<std::string, cli::libav::InputOpenCount> counts = cli::libav::InputOpenCounts();
  SCOPED_TRACE(CountsText(counts));
  for (const std::string& input : {cam1, cam2, speech}) {
    SCOPED_TRACE(input);
    ASSERT_TRUE(counts.count(input));
    EXPECT_LE(counts.at(input).probes, 1);
  }
}

// A file written again in the run is probed again: its probe is not the old file's.
TEST(InputOpens, AFileWrittenAgainIsProbedAgain) {
  MediaFolder media;
  const std::string cam = media.Path("cam.mkv");
  testing_support::WriteCamera(cam, 1, 25);
  ASSERT_EQ(cli::probe::ProbeMedia(cam)->streams.size(), 2u);
  testing_support::WriteCamera(cam, 1, 25, 160, 120, false);
  ASSERT_EQ(cli::probe::ProbeMedia(cam)->streams.size(), 1u);
}

}  // namespace
