#pragma once

// The world's implementations of the platform's facilities.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorPlatform::Simulated {

// A running application as the workspace lists it: one object per launch.
struct RunningState final : RunningApplication {
  RunningState(World& world, const Application& application);
  std::int32_t processIdentifier() const override { return pid; }
  std::optional<std::string> bundleIdentifier() const override { return setup.bundleIdentifier; }
  std::optional<std::string> displayName() const override { return setup.name; }
  std::optional<std::string> desktopFile() const override { return setup.desktopFile; }
  bool isTerminated() const override { return terminated; }
  std::shared_ptr<void> watchTermination(std::function<void(bool terminated)> handler) override;
  void terminate();

  MainQueue* queue;
  std::int32_t pid;
  ApplicationSetup setup;
  bool terminated = false;
  std::vector<std::weak_ptr<std::function<void(bool)>>> watchers;
};

// What a handle of the simulated accessibility refers to.
class ElementReference final : public AccessibilityReference {
 public:
  enum class Kind { systemWide, application, element };
  ElementReference(std::uint64_t identity, Kind kind, Element* node, std::int32_t pid)
      : AccessibilityReference(identity), kind(kind), node(node), pid(pid) {}
  Kind kind;
  Element* node;  // null for the system-wide element and an unknown process
  std::int32_t pid;
};

// The desktop's events, each handed to its watchers as a task of the main
// queue, as a desktop's arrive.
class WorldEvents final : public DesktopEvents {
 public:
  explicit WorldEvents(World& world);
  Token watch(DesktopEvent event, std::function<void()> handler) override;
  void unwatch(Token token) override;
  void tell(DesktopEvent event) { hub_.tell(event); }

 private:
  World* world_;
  DesktopEventHub hub_;
};

class WorldWorkspace final : public Workspace {
 public:
  explicit WorldWorkspace(World& world) : world_(&world), events_(world) {}
  std::shared_ptr<RunningApplication> runningApplication(std::int32_t pid) override;
  std::vector<std::shared_ptr<RunningApplication>> runningApplications() override;
  std::shared_ptr<RunningApplication> frontmostApplication() override;
  std::int32_t ownProcessIdentifier() override;
  DesktopEvents& events() override { return events_; }
  bool openURL(std::string_view url) override;
  std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override;
  std::optional<ApplicationEntry> applicationEntry(std::string_view location) override;
  void runFileChooser(const FileChooserRequest& request,
                      std::function<void(std::optional<std::string> chosen)> handler) override;

  World* world_;
  WorldEvents events_;
};

// The pasteboard's injected failures, shared with the items it made.
struct PasteboardInjections {
  bool failItemList = false;
  bool failWrite = false;
  std::set<std::string, std::less<>> unreadable;
  std::set<std::string, std::less<>> refusedTypes;
};

class WorldItem final : public PasteboardItem {
 public:
  explicit WorldItem(std::shared_ptr<const PasteboardInjections> injections) : injections_(std::move(injections)) {}
  std::vector<std::string> types() const override;
  // Answered at once.
  void readData(std::string type, std::move_only_function<void(std::optional<PasteboardBytes>)> answer) const override;
  bool setData(std::string_view type, PasteboardBytes bytes) override;
  const std::vector<std::pair<std::string, PasteboardBytes>>& entries() const noexcept { return entries_; }

 private:
  std::shared_ptr<const PasteboardInjections> injections_;
  std::vector<std::pair<std::string, PasteboardBytes>> entries_;
};

class WorldPasteboard final : public Pasteboard {
 public:
  explicit WorldPasteboard(World& world) : world_(&world) {}
  OwnerChange lastOwnerChange() override;
  // Answered at once.
  void readItems(std::move_only_function<void(Items)> answer) override;
  // Every clear is a change of owner, another program's copy (a clear and
  // its write) among them, as the display server tells of them. Answered
  // at once.
  void clear(std::move_only_function<void(PasteboardClear)> answer) override;
  std::shared_ptr<PasteboardItem> makeItem() override;
  // Answered at once.
  void write(std::vector<std::shared_ptr<PasteboardItem>> items, std::move_only_function<void(bool)> answer) override;

  // The text of the first item that has plain text, if any.
  std::optional<std::u16string> plainText() const;

  World* world_;
  OwnerChange seen;
  // How many changes of owner the world has made, for its dump.
  std::size_t ownerChanges = 0;
  std::shared_ptr<PasteboardInjections> injections = std::make_shared<PasteboardInjections>();
  std::vector<std::shared_ptr<const WorldItem>> contents;
};

// The own process's text views, shown as elements of its windows.
class WorldOwnElements final : public OwnAccessibility {
 public:
  explicit WorldOwnElements(World& world) : world_(&world) {}
  std::unique_ptr<OwnTextElement> textElement(OwnTextElementSetup setup) override;

 private:
  World* world_;
};

struct World::Facilities {
  explicit Facilities(World& world) : keyboard(world), workspace(world), pasteboard(world), ownElements(world) {}
  WorldKeyboard keyboard;
  WorldWorkspace workspace;
  WorldPasteboard pasteboard;
  WorldOwnElements ownElements;
};

// The range moved into a text of that many units: its start within the
// text, its end not before its start nor past the text's end.
inline UTF16Span withinText(UTF16Span range, std::size_t units) {
  const auto size = static_cast<std::int64_t>(units);
  const auto start = std::clamp<std::int64_t>(range.start, 0, size);
  return {start, std::clamp<std::int64_t>(range.end, start, size)};
}

// A field's first selected range as it stands; the caret at the end of its
// text of that many units where nothing is selected.
inline UTF16Span firstSelected(const std::vector<UTF16Span>& selection, std::size_t units) {
  const auto size = static_cast<std::int64_t>(units);
  return selection.empty() ? UTF16Span{size, size} : selection.front();
}

// The same within the text.
inline UTF16Span firstSelectedWithin(const std::vector<UTF16Span>& selection, std::size_t units) {
  return withinText(firstSelected(selection, units), units);
}

}  // namespace VelunorPlatform::Simulated
