/*
 * Compares two cameras' tags and words what goes wrong when clip2's pictures are shown under
 * clip1's. CameraMismatches checks the rotation first and throws there, so a refused pair yields
 * no warnings. It then collects lines in a fixed order: transfer, primaries, matrix, range, field
 * order. Small predicates decide whether a value says anything, the name functions turn it into
 * text, and Names supplies the wording for both ways of naming the cameras. Nothing is printed
 * here; the lines go back to the caller.
 */
#include "timeline/camera_match.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <stdexcept>

namespace cli::timeline {
namespace {

// Brings a rotation into 0 to 359, so that equal turns compare equal. In C++ -90 % 360 is -90, and
// adding 360 gives 270; 450 gives 90.
int Degrees(int rotation) { return (rotation % 360 + 360) % 360; }

// libav's "unspecified" and "reserved" values say nothing about the pictures.
bool RangeGiven(int range) { return range != AVCOL_RANGE_UNSPECIFIED; }
bool MatrixGiven(int matrix) { return matrix != AVCOL_SPC_UNSPECIFIED && matrix != AVCOL_SPC_RESERVED; }
bool PrimariesGiven(int primaries) {
  return primaries != AVCOL_PRI_RESERVED0 && primaries != AVCOL_PRI_UNSPECIFIED && primaries != AVCOL_PRI_RESERVED;
}
bool TransferGiven(int transfer) {
  return transfer != AVCOL_TRC_RESERVED0 && transfer != AVCOL_TRC_UNSPECIFIED && transfer != AVCOL_TRC_RESERVED;
}
// The two HDR transfers, PQ and HLG. Every other value counts as SDR, unspecified ones included.
bool IsHdr(int transfer) { return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67; }

// libav's name functions return null for a value they don't know; 99 would then read "number 99".
std::string NameOr(const char* name, int value) { return name ? name : "number " + std::to_string(value); }

std::string RangeName(int range) {
  if (range == AVCOL_RANGE_MPEG) return "limited";
  if (range == AVCOL_RANGE_JPEG) return "full";
  return RangeGiven(range) ? "number " + std::to_string(range) : "unspecified";
}
std::string MatrixName(int matrix) { return NameOr(av_color_space_name(AVColorSpace(matrix)), matrix); }
std::string PrimariesName(int primaries) {
  return NameOr(av_color_primaries_name(AVColorPrimaries(primaries)), primaries);
}
// libav calls an unspecified transfer "unknown"; it is only not said.
std::string TransferName(int transfer) {
  // Needed for the HDR line, where one side may be unspecified. WarnIfDiffer drops such values
  // before it asks for a name.
  if (!TransferGiven(transfer)) return "unspecified";
  return NameOr(av_color_transfer_name(AVColorTransferCharacteristic(transfer)), transfer);
}

// Called only once SameFieldOrder has returned false, so the order is known (not 0) here.
const char* FieldOrderText(int field_order) {
  if (!probe::IsInterlaced(field_order)) return "progressive";
  return probe::TopFieldShownFirst(field_order) ? "interlaced, top field first" : "interlaced, bottom field first";
}

// Whether the cameras' fields come in the same order, or both are progressive;
// true where either is not known (0).
bool SameFieldOrder(int first, int second) {
  if (first == 0 || second == 0) return true;
  if (probe::IsInterlaced(first) != probe::IsInterlaced(second)) return false;
  // Both are of one kind by now. Two progressive cameras match at once; for interlaced ones the
  // field shown first decides.
  return !probe::IsInterlaced(first) || probe::TopFieldShownFirst(first) == probe::TopFieldShownFirst(second);
}

// How the lines name the two cameras: "clip1" and "clip2's ", or
// clip1's path and nothing for clip2, whose path starts the line.
struct Names {
  // An empty `clip2_own` also tells ShownAsTheyAre that the line goes by paths, and it then writes
  // "its pictures".
  std::string clip1, clip2_own, clip2_is;
  std::string ShownAsTheyAre() const {
    return ": the output takes " + clip1 + "'s tags and shows " + (clip2_own.empty() ? "its " : clip2_own) +
           "pictures as they are, ";
  }
};

Names NamesOf(const CameraTags& clip1, bool by_paths) {
  if (by_paths) return {clip1.path, "", ""};
  return {"clip1", "clip2's ", "clip2 is "};
}

// "PATH: clip2's colour WHAT V2, clip1's V1: ..." where both are given and differ.
void WarnIfDiffer(std::vector<std::string>& warnings, const CameraTags& clip2, const Names& names, const char* what,
                  bool given1, bool given2, int value1, int value2, std::string (*name)(int)) {
  // A value that is not given cannot contradict the other, so both must be given before they are
  // compared.
  if (!given1 || !given2 || value1 == value2) return;
  // With matrices bt709 and smpte170m: "PATH: clip2's colour matrix smpte170m, clip1's bt709: the
  // output takes clip1's tags and shows clip2's pictures as they are, not converted".
  warnings.push_back(clip2.path + ": " + names.clip2_own + "colour " + what + " " + name(value2) + ", " + names.clip1 +
                     "'s " + name(value1) + names.ShownAsTheyAre() + "not converted");
}

}  // namespace

std::vector<std::string> CameraMismatches(const CameraTags& clip1, const CameraTags& clip2, bool pictures_to_rgb,
                                          bool by_paths) {
  const probe::PictureTags& one = clip1.tags;
  const probe::PictureTags& two = clip2.tags;
  const Names names = NamesOf(clip1, by_paths);
  // Compared after Degrees, so tags of -90 and 270 pass as the same turn.
  if (Degrees(one.rotation) != Degrees(two.rotation))
    throw std::runtime_error(clip2.path + ": " + names.clip2_own + "display rotation is " +
                             std::to_string(Degrees(two.rotation)) + " degrees, " + names.clip1 + "'s " +
                             (by_paths ? "" : "(" + clip1.path + ") ") + std::to_string(Degrees(one.rotation)) +
                             " degrees: one output cannot show both upright; turn the pictures of either file "
                             "as they are shown first (ffmpeg -i IN -c:a copy OUT does)");
  std::vector<std::string> warnings;
  // An unspecified transfer is shown as SDR, so HDR against it is said too.
  if (IsHdr(one.transfer) != IsHdr(two.transfer)) {
    // Stands in place of the plain transfer line, so the transfer is told once at most. PQ in
    // clip2 against an unspecified clip1 reads "clip2 is HDR (colour transfer smpte2084), clip1
    // SDR (unspecified)".
    warnings.push_back(clip2.path + ": " + names.clip2_is + (IsHdr(two.transfer) ? "HDR" : "SDR") +
                       " (colour transfer " + TransferName(two.transfer) + "), " + names.clip1 + " " +
                       (IsHdr(one.transfer) ? "HDR" : "SDR") + " (" + TransferName(one.transfer) + ")" +
                       names.ShownAsTheyAre() + "not tone-mapped");
  } else {
    // Both are HDR or both SDR here; PQ against HLG is still told, as an ordinary difference.
    WarnIfDiffer(warnings, clip2, names, "transfer", TransferGiven(one.transfer), TransferGiven(two.transfer),
                 one.transfer, two.transfer, TransferName);
  }
  // Outside the RGB condition below, since a conversion by matrix and range leaves the primaries
  // as they were.
  WarnIfDiffer(warnings, clip2, names, "primaries", PrimariesGiven(one.primaries), PrimariesGiven(two.primaries),
               one.primaries, two.primaries, PrimariesName);
  if (!pictures_to_rgb) {
    WarnIfDiffer(warnings, clip2, names, "matrix", MatrixGiven(one.matrix), MatrixGiven(two.matrix), one.matrix,
                 two.matrix, MatrixName);
    WarnIfDiffer(warnings, clip2, names, "range", RangeGiven(one.range), RangeGiven(two.range), one.range, two.range,
                 RangeName);
  }
  if (!SameFieldOrder(one.field_order, two.field_order))
    warnings.push_back(clip2.path + ": " + FieldOrderText(two.field_order) + ", " + names.clip1 + " " +
                       FieldOrderText(one.field_order) + ": the output takes " + names.clip1 + "'s field order");
  return warnings;
}

}  // namespace cli::timeline
