// Names and paths written into XML, JSON and URLs, escaped once, here.
#pragma once

#include <string>

namespace cli {

// file:///a%20b/c.mp4 for /a b/c.mp4: every byte but the unreserved ones and
// the slashes is percent-escaped. `host` goes between "file://" and the path
// ("localhost" for Final Cut 7).
std::string FileUrl(const std::string& absolute_path, const std::string& host = "");

// Text and attribute values for XML: & < > " ' escaped; control characters
// and bytes that are not UTF-8, which XML cannot carry, become '?'.
std::string XmlEscaped(const std::string& text);

// A JSON string literal; bytes that are not UTF-8 become '?'.
std::string JsonQuoted(const std::string& text);

}  // namespace cli
