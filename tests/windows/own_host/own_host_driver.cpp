// Runs a row of the module's script table in the project's own host, built
// for Windows with the Microsoft C++ ABI, so that a module built the same
// way is loaded and called through its 2.5 entry as MSVC-built hosts call it.
//
//   own_host_driver [--order in|reverse|shuffle] [--audio first|never]
//                   [--evaluations N] MODULE_PATH ROW
//
// ROW names a row of the script table that AviSynth+ runs
// (tests/avisynthplus/host_script_test.cpp); the driver builds the clips
// that row's script builds, from generated clips, and makes its calls
// through the environment's Invoke, as the script's calls are made. Each
// evaluation creates an environment, loads the module, makes the calls,
// asks for one audio window first (or never), asks for every frame in the
// chosen order, releases the result and deletes the environment. It prints
// what the table's driver prints for the row's script:
//   error: MESSAGE
// or the first byte of each frame's first plane as runs in frame order,
//   frames 400: 0-123=81 124-323=162 324-399=81
// and, with --evaluations above 1, "resident KIB" (the working set) after
// each evaluation. A row that needs what this host lacks prints
// "unsupported ROW". Exit status 0 when every evaluation ran (a script
// error included), 1 when the driver itself could not go on.
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "frameserver/frames.h"
#include "frameserver/host_environment.h"
#include "generated/synthetic_clip.h"

