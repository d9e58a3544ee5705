// The module's script table, run in every host that loads one of its
// builds: AviSynth+ on Linux through the 2.5 entry and through the C entry,
// the Windows builds of AviSynth+ under wine with the C-entry DLLs, and the
// project's own host built with the Microsoft ABI under wine with the 2.5
// DLLs. AviSynth+ evaluates each row's script (script_driver reads and tears
// it down through the host's C API); the own host builds the row's clips by
// the row's name. Each run is a process of its own. With VARNELLO_MEMCHECK
// set, the Linux hosts' driver runs under valgrind's memcheck and any
// invalid access or definite leak fails the row.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool UnderMemcheck() { return std::getenv("VARNELLO_MEMCHECK") != nullptr; }

// How one host is driven.
struct Host {
  const char* name;
  std::string driver;  // the driver program
  std::string module;  // the module's path as the host's LoadPlugin takes it
  bool under_wine;
  bool evaluates_scripts;  // AviSynth+; the own host takes the row's name instead
};

void PrintTo(const Host& h, std::ostream* os) { *os << h.name; }

// Windows programs see the Linux root as drive Z:.
std::string WindowsPath(const std::string& path) { return "Z:" + path; }

std::vector<Host> Hosts() {
  std::vector<Host> hosts;
  hosts.push_back({"linux_2_5_entry", SCRIPT_DRIVER_PATH, VARNELLO_MODULE_PATH, false, true});
  hosts.push_back({"linux_c_entry", SCRIPT_DRIVER_PATH, VARNELLO_C_MODULE_PATH, false, true});
#ifdef WINDOWS_BUILDS
  hosts.push_back({"windows_x64_c_entry", WINDOWS_X64_SCRIPT_DRIVER, WindowsPath(WINDOWS_X64_C_MODULE), true, true});
  hosts.push_back({"windows_x86_c_entry", WINDOWS_X86_SCRIPT_DRIVER, WindowsPath(WINDOWS_X86_C_MODULE), true, true});
  hosts.push_back({"windows_x64_own_host", WINDOWS_X64_OWN_HOST, WindowsPath(WINDOWS_X64_2_5_MODULE), true, false});
  hosts.push_back({"windows_x86_own_host", WINDOWS_X86_OWN_HOST, WindowsPath(WINDOWS_X86_2_5_MODULE), true, false});
#endif
  return hosts;
}

// A sanitizer holds freed memory back for a while, and valgrind adds its
// own: only a plain build's resident size says what the host keeps.
bool ResidentSizeIsMeaningful() { return !UnderMemcheck() && !VARNELLO_SANITIZED; }

// Two 400-frame cameras (first bytes 81 and 162) and a's sound, loud for
// frames 0-99 and 200-299 and silent between: with the defaults the
// switches fall at 124 and 324.
std::string Prelude(const std::string& module, int width, int height) {
  std::ostringstream s;
  s << "LoadPlugin(\"" << module << "\")\n"
    << "v = BlankClip(length=400, width=" << width << ", height=" << height
    << ", pixel_type=\"YV12\", fps=25, color_yuv=$518080, audio_rate=48000, channels=1, sample_type=\"16bit\")\n"
    << "loud = AudioDub(BlankClip(v, length=100), Tone(4.0, 440, 48000, 1, \"Sine\", 0.5).ConvertAudioTo16bit())\n"
    << "quiet = BlankClip(v, length=100)\n"
    << "a = AudioDub(v, loud ++ quiet ++ loud ++ quiet)\n"
    << "b = BlankClip(v, color_yuv=$A28080)\n";
  return s.str();
}

const char* const kAlternation = "frames 400: 0-123=81 124-323=162 324-399=81\n";

struct DriverRun {
  int status;
  std::string output;
};

DriverRun RunOnce(const std::string& command) {
  DriverRun run{-1, ""};
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    // Windows programs end their lines with CR LF.
    run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return run;
}

// wine itself now and then fails to start a program while many start at
// once, before any of the program runs: "Application could not be started
// ... ShellExecuteEx failed", or "wine client error:0: recvmsg: Connection
// reset by peer" where its server was shutting down as the program came.
// Such a run is made again, a few times.
bool WineDidNotStart(const std::string& output) {
  return output.rfind("Application could not be started", 0) == 0 || output.rfind("wine client error:", 0) == 0;
}

DriverRun RunCommand(const std::string& command) {
  DriverRun run = RunOnce(command);
  for (int retry = 0; retry < 3 && WineDidNotStart(run.output); ++retry) run = RunOnce(command);
  return run;
}

std::string Launcher(const Host& host) {
#ifdef WINDOWS_BUILDS
  if (host.under_wine) return "WINEPREFIX=" WINE_PREFIX " WINEDEBUG=-all wine ";
#else
  (void)host;  // no Windows host without the Windows builds
#endif
  if (UnderMemcheck())
    return std::string(VALGRIND_COMMAND) +
           " --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite"
           " --suppressions=" HOST_SUPPRESSIONS " ";
  return "";
}

