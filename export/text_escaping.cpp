/*
 * Turns strings of arbitrary bytes into text for URLs, XML, JSON and terminals. XmlEscaped and
 * JsonQuoted take their pieces from ForEachCharacter, which puts "?" for a stray byte.
 * XmlCarriesExactly and VisiblyEscaped step with Utf8Length themselves, since they must see the
 * stray byte itself. FileUrl and HoldsControlCharacter look at single bytes and need no decoding.
 */
#include "export/text_escaping.h"

#include <cctype>
#include <cstdio>

namespace cli::exports {
namespace {

// The length of the well-formed UTF-8 sequence at text[at], 0 if there is none.
size_t Utf8Length(const std::string& text, size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so 2; 0xE2 >> 4 is 14, so 3. A lone
  // continuation byte such as 0x80 matches none and gives 0.
  const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // Checked before the loop, so that a sequence cut off by the end of the text is not read past
  // it.
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) >> 6) != 2) return 0;
  if (length == 2 && c < 0xc2) return 0;  // overlong
  return length;
}

// Calls put(piece) for each UTF-8 character, and with "?" for each stray byte.
template <typename Put>
void ForEachCharacter(const std::string& text, Put put) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8Length(text, at);
    if (length == 0) {
      put(std::string("?"));
      // One byte only, so that a whole character after a broken lead byte survives: 0xC3 'A' gives
      // "?" and then "A".
      ++at;
    } else {
      put(text.substr(at, length));
      at += length;
    }
  }
}

}  // namespace

std::string FileUrl(const std::string& absolute_path, const std::string& host) {
  std::string url = "file://" + host;
  // Unsigned, since a negative char would be invalid for isalnum and would print as more than two
  // hex digits.
  for (unsigned char c : absolute_path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  ForEachCharacter(text, [&](const std::string& piece) {
    // The first byte is enough: those of longer pieces are 0x80 or above and match no case below.
    const char c = piece[0];
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if (c == '\'') out += "&apos;";
    else if (c == '\t') out += "&#9;";
    else if (c == '\n') out += "&#10;";
    else if (c == '\r') out += "&#13;";
    else if (piece.size() == 1 && static_cast<unsigned char>(c) < 0x20) out += '?';
    else out += piece;
  });
  return out;
}

bool XmlCarriesExactly(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8Length(text, at);
    if (length == 0) return false;
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    at += length;
  }
  return true;
}

bool HoldsControlCharacter(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::string VisiblyEscaped(const std::string& text) {
  std::string out;
  char escaped[8];
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8Length(text, at);
    const auto c = static_cast<unsigned char>(text[at]);
    if (length == 0) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
      ++at;
      continue;
    }
    const bool c1 = length == 2 && c == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0;  // U+0080-U+009F
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else if (c1) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(text[at + 1]));
      out += escaped;
    } else {
      // A backslash also passes unchanged, so the result cannot be turned back reliably.
      out.append(text, at, length);
    }
    at += length;
  }
  return out;
}

std::string JsonQuoted(const std::string& text) {
  std::string out = "\"";
  ForEachCharacter(text, [&](const std::string& piece) {
    const auto c = static_cast<unsigned char>(piece[0]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += piece;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += piece;
    }
  });
  return out + "\"";
}

}  // namespace cli::exports
