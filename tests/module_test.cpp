// The module as hosts see it: its one export, its registration, and the
// binary layout of the interface it was built against.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "tests/support/test_clips.h"

namespace {

using testing_support::ErrorOf;
using testing_support::Host;

std::string Output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  return output;
}

TEST(Module, ExportsOnlyItsEntry) {
  const std::string symbols = Output(std::string("nm -D --defined-only ") + VARNELLO_MODULE_PATH);
  std::istringstream lines(symbols);
  std::string line;
  std::vector<std::string> names;
  while (std::getline(lines, line)) names.push_back(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(names, std::vector<std::string>{"AvisynthPluginInit2"}) << symbols;
}

TEST(Module, RegistersTheFunctionAndDescribesItself) {
  Host host;
  EXPECT_EQ(host.description, "Varnello Transition Mask Plugin");
  const auto* function = host.env.Find("VARNELLO");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->name, "Varnello");
  EXPECT_EQ(function->signature, "ccc[psec]f[plevel]f[switchat]i");
  EXPECT_EQ(function->user_data, nullptr);
  // Beside it, under a name no script can write, the probe of how the host
  // treats clip arguments.
  const auto* probe = host.env.Find("Varnello@ReleaseProbe");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->signature, "c");
}

// A host with threads of its own is asked, through its own script function,
// to make one call at a time on the filter; the module loads either way.
TEST(Module, AsksAThreadedHostForOneCallAtATime) {
  struct Call {
    std::string filter;
    int mode;
  };
  std::vector<Call> calls;
  frameserver::ScriptEnvironment env;
  env.AddFunction(
      "SetFilterMTMode", "si[force]b",
      [](AVSValue args, void* record, IScriptEnvironment*) {
        static_cast<std::vector<Call>*>(record)->push_back(Call{args[0].AsString(""), args[1].AsInt(0)});
        return AVSValue();
      },
      &calls);
  env.LoadPlugin(VARNELLO_MODULE_PATH);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].filter, "Varnello");
  EXPECT_EQ(calls[0].mode, 3);  // serialized
}

TEST(Module, LoadFailuresNameThePathAndTheReason) {
  frameserver::ScriptEnvironment env;
  const std::string missing = ErrorOf([&] { env.LoadPlugin("/nonexistent/varnello.so"); });
  EXPECT_NE(missing.find("/nonexistent/varnello.so"), std::string::npos) << missing;
  const std::string no_entry = ErrorOf([&] { env.LoadPlugin(NO_ENTRY_MODULE_PATH); });
  EXPECT_NE(no_entry.find("AvisynthPluginInit2"), std::string::npos) << no_entry;
}

// Hosts on this platform find the count right after the virtual table
// pointer, and the operations in fixed slots.
struct CountedClip : testing_support::ObservedClip {
  using ObservedClip::ObservedClip;
  const void* count_address() const { return &refcnt; }
};

template <typename Method>
ptrdiff_t SlotOffset(Method method) {
  // A pointer to a virtual member holds 1 + its offset in the virtual table.
  ptrdiff_t bits;
  static_assert(sizeof(Method) >= sizeof bits);
  std::memcpy(&bits, &method, sizeof bits);
  return bits - 1;
}

TEST(Module, InterfaceLayoutMatchesHosts) {
  static_assert(sizeof(PClip) == sizeof(void*));
  static_assert(sizeof(PVideoFrame) == sizeof(void*));
  static_assert(sizeof(AVSValue) == 2 * sizeof(void*));
  static_assert(sizeof(VideoInfo) == 48 && offsetof(VideoInfo, num_audio_samples) == 32);
  CountedClip clip(testing_support::Description(1), 1);
  EXPECT_EQ(static_cast<const char*>(clip.count_address()) - reinterpret_cast<const char*>(&clip),
            static_cast<ptrdiff_t>(sizeof(void*)));
  EXPECT_EQ(sizeof(IClip), sizeof(void*) + sizeof(long));

  const ptrdiff_t slot = sizeof(void*);
  EXPECT_EQ(SlotOffset(&IClip::GetVersion), 0 * slot);
  EXPECT_EQ(SlotOffset(&IClip::GetFrame), 1 * slot);
  EXPECT_EQ(SlotOffset(&IClip::GetParity), 2 * slot);
  EXPECT_EQ(SlotOffset(&IClip::GetAudio), 3 * slot);
  EXPECT_EQ(SlotOffset(&IClip::SetCacheHints), 4 * slot);
  EXPECT_EQ(SlotOffset(&IClip::GetVideoInfo), 5 * slot);
  // The environment's destructor takes the first two slots.
  EXPECT_EQ(SlotOffset(&IScriptEnvironment::GetCPUFlags), 2 * slot);
  EXPECT_EQ(SlotOffset(&IScriptEnvironment::SaveString), 3 * slot);
  EXPECT_EQ(SlotOffset(&IScriptEnvironment::Sprintf), 4 * slot);
  EXPECT_EQ(SlotOffset(&IScriptEnvironment::VSprintf), 5 * slot);
  EXPECT_EQ(SlotOffset(&IScriptEnvironment::ThrowError), 6 * slot);
  EXPECT_EQ(SlotOffset(&IScriptEnvironment::AddFunction), 7 * slot);
  EXPECT_EQ(SlotOffset(&IScriptEnvironment::FunctionExists), 8 * slot);
  EXPECT_EQ(SlotOffset(&IScriptEnvironment::Invoke), 9 * slot);
}

TEST(Module, ValuesHoldCountedClips) {
  auto* clip = new testing_support::ObservedClip(testing_support::Description(1), 1);
  PClip held(clip);
  {
    AVSValue value(held);
    AVSValue copy = value;
    EXPECT_EQ(clip->references(), 3);
    const AVSValue elements[] = {copy, 1, 2.5f};
    const AVSValue array(elements, 3);
    EXPECT_EQ(array[0].AsClip().get(), clip);
    EXPECT_EQ(array[1].AsInt(0), 1);
    EXPECT_DOUBLE_EQ(array[2].AsFloat(0), 2.5);
    EXPECT_DOUBLE_EQ(array[1].AsFloat(0), 1.0);
    EXPECT_EQ(&array[3], &array);  // out of range: the value itself
    EXPECT_FALSE(array[3].IsInt());
  }
  EXPECT_EQ(clip->references(), 1);
}

}  // namespace