namespace {

// --- Output -----------------------------------------------------------------

// Straight to the standard output handle: the bytes as given, no text-mode
// line ends, nothing held back in a buffer.
void Print(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void PrintError(const std::string& text) {
  HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

long ResidentKib() {
  PROCESS_MEMORY_COUNTERS counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<long>(counters.WorkingSetSize / 1024);
}

// --- Options ----------------------------------------------------------------

enum class Order { kIn, kReversed, kShuffled };

struct Options {
  Order order = Order::kIn;
  bool audio_first = true;
  int evaluations = 1;
  const char* module_path = nullptr;
  const char* row = nullptr;
};

[[noreturn]] void Usage() {
  PrintError(
      "usage: own_host_driver [--order in|reverse|shuffle] [--audio first|never] [--evaluations N] MODULE_PATH "
      "ROW\n");
  std::exit(1);
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    const std::string option = argv[i];
    if (option == "--order") {
      o.order = value == "in"        ? Order::kIn
                : value == "reverse" ? Order::kReversed
                : value == "shuffle" ? Order::kShuffled
                                     : (Usage(), Order::kIn);
      ++i;
    } else if (option == "--audio") {
      o.audio_first = value == "first" ? true : value == "never" ? false : (Usage(), false);
      ++i;
    } else if (option == "--evaluations") {
      o.evaluations = std::atoi(value.c_str());
      if (o.evaluations < 1) Usage();
      ++i;
    } else if (!o.module_path) {
      o.module_path = argv[i];
    } else if (!o.row) {
      o.row = argv[i];
    } else {
      Usage();
    }
  }
  if (!o.row) Usage();
  return o;
}

// --- The rows' clips ----------------------------------------------------------

// The 2.6 interface's 8-bit greyscale, which the filter does not take.
constexpr int kY8 = static_cast<int>(0xE0000000u);

// What a clip of a row's script is: the prelude's cameras, or one of them
// changed as the row's script changes it.
struct ClipRecipe {
  int width = 64;
  int height = 48;
  int pixel_type = CS_YV12;
  int frames = 400;
  uint8_t first_byte = 81;
  bool talking = false;     // loud for frames 0-99 and 200-299, silent between
  int sample_rate = 48000;  // 0: no audio
  int sample_type = SAMPLE_INT16;
  int channels = 1;
};

// The prelude: two 400-frame YV12 cameras at 25 fps, first bytes 81 and
// 162, with mono 48 kHz 16-bit sound; a's sound is the speaker's.
ClipRecipe CameraA(int width, int height) {
  ClipRecipe a;
  a.width = width;
  a.height = height;
  a.talking = true;
  return a;
}

ClipRecipe CameraB(int width, int height) {
  ClipRecipe b = CameraA(width, height);
  b.first_byte = 162;
  b.talking = false;
  return b;
}

constexpr int kLoud = 64;  // half of full scale, far above the default plevel

PClip Make(const ClipRecipe& recipe, int source) {
  VideoInfo vi = generated::VideoDescription(recipe.width, recipe.height, 25, 1, recipe.frames);
  vi.pixel_type = recipe.pixel_type;
  if (recipe.sample_rate > 0) vi = generated::WithAudio(vi, recipe.sample_rate, recipe.sample_type, recipe.channels);
  auto* clip = new generated::SyntheticClip(vi, source);
  clip->fill_pictures(recipe.first_byte);
  if (recipe.talking) {
    std::vector<int> levels(static_cast<size_t>(recipe.frames), 0);
    for (int f = 0; f < recipe.frames; ++f) levels[static_cast<size_t>(f)] = (f / 100) % 2 == 0 ? kLoud : 0;
    clip->set_frame_levels(levels);
  }
  return PClip(clip);
}

// An argument of the call: the prelude's a or b itself, or a clip made
// from one of them with a change.
struct Argument {
  char base;                              // 'a' or 'b'
  void (*change)(ClipRecipe&) = nullptr;  // nullptr: the prelude's clip itself
};

struct NamedNumber {
  const char* name;
  bool is_int;
  double value;
};

struct Row {
  const char* name = nullptr;
  Argument clip1{'a'};
  Argument clip2{'b'};
  Argument control{'a'};
  std::vector<NamedNumber> named;
  int links = 1;       // calls, each on the result of the one before as clip1
  bool large = false;  // 640x480 cameras
  bool supported = true;
};

// BlankClip(clip, channels=2): the clip's format, with two silent channels.
void SilentStereo(ClipRecipe& c) {
  c.channels = 2;
  c.talking = false;
}

// The table's rows, each with the script expression it stands for.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  auto row = [&](const char* name) -> Row& {
    rows.emplace_back();
    rows.back().name = name;
    return rows.back();
  };
  // Messages
  row("different_length").clip2 = {'b', [](ClipRecipe& c) { c.frames = 199; }};     // b.Trim(0, 198)
  row("pixel_types").clip2 = {'b', [](ClipRecipe& c) { c.pixel_type = CS_YUY2; }};  // b.ConvertToYUY2()
  {
    Row& r = row("color_format");  // a.ConvertToY8(), b.ConvertToY8(), a
    r.clip1 = {'a', [](ClipRecipe& c) { c.pixel_type = kY8; }};
    r.clip2 = {'b', [](ClipRecipe& c) { c.pixel_type = kY8; }};
  }
  row("sizes").clip2 = {'b', [](ClipRecipe& c) { c.width = 32; }};                         // BlankClip(b, width=32)
  row("control_stereo").control = {'a', SilentStereo};                                     // BlankClip(a, channels=2)
  row("control_without_audio").control = {'a', [](ClipRecipe& c) { c.sample_rate = 0; }};  // a.KillAudio()
  row("channels").clip2 = {'b', [](ClipRecipe& c) { c.channels = 2; }};                    // BlankClip(b, channels=2)
  row("sample_rates").clip2 = {'b', [](ClipRecipe& c) { c.sample_rate = 44100; }};  // BlankClip(b, audio_rate=44100)
  row("sample_formats").clip2 = {'b', [](ClipRecipe& c) { c.sample_type = SAMPLE_INT32; }};  // b.ConvertAudioTo32bit()
  {
    Row& r = row("24_bit");  // a.ConvertAudioTo24bit(), b.ConvertAudioTo24bit(), a
    r.clip1 = {'a', [](ClipRecipe& c) { c.sample_type = SAMPLE_INT24; }};
    r.clip2 = {'b', [](ClipRecipe& c) { c.sample_type = SAMPLE_INT24; }};
  }
  row("psec").named = {{"psec", true, -1}};
  row("plevel").named = {{"plevel", false, 100.5}};
  row("switchat").named = {{"switchat", true, 11}};
  row("psec_too_short").named = {{"psec", true, 0}};
  // Alternation: Varnello(a, b, a) read in several ways, and other controls and cameras
  for (const char* name : {"in_order", "reversed", "shuffled", "no_audio_in_order", "no_audio_shuffled"}) row(name);
  row("control_8_bit").control = {'a', [](ClipRecipe& c) { c.sample_type = SAMPLE_INT8; }};
  row("control_32_bit").control = {'a', [](ClipRecipe& c) { c.sample_type = SAMPLE_INT32; }};
  row("control_float").control = {'a', [](ClipRecipe& c) { c.sample_type = SAMPLE_FLOAT; }};
  {
    Row& r = row("rgb32_cameras");  // a.ConvertToRGB32(), b.ConvertToRGB32(), a
    r.clip1 = {'a', [](ClipRecipe& c) {
                 c.pixel_type = CS_BGR32;
                 c.first_byte = 76;
               }};
    r.clip2 = {'b', [](ClipRecipe& c) {
                 c.pixel_type = CS_BGR32;
                 c.first_byte = 170;
               }};
  }
  // Lifetime
  row("one_call");
  row("chain_of_8").links = 8;
  row("chain_of_100").links = 100;
  row("same_clip_everywhere").clip2 = {'a'};  // Varnello(a, a, a)
  row("prefetch").supported = false;          // the host runs no threads of its own
  row("prefetch_of_a_chain").supported = false;
  // Reloads, with 640x480 cameras
  row("successful_call").large = true;
  {
    Row& r = row("chain_of_3");
    r.links = 3;
    r.large = true;
  }
  {
    Row& r = row("failing_call");  // Varnello(a, b, BlankClip(a, channels=2))
    r.control = {'a', SilentStereo};
    r.large = true;
  }
  return rows;
}

// --- One evaluation -------------------------------------------------------------

