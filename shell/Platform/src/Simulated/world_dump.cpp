#include "VelunorPlatform/Pasteboard/desktop_types.hpp"
#include "facilities.hpp"
#include "text_encoding.hpp"

namespace VelunorPlatform::Simulated {

namespace {

void dumpElement(std::string& out, const Element& element, const Application& application, int depth) {
  if (element.isDestroyed()) return;
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += roleName(element.role());
  if (!element.identifierText().empty()) out += " \"" + element.identifierText() + "\"";
  if (&element == application.focusedWindow() || &element == application.focusedElement()) out += " [focused]";
  if (element.isTextField()) {
    out += " text \"" + utf8(element.text()) + "\" selection";
    for (const auto& range : element.selection())
      out += " " + std::to_string(range.start) + "+" + std::to_string(range.end - range.start);
    out += " deliveries " + std::to_string(element.deliveries().size());
  }
  out += "\n";
  for (const auto& child : element.children()) dumpElement(out, *child, application, depth + 1);
}

}  // namespace

std::string World::dump() const {
  std::string out = "time " + std::to_string(clock_.hostNanoseconds()) + " ns\n";
  out += "frontmost " + (frontmost_ ? frontmost_->setup_.name : std::string("none")) + "\n";
  for (const auto& application : applications_) {
    out += application->setup_.name + " pid " + std::to_string(application->pid_) + " " +
           application->setup_.bundleIdentifier + (application->terminated_ ? " terminated" : "") + "\n";
    for (const auto& child : application->element_->children())
      if (child->role() != Role::menuBar) dumpElement(out, *child, *application, 1);
  }
  const auto& board = facilities_->pasteboard;
  out += "pasteboard owner changes " + std::to_string(board.ownerChanges) + "\n";
  for (std::size_t i = 0; i < board.contents.size(); ++i) {
    out += "  item " + std::to_string(i) + ":";
    for (const auto& [type, bytes] : board.contents[i]->entries()) {
      out += " " + type;
      if (type == pasteboardTextType)
        out += " \"" + utf8(utf16(bytes)) + "\"";
      else
        out += " (" + std::to_string(bytes.size()) + " bytes)";
    }
    out += "\n";
  }
  return out;
}

}  // namespace VelunorPlatform::Simulated
