/*
 * Works out which module to load, by default varnello.so in the running executable's folder, and
 * loads it into the host, refusing one that does not register the expected function.
 */
#include "analysis/module_loading.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <stdexcept>

#include "filter/script_function.h"

namespace cli::analysis {
namespace {

std::string ExecutableFolder() {
  char path[PATH_MAX];
  // readlink writes no terminator, so one byte is kept back for it.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  path[length] = '\0';
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

std::string PluginPath(const std::string& given) { return given.empty() ? ExecutableFolder() + "/varnello.so" : given; }

void LoadPlugin(frameserver::ScriptEnvironment& env, const std::string& path) {
  env.LoadPlugin(path);
  if (!env.Find(varnello::kFunctionName)) throw std::runtime_error(path + ": registers no function named Varnello");
}

}  // namespace cli::analysis
