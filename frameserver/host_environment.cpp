#include "frameserver/host_environment.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "frameserver/host_error.h"

namespace frameserver {
namespace {

using PluginInit2 = const char* (*)(IScriptEnvironment*);

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Format(const char* fmt, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, measure);
  va_end(measure);
  if (length < 0) return fmt;
  std::string text(static_cast<size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, fmt, args);
  return text;
}

}  // namespace

ScriptEnvironment::~ScriptEnvironment() {
  functions_.clear();
  // Modules are opened to stay resident, so a clip that outlives the
  // environment still finds its code.
  for (void* module : modules_) dlclose(module);
}

std::string ScriptEnvironment::LoadPlugin(const std::string& path) {
  // An absolute path, so that a bare name is never looked up in the
  // library search path.
  std::error_code error;
  const std::string full = std::filesystem::absolute(path, error).string();
  void* module = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) throw HostError("cannot load plugin " + path + ": " + dlerror());
  auto init = reinterpret_cast<PluginInit2>(dlsym(module, "AvisynthPluginInit2"));
  if (!init) {
    dlclose(module);
    throw HostError("cannot load plugin " + path + ": it has no AvisynthPluginInit2");
  }
  modules_.push_back(module);
  const char* description = init(this);
  return description ? description : "";
}

const ScriptEnvironment::Function* ScriptEnvironment::Find(const std::string& name) const {
  const auto it = functions_.find(Lower(name));
  return it == functions_.end() ? nullptr : &it->second;
}

AVSValue ScriptEnvironment::Invoke(const std::string& name, const std::vector<AVSValue>& positional,
                                   const std::vector<NamedArgument>& named) {
  const Function* function = Find(name);
  if (!function) throw HostError("there is no function named \"" + name + "\"");
  const std::vector<AVSValue> slots =
      MatchArguments(function->name, ParseSignature(function->name, function->signature), positional, named);
  return function->apply(AVSValue(slots.data(), static_cast<int>(slots.size())), function->user_data, this);
}

AVSValue ScriptEnvironment::Invoke(const char* name, const AVSValue args, const char* const* arg_names) {
  std::vector<AVSValue> positional;
  std::vector<NamedArgument> named;
  for (int i = 0; i < args.ArraySize(); ++i) {
    if (arg_names && arg_names[i])
      named.push_back(NamedArgument{arg_names[i], args[i]});
    else
      positional.push_back(args[i]);
  }
  return Invoke(std::string(name), positional, named);
}

char* ScriptEnvironment::SaveString(const char* s, int length) {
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

char* ScriptEnvironment::VSprintf(const char* fmt, va_list args) {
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

void ScriptEnvironment::AddFunction(const char* name, const char* params, ApplyFunc apply, void* user_data) {
  functions_[Lower(name)] = Function{name, params, apply, user_data};
}

}  // namespace frameserver
