// Inputs that FFMS2 cannot index are refused with one line instead of
// blocking: it reads a file twice, and a FIFO would wait for a writer forever.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "pictures/ffms_clip.h"
#include "tests/support/test_media.h"

namespace {

using testing_support::MediaFolder;

// `name` also ends the test's name, where gtest takes only letters, digits and underscores.
struct InputCase {
  const char* name;
  // A plain function pointer, which the lambdas below convert to because they capture nothing.
  std::string (*make)(const MediaFolder& folder);
};
// gtest finds this by argument type and prints the name instead of the struct's raw bytes.
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class NonRegularInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(NonRegularInput, IsRefusedWithoutWaiting) {
  MediaFolder folder;
  const std::string path = GetParam().make(folder);
  cli::pictures::SourceOptions options;
  options.pixel_type = CS_YV12;
  try {
    cli::pictures::FfmsClip clip(path, options);
    // Reached only if the constructor returns. FAIL records the failure and leaves the test
    // without throwing, so the handler below does not see it.
    FAIL() << "opened " << path;
  } catch (const std::runtime_error& e) {
    // Found at 0 means the message starts with the path, so the user reads first which input was
    // refused.
    EXPECT_EQ(std::string(e.what()).find(path + ": is not a regular file"), 0u) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, NonRegularInput,
                         ::testing::Values(InputCase{"fifo",
                                                     [](const MediaFolder& folder) {
                                                       const std::string path = folder.Path("camera.mkv");
                                                       // Nothing opens the other end, so a plain open for
                                                       // reading would hang here.
                                                       mkfifo(path.c_str(), 0600);
                                                       return path;
                                                     }},
                                           InputCase{"character_device",
                                                     [](const MediaFolder&) { return std::string("/dev/zero"); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
