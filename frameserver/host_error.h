// The host's error: what ThrowError raises and what every host failure throws.
#pragma once

#include <stdexcept>
#include <string>

namespace frameserver {

class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace frameserver
