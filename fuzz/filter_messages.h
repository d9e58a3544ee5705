// Whether a host error is one that a call of Varnello may give: one of the
// filter's own messages, or the host's refusal of an argument of the wrong type.
#pragma once

#include <string>

namespace fuzzing {

bool IsExpectedError(const std::string& message);

}  // namespace fuzzing
