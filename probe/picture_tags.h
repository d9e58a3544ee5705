// What a camera file says about how its pictures are to be shown: colour
// range, matrix, primaries and transfer (libav's numbering, which FFMS2
// shares), and the display rotation. Carried from clip1 to the output.
#pragma once

namespace cli::probe {

struct PictureTags {
  int range = 0;       // AVCOL_RANGE_*: 0 unspecified, 1 limited, 2 full
  int matrix = 2;      // AVCOL_SPC_*: 2 unspecified
  int primaries = 2;   // AVCOL_PRI_*: 2 unspecified
  int transfer = 2;    // AVCOL_TRC_*: 2 unspecified
  int rotation = 0;    // FFMS2's display rotation in degrees (0: none)
  int field_order = 0; // AVFieldOrder: 0 unknown, 1 progressive, 2 top first (TT), 3 BB, 4 TB, 5 BT
  // The sample aspect ratio, a pixel's width over its height as shown
  // (32:27 for 16:9 pictures of 720x480); 0:1 where the file does not say,
  // which shows pixels square.
  int sample_aspect_num = 0, sample_aspect_den = 1;
};

// Whether the tags give a sample aspect ratio (a pixel's shape other than unsaid).
inline bool HasSampleAspect(const PictureTags& tags) {
  return tags.sample_aspect_num > 0 && tags.sample_aspect_den > 0;
}

// Whether a field order (PictureTags::field_order) is one of interlaced
// pictures, and whether their top field is shown first (TT, and BT: bottom
// coded first, top shown first).
inline bool IsInterlaced(int field_order) { return field_order >= 2 && field_order <= 5; }
inline bool TopFieldShownFirst(int field_order) { return field_order == 2 || field_order == 5; }

}  // namespace cli::probe
