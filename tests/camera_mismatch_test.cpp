// Cameras whose pictures are to be shown differently: a display rotation
// that differs is refused, colour tags that differ are warned about.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/encoded_media.h"
#include "tests/support/frame_check.h"
#include "tests/support/test_media.h"
#include "timeline/camera_match.h"

namespace {

using cli::probe::PictureTags;
using testing_support::CommandResult;
using testing_support::EncodedCamera;
using testing_support::MediaFolder;
using testing_support::RunVarnello;

// Checks how the tags of two cameras are compared, first through CameraMismatches itself, then
// through the whole command on small encoded files. The direct tests build tags with Tags and
// Fields and expect one of two outcomes: a list of warnings, compared as a whole and in order, or
// a std::runtime_error where the rotations differ. The tests on files take their cameras from
// SmallCamera, change only the tag in question, and compare the messages on standard error word
// for word. Where a render succeeds, the tags of its output are read back and held against
// clip1's.
PictureTags Tags(int range, int matrix, int primaries, int transfer, int rotation = 0) {
  PictureTags tags;
  tags.range = range;
  tags.matrix = matrix;
  tags.primaries = primaries;
  tags.transfer = transfer;
  tags.rotation = rotation;
  return tags;
}

// Tags with a field order (libav's AVFieldOrder: 1 progressive, 2 top first,
// 3 bottom first, 5 bottom coded first and top shown first).
PictureTags Fields(PictureTags tags, int field_order) {
  tags.field_order = field_order;
  return tags;
}

// Like kAfter below, this is joined into the texts of kTagCases while the program starts. Objects
// in one file are initialised in the order they are written, so both strings must stay above the
// table.
const std::string kFieldOrderAfter = ": the output takes clip1's field order";

// Ends in a comma and a space because each case adds its own last words, "not tone-mapped" for HDR
// against SDR and "not converted" for the rest.
const std::string kAfter = ": the output takes clip1's tags and shows clip2's pictures as they are, ";

// One pair of cameras and what must be said about it. The name only labels a failure.
struct TagCase {
  const char* name;
  PictureTags clip1, clip2;
  // Handed on as the third argument of CameraMismatches. With true, differences of matrix and
  // range are not expected to be warned about: "each differs, rgb" has matrix 6 against 1 and
  // range 2 against 1, yet lists the primaries alone.
  bool pictures_to_rgb;
  // The full list in the order expected: transfer, primaries, matrix, range, then field order.
  // Empty means that the pair must pass without a word.
  std::vector<std::string> warnings;
};

// libav's numbers: range 1 limited, 2 full; matrix 1 bt709, 6 smpte170m;
// primaries 1 bt709, 9 bt2020; transfer 1 bt709, 16 smpte2084 (PQ), 18
// arib-std-b67 (HLG); 2 (range 0) unspecified.
const TagCase kTagCases[] = {
    {"same", Tags(1, 1, 1, 1), Tags(1, 1, 1, 1), false, {}},
    {"nothing given", Tags(0, 2, 2, 2), Tags(0, 2, 2, 2), false, {}},
    {"unspecified against given", Tags(1, 1, 1, 1), Tags(0, 2, 2, 2), false, {}},
    {"given against unspecified", Tags(0, 2, 2, 2), Tags(2, 6, 9, 1), false, {}},
    {"hlg into sdr", Tags(1, 1, 1, 1), Tags(1, 1, 1, 18), false,
     {"b.mp4: clip2 is HDR (colour transfer arib-std-b67), clip1 SDR (bt709)" + kAfter + "not tone-mapped"}},
    {"sdr into pq", Tags(1, 1, 1, 16), Tags(1, 1, 1, 1), false,
     {"b.mp4: clip2 is SDR (colour transfer bt709), clip1 HDR (smpte2084)" + kAfter + "not tone-mapped"}},
    {"pq against unspecified", Tags(0, 2, 2, 2), Tags(0, 2, 2, 16), false,
     {"b.mp4: clip2 is HDR (colour transfer smpte2084), clip1 SDR (unspecified)" + kAfter + "not tone-mapped"}},
    {"pq against hlg", Tags(1, 1, 1, 16), Tags(1, 1, 1, 18), false,
     {"b.mp4: clip2's colour transfer arib-std-b67, clip1's smpte2084" + kAfter + "not converted"}},
    {"each differs", Tags(1, 1, 1, 1), Tags(2, 6, 9, 6), false,
     {"b.mp4: clip2's colour transfer smpte170m, clip1's bt709" + kAfter + "not converted",
      "b.mp4: clip2's colour primaries bt2020, clip1's bt709" + kAfter + "not converted",
      "b.mp4: clip2's colour matrix smpte170m, clip1's bt709" + kAfter + "not converted",
      "b.mp4: clip2's colour range full, clip1's limited" + kAfter + "not converted"}},
    // RGB pictures come from each camera's own matrix and range.
    {"each differs, rgb", Tags(1, 1, 1, 1), Tags(2, 6, 9, 1), true,
     {"b.mp4: clip2's colour primaries bt2020, clip1's bt709" + kAfter + "not converted"}},
    {"same rotation", Tags(1, 1, 1, 1, 90), Tags(1, 1, 1, 1, 90), false, {}},
    {"rotation written two ways", Tags(0, 2, 2, 2, -90), Tags(0, 2, 2, 2, 270), false, {}},
    {"other field first", Fields(Tags(1, 1, 1, 1), 2), Fields(Tags(1, 1, 1, 1), 3), false,
     {"b.mp4: interlaced, bottom field first, clip1 interlaced, top field first" + kFieldOrderAfter}},
    {"progressive into interlaced", Fields(Tags(1, 1, 1, 1), 2), Fields(Tags(1, 1, 1, 1), 1), false,
     {"b.mp4: progressive, clip1 interlaced, top field first" + kFieldOrderAfter}},
    // Fields are not turned into RGB: said there too.
    {"interlaced into progressive, rgb", Fields(Tags(1, 1, 1, 1), 1), Fields(Tags(1, 1, 1, 1), 3), true,
     {"b.mp4: interlaced, bottom field first, clip1 progressive" + kFieldOrderAfter}},
    {"top shown first either way", Fields(Tags(1, 1, 1, 1), 2), Fields(Tags(1, 1, 1, 1), 5), false, {}},
    {"field order not known", Fields(Tags(1, 1, 1, 1), 0), Fields(Tags(1, 1, 1, 1), 3), false, {}},
    {"colour then fields", Fields(Tags(1, 1, 1, 1), 2), Fields(Tags(2, 1, 1, 1), 1), false,
     {"b.mp4: clip2's colour range full, clip1's limited" + kAfter + "not converted",
      "b.mp4: progressive, clip1 interlaced, top field first" + kFieldOrderAfter}},
};

// Whole lists are compared, so a warning that is missing, extra or out of order fails the case. A
// rotation of -90 against 270 is in the table too and must be neither refused nor warned about.
TEST(CameraMismatch, ColourTagsCompared) {
  for (const TagCase& c : kTagCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cli::timeline::CameraMismatches({"a.mp4", c.clip1}, {"b.mp4", c.clip2}, c.pictures_to_rgb), c.warnings);
  }
}