// The row's calls, made through the environment's Invoke with the
// script's arguments: three clips, then the row's named numbers.
AVSValue Call(frameserver::ScriptEnvironment& env, const Row& row) {
  const int width = row.large ? 640 : 64, height = row.large ? 480 : 48;
  const ClipRecipe recipe_a = CameraA(width, height), recipe_b = CameraB(width, height);
  const PClip a = Make(recipe_a, 0), b = Make(recipe_b, 1);
  int next_source = 2;
  auto clip = [&](const Argument& argument) {
    if (!argument.change) return argument.base == 'a' ? a : b;
    ClipRecipe recipe = argument.base == 'a' ? recipe_a : recipe_b;
    argument.change(recipe);
    return Make(recipe, next_source++);
  };
  AVSValue result = clip(row.clip1);
  const PClip clip2 = clip(row.clip2), control = clip(row.control);
  for (int link = 0; link < row.links; ++link) {
    std::vector<AVSValue> args = {result, clip2, control};
    std::vector<const char*> names(3, nullptr);
    for (const NamedNumber& number : row.named) {
      args.push_back(number.is_int ? AVSValue(static_cast<int>(number.value)) : AVSValue(number.value));
      names.push_back(number.name);
    }
    result = env.Invoke("Varnello", AVSValue(args.data(), static_cast<int>(args.size())), names.data());
  }
  return result;
}

// Frame numbers in the order asked for, as the table's driver makes them:
// the same generator with the same seed.
std::vector<int> RequestOrder(int frames, Order order) {
  std::vector<int> numbers(static_cast<size_t>(frames > 0 ? frames : 0));
  for (int i = 0; i < frames; ++i) numbers[static_cast<size_t>(i)] = order == Order::kReversed ? frames - 1 - i : i;
  if (order == Order::kShuffled) {
    unsigned state = 12345u;
    for (int i = frames - 1; i > 0; --i) {
      state = state * 1103515245u + 12345u;
      const int j = static_cast<int>((state >> 8) % static_cast<unsigned>(i + 1));
      std::swap(numbers[static_cast<size_t>(i)], numbers[static_cast<size_t>(j)]);
    }
  }
  return numbers;
}

std::string Runs(const std::vector<uint8_t>& first_bytes) {
  const int frames = static_cast<int>(first_bytes.size());
  std::string text = "frames " + std::to_string(frames) + ":";
  for (int start = 0; start < frames;) {
    int end = start;
    while (end + 1 < frames && first_bytes[static_cast<size_t>(end + 1)] == first_bytes[static_cast<size_t>(start)])
      ++end;
    text += " " + std::to_string(start) + "-" + std::to_string(end) + "=" +
            std::to_string(first_bytes[static_cast<size_t>(start)]);
    start = end + 1;
  }
  return text + "\n";
}

// Reads the clip as a player would. Returns 0, or 1 with a message printed.
int ReadClip(frameserver::ScriptEnvironment& env, const PClip& clip, const Options& o) {
  const VideoInfo& vi = clip->GetVideoInfo();
  if (o.audio_first && vi.HasAudio()) {
    static char samples[1 << 16];
    const int64_t count = sizeof samples / (vi.BytesPerChannelSample() * vi.nchannels);
    try {
      clip->GetAudio(samples, 0, count, &env);
    } catch (const std::exception& e) {
      Print(std::string("audio error: ") + e.what() + "\n");
      return 1;
    }
  }
  std::vector<uint8_t> first_bytes(static_cast<size_t>(vi.num_frames > 0 ? vi.num_frames : 0));
  for (int n : RequestOrder(vi.num_frames, o.order)) {
    try {
      const PVideoFrame frame = clip->GetFrame(n, &env);
      if (!frame || frame->plane_count() == 0) {
        Print("frame " + std::to_string(n) + " error: no frame\n");
        return 1;
      }
      first_bytes[static_cast<size_t>(n)] = frame->data(0)[0];
    } catch (const std::exception& e) {
      Print("frame " + std::to_string(n) + " error: " + e.what() + "\n");
      return 1;
    }
  }
  Print(Runs(first_bytes));
  return 0;
}

int Evaluate(const Row& row, const Options& o) {
  frameserver::ScriptEnvironment env;
  AVSValue result;
  try {
    env.LoadPlugin(o.module_path);
    result = Call(env, row);
  } catch (const std::exception& e) {
    Print(std::string("error: ") + e.what() + "\n");
    return 0;
  }
  if (!result.IsClip()) {
    Print("the script did not return a clip\n");
    return 1;
  }
  const PClip clip = result.AsClip();
  result = AVSValue();
  return ReadClip(env, clip, o);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const std::vector<Row> rows = Rows();
  const Row* row = nullptr;
  for (const Row& r : rows)
    if (std::strcmp(r.name, o.row) == 0) row = &r;
  if (!row) {
    PrintError(std::string("own_host_driver: no row named ") + o.row + "\n");
    return 1;
  }
  if (!row->supported) {
    Print(std::string("unsupported ") + row->name + "\n");
    return 0;
  }
  int failed = 0;
  for (int i = 0; i < o.evaluations && !failed; ++i) {
    failed = Evaluate(*row, o);
    if (o.evaluations > 1) Print("resident " + std::to_string(ResidentKib()) + "\n");
  }
  return failed;
}
