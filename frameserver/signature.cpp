/*
 * Turns a signature string into parameters and a call's arguments into one slot per parameter.
 * ParseSignature's result feeds MatchArguments, which places positional values, then named ones,
 * and checks presence and type once all are placed. The given flags, not the slots' values, record
 * what was supplied.
 */
#include "frameserver/signature.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "frameserver/host_error.h"

namespace frameserver {
namespace {

// Parameter names match whatever their letters' case.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// strchr also finds the string's terminating zero, so a zero character is ruled out separately.
bool IsTypeLetter(char c) { return std::strchr("cifbs.", c) != nullptr && c != '\0'; }

bool Accepts(char type, const AVSValue& value) {
  switch (type) {
    case 'c': return value.IsClip();
    case 'i': return value.IsInt();
    case 'f': return value.IsFloat();
    case 'b': return value.IsBool();
    case 's': return value.IsString();
    default: return true;
  }
}

const char* TypeName(char type) {
  switch (type) {
    case 'c': return "a clip";
    case 'i': return "an int";
    case 'f': return "a float";
    case 'b': return "a bool";
    case 's': return "a string";
    default: return "a value";
  }
}

std::string Describe(const Parameter& p, size_t index) {
  return p.name.empty() ? "argument " + std::to_string(index + 1) : "argument '" + p.name + "'";
}

}  // namespace

std::vector<Parameter> ParseSignature(const std::string& function, const std::string& signature) {
  std::vector<Parameter> parameters;
  // The loop header has no step: the brackets and the type letter each move i. The signature
  // ccc[psec]f gives three nameless clips and psec of type f.
  for (size_t i = 0; i < signature.size();) {
    Parameter p;
    if (signature[i] == '[') {
      const size_t close = signature.find(']', i);
      // Empty brackets are refused: an empty name would mark the parameter as a required
      // positional one.
      if (close == std::string::npos || close == i + 1)
        throw HostError(function + ": malformed signature \"" + signature + "\"");
      p.name = signature.substr(i + 1, close - i - 1);
      i = close + 1;
    }
    // Also catches a signature that ends right after a name, such as [psec].
    if (i >= signature.size() || !IsTypeLetter(signature[i]))
      throw HostError(function + ": malformed signature \"" + signature + "\"");
    p.type = signature[i++];
    parameters.push_back(p);
  }
  return parameters;
}

std::vector<AVSValue> MatchArguments(const std::string& function, const std::vector<Parameter>& parameters,
                                     const std::vector<AVSValue>& positional,
                                     const std::vector<NamedArgument>& named) {
  if (positional.size() > parameters.size())
    throw HostError(function + ": too many arguments (" + std::to_string(positional.size()) + " given, " +
                    std::to_string(parameters.size()) + " at most)");
  std::vector<AVSValue> slots(parameters.size());
  std::vector<bool> given(parameters.size(), false);
  for (size_t i = 0; i < positional.size(); ++i) {
    slots[i] = positional[i];
    given[i] = true;
  }
  for (const NamedArgument& arg : named) {
    size_t slot = 0;
    while (slot < parameters.size() && !SameNameIgnoringCase(parameters[slot].name, arg.name)) ++slot;
    // An empty name would match the first nameless parameter, so it is refused here.
    if (arg.name.empty() || slot == parameters.size())
      throw HostError(function + " does not have a named argument \"" + arg.name + "\"");
    // With ccc[psec]f, four positional values already fill psec, so naming it as well is an error.
    if (given[slot]) throw HostError(function + ": argument '" + arg.name + "' is given twice");
    slots[slot] = arg.value;
    given[slot] = true;
  }
  for (size_t i = 0; i < parameters.size(); ++i) {
    const Parameter& p = parameters[i];
    if (!given[i]) {
      if (p.name.empty()) throw HostError(function + ": " + Describe(p, i) + " is missing");
      // An omitted optional parameter keeps its default AVSValue and skips the type check.
      continue;
    }
    if (!Accepts(p.type, slots[i]))
      throw HostError(function + ": " + Describe(p, i) + " must be " + TypeName(p.type));
  }
  return slots;
}

}  // namespace frameserver
