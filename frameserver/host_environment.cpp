/*
 * Loads plugin modules, keeps the registered functions and calls them by name. LoadPlugin opens a
 * module and hands this environment to its entry point, which can register functions through
 * AddFunction. Both Invoke forms end in one path: Find looks the name up, MatchArguments orders
 * the arguments into slots, and the function's apply pointer receives them. functions_ stays
 * sorted by lower-case name, so lookups and inserts both go through Lower and Slot. Text handed
 * back by SaveString and the Sprintf calls lives in saved_strings_ until the environment goes.
 */
#include "frameserver/host_environment.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>

#include <filesystem>
#endif

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "frameserver/host_error.h"

namespace frameserver {
namespace {

using PluginInit2 = const char*(INTERFACE_CALL*)(IScriptEnvironment*);

#if defined(_WIN32)

// Wide strings are held in vectors, zero-terminated: the wide string class
// would need the C library's wide memory functions, which msvcrt.dll lacks.
std::vector<wchar_t> Wide(const std::string& s) {
  // The first call only measures. The size is passed without the terminating zero, so the count
  // leaves it out and the extra element below supplies it.
  const int length = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::vector<wchar_t> wide(static_cast<size_t>(length) + 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), wide.data(), length);
  return wide;
}

std::string LastErrorText() {
  // Read first, since later system calls may overwrite it.
  const DWORD code = GetLastError();
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
  return length > 0 ? std::string(text, length) : "error " + std::to_string(code);
}

// An absolute path, so that a bare name is never looked up in the library
// search path; pinned, so that it stays resident as the environment expects.
void* OpenModule(const std::string& path) {
  const std::vector<wchar_t> wide = Wide(path);
  std::vector<wchar_t> full(MAX_PATH);
  DWORD length = GetFullPathNameW(wide.data(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {  // the size it needs, its terminating zero included
    full.resize(length);
    length = GetFullPathNameW(wide.data(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (length == 0 || length >= full.size()) throw HostError("cannot load plugin " + path + ": " + LastErrorText());
  HMODULE module = LoadLibraryW(full.data());
  if (!module) throw HostError("cannot load plugin " + path + ": " + LastErrorText());
  HMODULE pinned = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, full.data(), &pinned);
  return module;
}

PluginInit2 EntryOf(void* module) {
  return reinterpret_cast<PluginInit2>(
      reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), "AvisynthPluginInit2")));
}

void CloseModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

// msvcrt.dll's own formatting: it measures with _vscprintf, and its
// _vsnprintf writes the terminating zero when the buffer has room for it.
int MeasureFormatted(const char* fmt, va_list args) { return _vscprintf(fmt, args); }
void WriteFormatted(char* out, size_t size, const char* fmt, va_list args) { _vsnprintf(out, size, fmt, args); }

#else

// An absolute path, so that a bare name is never looked up in the library
// search path; opened to stay resident.
void* OpenModule(const std::string& path) {
  std::error_code error;
  const std::string full = std::filesystem::absolute(path, error).string();
  // RTLD_NOW resolves functions at load, so a missing symbol fails here and not in the middle of a
  // later call; RTLD_LOCAL keeps one plugin's symbols from resolving another's.
  void* module = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) throw HostError("cannot load plugin " + path + ": " + dlerror());
  return module;
}

PluginInit2 EntryOf(void* module) { return reinterpret_cast<PluginInit2>(dlsym(module, "AvisynthPluginInit2")); }

void CloseModule(void* module) { dlclose(module); }

int MeasureFormatted(const char* fmt, va_list args) { return std::vsnprintf(nullptr, 0, fmt, args); }
void WriteFormatted(char* out, size_t size, const char* fmt, va_list args) { std::vsnprintf(out, size, fmt, args); }

#endif

// Taking unsigned char keeps bytes above 127 from reaching tolower as negative values, which it
// does not accept.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Runs the format twice, to measure and then to write; the first run uses a copy because it leaves
// its va_list unusable for the second.
std::string Format(const char* fmt, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = MeasureFormatted(fmt, measure);
  va_end(measure);
  // When the text cannot be measured, the caller gets the bare format string.
  if (length < 0) return fmt;
  std::string text(static_cast<size_t>(length), '\0');
  // The extra byte is the string's own terminating zero: for 42 under %d the length is 2 and the
  // size passed 3. Without it vsnprintf would drop the last character.
  WriteFormatted(text.data(), text.size() + 1, fmt, args);
  return text;
}

}  // namespace

