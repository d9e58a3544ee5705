/*
 * Parses exported XML and answers XPath queries on it, wrapping libxml2's allocations in smart
 * pointers. Text builds on Nodes and takes the first match.
 */
#include "tests/support/xml_reading.h"

namespace testing_support {

using XPathContext = std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)>;
using XPathResult = std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)>;

XmlDocument Parse(const std::string& text) {
  return XmlDocument(xmlReadMemory(text.data(), static_cast<int>(text.size()), "export.xml", nullptr, XML_PARSE_NONET),
                     xmlFreeDoc);
}

// The element and attribute nodes returned belong to doc and must not outlive it; freeing the
// result releases just the list. An expression that fails to evaluate gives an empty vector.
std::vector<xmlNodePtr> Nodes(xmlDocPtr doc, const std::string& path, xmlNodePtr from) {
  XPathContext context(xmlXPathNewContext(doc), xmlXPathFreeContext);
  if (from) context->node = from;
  XPathResult result(xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path.c_str()), context.get()),
                     xmlXPathFreeObject);
  std::vector<xmlNodePtr> nodes;
  if (result && result->nodesetval)
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) nodes.push_back(result->nodesetval->nodeTab[i]);
  return nodes;
}

std::string Attribute(xmlNodePtr node, const char* name) {
  // xmlGetProp returns an allocated copy, which is turned into a std::string before xmlFree
  // releases it.
  std::unique_ptr<xmlChar, decltype(xmlFree)> value(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)), xmlFree);
  return value ? reinterpret_cast<const char*>(value.get()) : "";
}

std::string Text(xmlDocPtr doc, const std::string& path, xmlNodePtr from) {
  const std::vector<xmlNodePtr> nodes = Nodes(doc, path, from);
  if (nodes.empty()) return "";
  std::unique_ptr<xmlChar, decltype(xmlFree)> value(xmlNodeGetContent(nodes[0]), xmlFree);
  return reinterpret_cast<const char*>(value.get());
}

}  // namespace testing_support
