// Parameter signatures of script functions, and matching a call against one.
//
// A signature is a sequence of type letters: c clip, i int, f float, b bool,
// s string, '.' anything. "[name]t" is a named optional parameter of type t.
#pragma once

#include <string>
#include <vector>

#include "value.h"

namespace frameserver {

struct Parameter {
  std::string name;  // empty for a positional parameter, which must be given
  char type = '.';
};

// Throws HostError when the signature cannot be read.
std::vector<Parameter> ParseSignature(const std::string& function, const std::string& signature);

struct NamedArgument {
  std::string name;
  AVSValue value;
};

// The argument array of a call: one slot per parameter in signature order,
// positional values first, then the named ones; an omitted optional slot is
// a void value, and an int stays an int where a float is declared. Throws
// HostError naming the function for too many arguments, an unknown name,
// a value given twice, a missing positional argument or a wrong type.
std::vector<AVSValue> MatchArguments(const std::string& function, const std::vector<Parameter>& parameters,
                                     const std::vector<AVSValue>& positional,
                                     const std::vector<NamedArgument>& named);

}  // namespace frameserver