// The result may be the end or the next greater name, so callers compare the key before using the
// entry: among crop and varnello, trim lands on varnello.
auto ScriptEnvironment::Slot(const std::string& lower_name) const -> std::vector<NamedFunction>::const_iterator {
  return std::lower_bound(functions_.begin(), functions_.end(), lower_name,
                          [](const NamedFunction& entry, const std::string& key) { return entry.first < key; });
}

ScriptEnvironment::~ScriptEnvironment() {
  functions_.clear();
  // Modules are opened to stay resident, so a clip that outlives the
  // environment still finds its code.
  for (void* module : modules_) CloseModule(module);
}

std::string ScriptEnvironment::LoadPlugin(const std::string& path) {
  void* module = OpenModule(path);
  const PluginInit2 init = EntryOf(module);
  if (!init) {
    CloseModule(module);
    throw HostError("cannot load plugin " + path + ": it has no AvisynthPluginInit2");
  }
  // Recorded before init runs, so the destructor closes the module even when init throws.
  modules_.push_back(module);
  const char* description = init(this);
  return description ? description : "";
}

// The pointer leads into functions_ and holds only until the next AddFunction, which may move the
// entries.
const ScriptEnvironment::Function* ScriptEnvironment::Find(const std::string& name) const {
  const std::string key = Lower(name);
  const auto it = Slot(key);
  return it != functions_.end() && it->first == key ? &it->second : nullptr;
}

AVSValue ScriptEnvironment::Invoke(const std::string& name, const std::vector<AVSValue>& positional,
                                   const std::vector<NamedArgument>& named) {
  const Function* function = Find(name);
  if (!function) throw HostError("there is no function named \"" + name + "\"");
  // A named local, so that the elements behind the array value last through the call.
  const std::vector<AVSValue> slots =
      MatchArguments(function->name, ParseSignature(function->name, function->signature), positional, named);
  return function->apply(AVSValue(slots.data(), static_cast<int>(slots.size())), function->user_data, this);
}

AVSValue INTERFACE_CALL ScriptEnvironment::Invoke(const char* name, const AVSValue args, const char* const* arg_names) {
  std::vector<AVSValue> positional;
  std::vector<NamedArgument> named;
  for (int i = 0; i < args.ArraySize(); ++i) {
    // Values clip, 3, clip with names null, switchat, null give two positional clips and one named
    // 3. Without arg_names all are positional.
    if (arg_names && arg_names[i])
      named.push_back(NamedArgument{arg_names[i], args[i]});
    else
      positional.push_back(args[i]);
  }
  return Invoke(std::string(name), positional, named);
}

char* INTERFACE_CALL ScriptEnvironment::SaveString(const char* s, int length) {
  // A deque does not move its elements when it grows at the end, so pointers handed out earlier
  // stay valid; a growing vector could move short strings, whose characters may lie inside the
  // string object.
  saved_strings_.emplace_back(s, length < 0 ? std::char_traits<char>::length(s) : static_cast<size_t>(length));
  return saved_strings_.back().data();
}

char* ScriptEnvironment::Sprintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char* saved = VSprintf(fmt, args);
  va_end(args);
  return saved;
}

char* INTERFACE_CALL ScriptEnvironment::VSprintf(const char* fmt, va_list args) {
  saved_strings_.push_back(Format(fmt, args));
  return saved_strings_.back().data();
}

void ScriptEnvironment::ThrowError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string message = Format(fmt, args);
  va_end(args);
  throw HostError(message);
}

void INTERFACE_CALL ScriptEnvironment::AddFunction(const char* name, const char* params, ApplyFunc apply,
                                                   void* user_data) {
  std::string key = Lower(name);
  // Slot gives a const iterator; its distance from the start yields the mutable one needed to
  // replace or insert.
  const auto at = functions_.begin() + (Slot(key) - functions_.cbegin());
  Function function{name, params, apply, user_data};
  // A second registration under the same name, whatever its case, replaces the first.
  if (at != functions_.end() && at->first == key)
    at->second = std::move(function);
  else
    functions_.emplace(at, std::move(key), std::move(function));
}

}  // namespace frameserver
