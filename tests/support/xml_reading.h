// Reading the exports back with libxml2: a document, the nodes an XPath
// expression selects, an attribute and a node's text.
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

using XmlDocument = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Parses without touching the network; null where the text is not XML.
XmlDocument Parse(const std::string& text);

std::vector<xmlNodePtr> Nodes(xmlDocPtr doc, const std::string& path, xmlNodePtr from = nullptr);

// "" where the node has no such attribute.
std::string Attribute(xmlNodePtr node, const char* name);

// The text of the first node selected; "" where none is.
std::string Text(xmlDocPtr doc, const std::string& path, xmlNodePtr from = nullptr);

}  // namespace testing_support
