#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Measure/layout.hpp"
#include "VelunorPlatform/Views/Render/html_renderer.hpp"
#include "VelunorPlatform/Views/Runtime/accessibility_tree.hpp"

// Writing pages where the page checker and the browser driver find them:
// screenshots/<window>/<state>.xhtml with what each must show beside it.
namespace VelunorPlatform::Views::Testing {

inline std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[(c >> 4) & 0xF];
      out += hex[c & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The frame of every identified node as the page lays it out, for the
// browser run to compare with the boxes it drew.
inline std::string framesJson(const ViewWindow& window, const PageOptions& options) {
  const LayoutNode laid = layOut(window.root(), options.contentSize, options.metrics ? *options.metrics : pageTextMetrics());
  std::ostringstream out;
  out.precision(10);
  out << "[";
  bool first = true;
  for (const LayoutNode* node : identifiedNodes(laid)) {
    const Rect& f = node->frame;
    out << (first ? "" : ", ") << "[" << jsonString(*node->element->node.modifiers.accessibilityIdentifier) << ", " << f.x << ", "
        << f.y << ", " << f.width << ", " << f.height << "]";
    first = false;
  }
  out << "]\n";
  return out.str();
}

// Writes the page of a window state where the page checker and the browser
// driver find it, with what it must show and the frames it lays out.
inline std::filesystem::path writePage(const ViewWindow& window, const std::string& state, const PageOptions& options,
                                const std::vector<std::string>& identifiers, const std::vector<std::string>& texts) {
  const auto folder = std::filesystem::path(VELUNOR_SCREENSHOTS_DIR) / window.name();
  std::filesystem::create_directories(folder);
  const auto page = folder / (state + ".xhtml");
  std::ofstream(page, std::ios::binary) << renderPage(window, options);
  std::string expect = "{\"ids\": [";
  for (std::size_t i = 0; i < identifiers.size(); ++i) expect += (i ? ", " : "") + jsonString(identifiers[i]);
  expect += "], \"texts\": [";
  for (std::size_t i = 0; i < texts.size(); ++i) expect += (i ? ", " : "") + jsonString(texts[i]);
  std::ofstream(folder / (state + ".expect.json"), std::ios::binary) << expect << "]}\n";
  std::ofstream(folder / (state + ".frames.json"), std::ios::binary) << framesJson(window, options);
  return page;
}

inline void collectIdentifiers(const std::vector<AccessibilityNode>& nodes, std::vector<std::string>& out) {
  for (const AccessibilityNode& node : nodes) {
    if (!node.identifier.empty()) out.push_back(node.identifier);
    collectIdentifiers(node.children, out);
  }
}

// The strict XML parse of a written page, with its expectations; the
// command's status, 0 when it passed.
inline int parsePage(const std::filesystem::path& page) {
  const std::string command = std::string(VELUNOR_PYTHON) + " " + VELUNOR_PAGE_CHECK + " parse '" + page.string() + "'";
  return std::system(command.c_str());
}

}  // namespace VelunorPlatform::Views::Testing