// Runs one row in the host: AviSynth+ gets the prelude and the body as a
// script file; the own host gets the row's name.
DriverRun RunRow(const Host& host, const std::string& row, const std::string& body, int width, int height,
                 const std::string& options) {
  const std::string command = Launcher(host) + host.driver + " " + options + " ";
  if (!host.evaluates_scripts) return RunCommand(command + host.module + " " + row + " 2>&1");
  char path[] = "/tmp/varnello-script-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {-1, "cannot make a script file"};
  close(fd);
  std::ofstream(path) << Prelude(host.module, width, height) << body << "\n";
  const DriverRun run = RunCommand(command + (host.under_wine ? WindowsPath(path) : std::string(path)));
  std::remove(path);
  return run;
}

bool Unsupported(const DriverRun& run) { return run.output.rfind("unsupported ", 0) == 0; }

// valgrind runs Linux programs only (the memcheck rows are the Linux hosts').
#define SKIP_UNDER_MEMCHECK_IF_WINE(host) \
  if (UnderMemcheck() && (host).under_wine) GTEST_SKIP() << "memcheck runs the Linux hosts only"

struct ScriptCase {
  const char* name;
  std::string body;  // after the prelude; its last line is the result
  std::string options;
  std::string expected;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class HostScriptTest : public ::testing::TestWithParam<std::tuple<Host, ScriptCase>> {};

// A row's test name: the host's, then the row's.
const auto RowName = [](const auto& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
};

TEST_P(HostScriptTest, EvaluatesReadsAndTearsDown) {
  const Host& host = std::get<0>(GetParam());
  const ScriptCase& c = std::get<1>(GetParam());
  SKIP_UNDER_MEMCHECK_IF_WINE(host);
  const DriverRun run = RunRow(host, c.name, c.body, 64, 48, c.options);
  if (Unsupported(run)) GTEST_SKIP() << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, c.expected);
}

std::string Error(const std::string& message) { return "error: " + message + "\n"; }

std::string Chain(int links) {
  std::string body = "x = a\n";
  for (int i = 0; i < links; ++i) body += "x = Varnello(x, b, a)\n";
  return body + "x";
}

// The checks' messages as the script sees them, with their blanks. (The
// check for a clip without video cannot be reached from a script here: the
// host's KillVideo also clears the length and the pixel type, which earlier
// checks catch.)
INSTANTIATE_TEST_SUITE_P(
    Messages, HostScriptTest,
    ::testing::Combine(::testing::ValuesIn(Hosts()), ::testing::Values(
        ScriptCase{"different_length", "Varnello(a, b.Trim(0, 198), a)", "",
                   Error("Varnello:Clips are of different length")},
        ScriptCase{"pixel_types", "Varnello(a, b.ConvertToYUY2(), a)", "",
                   Error("Varnello:Clips have differing pixel_types")},
        ScriptCase{"color_format", "Varnello(a.ConvertToY8(), b.ConvertToY8(), a)", "",
                   Error("Varnello: This color format is not supported here")},
        ScriptCase{"sizes", "Varnello(a, BlankClip(b, width=32), a)", "",
                   Error("Varnello: The heights/widths of clips are unequal")},
        ScriptCase{"control_stereo", "Varnello(a, b, BlankClip(a, channels=2))", "",
                   Error("Varnello: The control clip either does not have audio or not mono")},
        ScriptCase{"control_without_audio", "Varnello(a, b, a.KillAudio())", "",
                   Error("Varnello: The control clip either does not have audio or not mono")},
        ScriptCase{"channels", "Varnello(a, BlankClip(b, channels=2), a)", "",
                   Error("Varnello: The number of audio channels in clips are not same")},
        ScriptCase{"sample_rates", "Varnello(a, BlankClip(b, audio_rate=44100), a)", "",
                   Error("Varnello: The audio of the two clips have different samplerates! Use "
                         "SSRC()/ResampleAudio()")},
        ScriptCase{"sample_formats", "Varnello(a, b.ConvertAudioTo32bit(), a)", "",
                   Error("Varnello: The audio samples of clips are in different formats.")},
        ScriptCase{"24_bit", "Varnello(a.ConvertAudioTo24bit(), b.ConvertAudioTo24bit(), a)", "",
                   Error("Varnello: 24 bit audio format is not acceptable")},
        ScriptCase{"psec", "Varnello(a, b, a, psec=-1)", "", Error("Varnello: psec must be positive ")},
        ScriptCase{"plevel", "Varnello(a, b, a, plevel=100.5)", "",
                   Error("Varnello: plevel must not be between 0 and 100 ")},
        ScriptCase{"switchat", "Varnello(a, b, a, switchat=11)", "",
                   Error("Varnello: switchat can be 0 to 10 only ")},
        ScriptCase{"psec_too_short", "Varnello(a, b, a, psec=0)", "", Error("Varnello:psec is too short")})),
    RowName);