// The message gives angles from 0 up to 360, whatever sign the tag had: clip2's -90 is reported as
// 270. All other tags are left unspecified so that rotation is the only difference.
TEST(CameraMismatch, OtherRotationRefused) {
  const struct {
    int clip1, clip2;
    // The part of the message that changes from case to case; the file name before it and the
    // advice after it are added in the check.
    const char* said;
  } cases[] = {{90, 0, "clip2's display rotation is 0 degrees, clip1's (a.mp4) 90 degrees"},
               {0, -90, "clip2's display rotation is 270 degrees, clip1's (a.mp4) 0 degrees"},
               {90, 180, "clip2's display rotation is 180 degrees, clip1's (a.mp4) 90 degrees"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    try {
      cli::timeline::CameraMismatches({"a.mp4", Tags(0, 2, 2, 2, c.clip1)}, {"b.mp4", Tags(0, 2, 2, 2, c.clip2)},
                                      false);
      // Reached only when nothing was thrown. Without this line a pair wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      // An exception of a type not derived from std::runtime_error is not caught here and fails
      // the test through googletest.
      EXPECT_EQ(std::string(e.what()), std::string("b.mp4: ") + c.said +
                                           ": one output cannot show both upright; turn the pictures of either "
                                           "file as they are shown first (ffmpeg -i IN -c:a copy OUT does)");
    }
  }
}

// Small pictures keep the encoding and the renders short. Rotation and transfer stay as
// ConstantRate gives them until a test sets its own.
EncodedCamera SmallCamera(int camera) {
  EncodedCamera cam = testing_support::ConstantRate(25, 25, 1);
  cam.camera = camera;
  cam.width = 64;
  cam.height = 48;
  cam.audio_codec = "aac";
  return cam;
}

// Brings an angle into the range from 0 up to but not including 360. fmod keeps the sign of its
// first operand, so the inner call can give a negative value, which adding 360 lifts above zero:
// -90 becomes 270, and 450 becomes 90, then 450, then 90 again.
double Degrees(double rotation) { return std::fmod(std::fmod(rotation, 360) + 360, 360); }

// A phone held upright (clip1) and a camera on a tripod: no one rotation
// shows both, so the render is refused; report shows each file by its own.
TEST(CameraMismatch, RotatedClip1AndUprightClip2) {
  MediaFolder media;
  EncodedCamera cam1 = SmallCamera(1);
  // Written as -90 and expected as 270 degrees in the message below.
  cam1.display_rotation = -90;
  testing_support::WriteEncodedCamera(media.Path("cam1.mp4"), cam1);
  testing_support::WriteEncodedCamera(media.Path("cam2.mp4"), SmallCamera(2));
  const CommandResult r = RunVarnello(
      {"render", media.Path("cam1.mp4"), media.Path("cam2.mp4"), "-q", "--preset", "ultrafast", "-o",
       media.Path("out.mp4")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(testing_support::CommandMessages(r.err),
            "varnello: " + media.Path("cam2.mp4") + ": clip2's display rotation is 0 degrees, clip1's (" +
                media.Path("cam1.mp4") +
                ") 270 degrees: one output cannot show both upright; turn the pictures of either file as they are "
                "shown first (ffmpeg -i IN -c:a copy OUT does)\n");
  // The output was to go into the same folder, so a count of two, the inputs alone, rules out a
  // finished file as well as a partial one.
  EXPECT_EQ(testing_support::FilesIn(media.folder).size(), 2u);  // nothing written
  const CommandResult report = RunVarnello({"report", media.Path("cam1.mp4"), media.Path("cam2.mp4"), "-q"});
  EXPECT_EQ(report.exit_code, 0) << report.err;
}

// Two phones held the same way: the output keeps their rotation.
TEST(CameraMismatch, SameRotationKept) {
  MediaFolder media;
  EncodedCamera cam1 = SmallCamera(1), cam2 = SmallCamera(2);
  cam1.display_rotation = cam2.display_rotation = 90;
  testing_support::WriteEncodedCamera(media.Path("cam1.mp4"), cam1);
  testing_support::WriteEncodedCamera(media.Path("cam2.mp4"), cam2);
  const std::string out = media.Path("out.mp4");
  const CommandResult r =
      RunVarnello({"render", media.Path("cam1.mp4"), media.Path("cam2.mp4"), "-q", "--preset", "ultrafast", "-o", out});
  // Stops here on failure, since the checks below read the output file.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Only the control's word: clip1's steady tone is its own noise floor.
  EXPECT_EQ(testing_support::CommandMessages(r.err), testing_support::SteadyToneWarning("-21.1"));
  const testing_support::StreamTags input = testing_support::TagsOf(media.Path("cam1.mp4"));
  const testing_support::StreamTags output = testing_support::TagsOf(out);
  // Makes sure that the test file really carries a rotation; otherwise the comparison below could
  // hold with nothing to keep.
  ASSERT_TRUE(input.has_display_matrix);
  EXPECT_TRUE(output.has_display_matrix);
  // Compared with what is read back from the input instead of the 90 set above, and by way of
  // Degrees, so that 90 and -270 count as the same angle.
  EXPECT_EQ(Degrees(output.display_rotation), Degrees(input.display_rotation));
}

// HLG from one camera, SDR BT.709 from the other: rendered, said in one line.
TEST(CameraMismatch, HlgClip2IntoSdrClip1Warned) {
  MediaFolder media;
  EncodedCamera cam1 = SmallCamera(1), cam2 = SmallCamera(2);
  cam1.transfer = 1;   // bt709
  cam2.transfer = 18;  // arib-std-b67
  testing_support::WriteEncodedCamera(media.Path("cam1.mp4"), cam1);
  testing_support::WriteEncodedCamera(media.Path("cam2.mp4"), cam2);
  const std::string out = media.Path("out.mp4");
  const CommandResult r =
      RunVarnello({"render", media.Path("cam1.mp4"), media.Path("cam2.mp4"), "-q", "--preset", "ultrafast", "-o", out});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The whole of the messages is compared, so the warning about the tags must come once, and
  // before the one about the control.
  EXPECT_EQ(testing_support::CommandMessages(r.err),
            "varnello: warning: " + media.Path("cam2.mp4") +
                ": clip2 is HDR (colour transfer arib-std-b67), clip1 SDR (bt709): the output takes clip1's tags and "
                "shows clip2's pictures as they are, not tone-mapped\n" +
                testing_support::SteadyToneWarning("-21.1"));  // the control, clip1's steady tone
  // The output carries clip1's transfer, as the warning says, even where it shows clip2's HLG
  // pictures.
  EXPECT_EQ(testing_support::TagsOf(out).transfer, 1);
}

}  // namespace
