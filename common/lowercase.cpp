/*
 * Lowers text byte by byte; the cast to unsigned char is needed because tolower is undefined for
 * negative values other than EOF.
 */
#include "common/lowercase.h"

#include <cctype>
#include <filesystem>

namespace cli::common {

std::string Lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string LowercaseExtension(const std::string& path) {
  return Lowercase(std::filesystem::path(path).extension().string());
}

}  // namespace cli::common