// The same alternation whatever order the frames are asked for in, whether
// audio is asked for first or never, and in every control sample type.
INSTANTIATE_TEST_SUITE_P(
    Alternation, HostScriptTest,
    ::testing::Combine(::testing::ValuesIn(Hosts()), ::testing::Values(
        ScriptCase{"in_order", "Varnello(a, b, a)", "--order in", kAlternation},
        ScriptCase{"reversed", "Varnello(a, b, a)", "--order reverse", kAlternation},
        ScriptCase{"shuffled", "Varnello(a, b, a)", "--order shuffle", kAlternation},
        ScriptCase{"no_audio_in_order", "Varnello(a, b, a)", "--audio never --order in", kAlternation},
        ScriptCase{"no_audio_shuffled", "Varnello(a, b, a)", "--audio never --order shuffle", kAlternation},
        ScriptCase{"control_8_bit", "Varnello(a, b, a.ConvertAudioTo8bit())", "--order shuffle", kAlternation},
        ScriptCase{"control_32_bit", "Varnello(a, b, a.ConvertAudioTo32bit())", "--order reverse", kAlternation},
        ScriptCase{"control_float", "Varnello(a, b, a.ConvertAudioToFloat())", "--audio never", kAlternation},
        ScriptCase{"rgb32_cameras", "Varnello(a.ConvertToRGB32(), b.ConvertToRGB32(), a)", "",
                   "frames 400: 0-123=76 124-323=170 324-399=76\n"})),
    RowName);

// Results that outlive their script: chains, a prefetcher's threads and its
// extra filter instances, each torn down with the environment.
INSTANTIATE_TEST_SUITE_P(
    Lifetime, HostScriptTest,
    ::testing::Combine(::testing::ValuesIn(Hosts()), ::testing::Values(ScriptCase{"one_call", Chain(1), "", kAlternation},
                      ScriptCase{"chain_of_8", Chain(8), "--order shuffle", kAlternation},
                      ScriptCase{"chain_of_100", Chain(100), "", kAlternation},
                      ScriptCase{"same_clip_everywhere", "Varnello(a, a, a)", "", "frames 400: 0-399=81\n"},
                      ScriptCase{"prefetch", "Varnello(a, b, a).Prefetch(4)", "--order shuffle", kAlternation},
                      ScriptCase{"prefetch_of_a_chain", Chain(8) + ".Prefetch(4)", "--audio never --order shuffle",
                                 kAlternation})),
    RowName);

// A player's reloads: the same script evaluated again and again in one
// process, each time in a new environment. Large frames, so that a clip
// kept alive by one reference too many shows in the resident size.
struct ReloadCase {
  const char* name;
  const char* body;
  std::string each;  // what every evaluation prints
};

void PrintTo(const ReloadCase& c, std::ostream* os) { *os << c.name; }

class HostReloadTest : public ::testing::TestWithParam<std::tuple<Host, ReloadCase>> {};

TEST_P(HostReloadTest, MemoryStaysFlat) {
  const Host& host = std::get<0>(GetParam());
  const ReloadCase& c = std::get<1>(GetParam());
  SKIP_UNDER_MEMCHECK_IF_WINE(host);
  const int evaluations = UnderMemcheck() ? 4 : 50;
  const DriverRun run = RunRow(host, c.name, c.body, 640, 480, "--evaluations " + std::to_string(evaluations));
  if (Unsupported(run)) GTEST_SKIP() << run.output;
  ASSERT_EQ(run.status, 0) << run.output;
  std::istringstream lines(run.output);
  std::string line;
  std::vector<long> resident;
  while (std::getline(lines, line)) {
    if (line.rfind("resident ", 0) == 0) {
      resident.push_back(std::stol(line.substr(9)));
    } else {
      EXPECT_EQ(line + "\n", c.each);
    }
  }
  ASSERT_EQ(resident.size(), static_cast<size_t>(evaluations));
  if (!ResidentSizeIsMeaningful()) return;
  // After the first few evaluations have warmed the host's caches, the
  // rest add nothing beyond noise. What is kept per evaluation raises even
  // the lowest of the last ten: one 640x480 frame by over 18 MiB, a filter
  // chain with its audio buffers by over 4 MiB. The highest is no measure:
  // the allocator may take a step of a few MiB once and keep it.
  const long settled = resident[4];
  const long lowest_late = *std::min_element(resident.end() - 10, resident.end());
  EXPECT_LT(lowest_late - settled, 2 * 1024) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Reloads, HostReloadTest,
    ::testing::Combine(::testing::ValuesIn(Hosts()), ::testing::Values(ReloadCase{"successful_call", "Varnello(a, b, a)",
                                 "frames 400: 0-123=81 124-323=162 324-399=81\n"},
                      ReloadCase{"chain_of_3", "x = Varnello(Varnello(a, b, a), b, a)\nVarnello(x, b, a)",
                                 "frames 400: 0-123=81 124-323=162 324-399=81\n"},
                      ReloadCase{"failing_call", "Varnello(a, b, BlankClip(a, channels=2))",
                                 Error("Varnello: The control clip either does not have audio or not mono")})),
    RowName);

}  // namespace
