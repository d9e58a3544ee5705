// Names and paths written into XML, JSON and URLs, escaped once, here.
#pragma once

#include <string>

namespace cli::exports {

// file:///a%20b/c.mp4 for /a b/c.mp4: every byte but the unreserved ones and
// the slashes is percent-escaped. `host` goes between "file://" and the path
// ("localhost" for Final Cut 7).
std::string FileUrl(const std::string& absolute_path, const std::string& host = "");

// Text and attribute values for XML: & < > " ' escaped, tab, newline and
// carriage return as character references (which no parser turns into
// spaces); other control characters and bytes that are not UTF-8, which XML
// cannot carry, become '?'.
std::string XmlEscaped(const std::string& text);

// Whether XmlEscaped keeps every character of the text: it is UTF-8 and
// holds no control character but tab, newline and carriage return.
bool XmlCarriesExactly(const std::string& text);

// Whether the text holds a control character (below 0x20, or DEL).
bool HoldsControlCharacter(const std::string& text);

// The text for a terminal, with nothing in it that a terminal acts on:
// control characters as \t, \n, \r, \x1b or \u0085 and bytes that are not
// UTF-8 as \xff; everything else as it is.
std::string VisiblyEscaped(const std::string& text);

// A JSON string literal; bytes that are not UTF-8 become '?'.
std::string JsonQuoted(const std::string& text);

}  // namespace cli::exports
