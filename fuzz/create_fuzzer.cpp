// The creation call with arbitrary clip descriptions and argument values of
// any type, through the project's host. Every failure is a host error with an
// expected message, a filter describes itself as clip1, and every clip's
// reference count returns to what it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frameserver/host_environment.h"
#include "frameserver/host_error.h"
#include "fuzz/byte_reader.h"
#include "fuzz/filter_messages.h"
#include "fuzz/fuzz_host.h"
#include "tests/support/observed_clip.h"

namespace {

// Mostly a small change to a plausible description, sometimes anything.
VideoInfo TakeDescription(fuzzing::ByteReader& in, const VideoInfo& base) {
  // Once the bytes run out, TakeBool gives false and the switch below gets 0, so an exhausted
  // input yields the base with num_frames 0.
  if (in.TakeBool()) return in.Take<VideoInfo>();
  VideoInfo vi = base;
  switch (in.TakeInRange(0, 9)) {
    case 0: vi.num_frames = in.Take<int>(); break;
    case 1: vi.pixel_type = in.Take<int>(); break;
    // Gives zero or about half the width; an even half turns odd, as 64 becomes 33.
    case 2: vi.width = in.TakeBool() ? 0 : vi.width / 2 + 1; break;
    case 3: vi.audio_samples_per_second = in.Take<int>(); break;
    case 4: vi.sample_type = in.Take<int>(); break;
    case 5: vi.nchannels = in.TakeInRange(-1, 3); break;
    case 6: vi.fps_numerator = in.Take<unsigned>(), vi.fps_denominator = in.Take<unsigned>(); break;
    case 7: vi.height = in.Take<int>(); break;
    // Draws 8 and 9 leave the base untouched, so clips with matching descriptions stay common.
    default: break;
  }
  return vi;
}

AVSValue TakeNumber(fuzzing::ByteReader& in) {
  switch (in.TakeInRange(0, 4)) {
    case 0: return AVSValue();
    case 1: return AVSValue(in.Take<int>());
    case 2: return AVSValue(in.Take<float>());
    case 3: return AVSValue(in.TakeBool());
    default: return AVSValue("text");
  }
}

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "invariant broken: %s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ByteReader in(data, size);
  const VideoInfo plausible =
      generated::WithAudio(generated::VideoDescription(64, 48, 25, 1, 100), 48000, SAMPLE_INT16, 1);
  const VideoInfo a = TakeDescription(in, plausible);
  // Both derive from a, not from the plausible description, so a change made to a carries over and
  // the clips can still agree.
  const VideoInfo b = TakeDescription(in, a);
  const VideoInfo c = TakeDescription(in, a);
  auto* clip1 = new testing_support::ObservedClip(a, 1);
  auto* clip2 = new testing_support::ObservedClip(b, 2);
  auto* control = new testing_support::ObservedClip(c, 3);
  // These own the clips until the function returns, which keeps the raw pointers usable for the
  // reference counts.
  PClip p1(clip1), p2(clip2), pc(control);

  {
    std::vector<AVSValue> positional = {p1, p2, pc};
    std::vector<frameserver::NamedArgument> named;
    const char* names[] = {"psec", "plevel", "switchat"};
    const bool by_position = in.TakeBool();
    for (const char* name : names) {
      AVSValue value = TakeNumber(in);
      // By position an undefined value must keep its place, or the next one would slide into the
      // wrong parameter; by name it is simply left out.
      if (by_position) {
        positional.push_back(value);
      } else if (value.Defined()) {
        named.push_back({name, value});
      }
    }
    try {
      AVSValue result = fuzzing::Host().Invoke("Varnello", positional, named);
      PClip filter = result.AsClip();
      if (!filter) Fail("no clip", "");
      if (std::memcmp(&filter->GetVideoInfo(), &a, sizeof a) != 0) Fail("description", "not clip1's");
      // The three are p1, the copy in positional and the one the filter holds.
      if (clip1->references() != 3) Fail("references", "the filter holds no reference to clip1");
    } catch (const frameserver::HostError& e) {
      // Only HostError is caught, so an exception of another type ends the run.
      if (!fuzzing::IsExpectedError(e.what())) Fail("unexpected message", e.what());
    }
  }
  // The block has closed, taking the argument lists, result and filter with it, so only p1, p2 and
  // pc may still count, whether or not the creation succeeded.
  if (clip1->references() != 1 || clip2->references() != 1 || control->references() != 1)
    Fail("references", "a reference was left behind");
  return 0;
}
