#include <algorithm>
#include <chrono>
#include <limits>

#include "facilities.hpp"
#include "text_encoding.hpp"

namespace VelunorPlatform::Simulated {

namespace {

constexpr std::uint64_t systemWideIdentity = 1ull << 62;
constexpr std::uint64_t unknownProcessIdentity = 1ull << 61;

using Status = AccessibilityStatus;

AccessibilityValue text(std::u16string value) { return {std::move(value)}; }

// The platform's name of each role and subrole.
std::u16string_view platformRole(Role role) {
  static constexpr std::u16string_view names[] = {
      u"AXApplication", u"AXWindow",  u"AXGroup",       u"AXTextField", u"AXTextArea", u"AXComboBox", u"AXWebArea",
      u"AXButton",      u"AXMenuBar", u"AXMenuBarItem", u"AXMenu",      u"AXMenuItem", u"AXUnknown"};
  return names[static_cast<std::size_t>(role)];
}

std::u16string_view platformSubrole(Subrole subrole) {
  static constexpr std::u16string_view names[] = {u"", u"AXSearchField", u"AXSecureTextField", u"AXUnknown"};
  return names[static_cast<std::size_t>(subrole)];
}

std::u16string selectedText(const Element& field) {
  if (field.selection().empty()) return {};
  const auto size = static_cast<std::int64_t>(field.text().size());
  const auto range = field.selection().front();
  const auto location = std::clamp<std::int64_t>(range.location, 0, size);
  const auto length = std::clamp<std::int64_t>(range.length, 0, size - location);
  return field.text().substr(static_cast<std::size_t>(location), static_cast<std::size_t>(length));
}

}  // namespace

AccessibilityElement WorldAccessibility::handle(const Element& element) {
  return AccessibilityElement(std::make_shared<ElementReference>(
      element.identity_, ElementReference::Kind::element, const_cast<Element*>(&element), element.application().pid()));
}

AccessibilityElement WorldAccessibility::systemWide() { return world_->systemWide(); }

AccessibilityElement WorldAccessibility::application(std::int32_t pid) { return world_->application(pid); }

AccessibilityElement World::systemWide() {
  requireMain("accessibility");
  return AccessibilityElement(
      std::make_shared<ElementReference>(systemWideIdentity, ElementReference::Kind::systemWide, nullptr, 0));
}

AccessibilityElement World::application(std::int32_t pid) {
  requireMain("accessibility");
  if (auto* running = applicationWithPid(pid)) return handle(running->element());
  return AccessibilityElement(std::make_shared<ElementReference>(
      unknownProcessIdentity + static_cast<std::uint32_t>(pid), ElementReference::Kind::application, nullptr, pid));
}

std::expected<std::int32_t, ElementReadFailure> World::pidOf(const AccessibilityElement& element) {
  requireMain("accessibility");
  auto* reference = dynamic_cast<ElementReference*>(element.reference());
  if (!reference || reference->kind == ElementReference::Kind::systemWide)
    return std::unexpected(ElementReadFailure::other);
  auto* node = reference->node;
  if (!node || node->destroyed_ || node->identity_ != reference->identity() || node->application().terminated_)
    return std::unexpected(ElementReadFailure::invalidElement);
  return reference->pid;
}

void World::setTimeout(const AccessibilityElement& element, float seconds) {
  requireMain("accessibility");
  auto* reference = dynamic_cast<ElementReference*>(element.reference());
  if (!reference || seconds < 0) return;
  if (reference->kind == ElementReference::Kind::systemWide)
    defaultTimeout_ = seconds > 0 ? seconds : 6.0f;
  else
    reference->setMessagingTimeout(seconds);
}

void World::failSystemWide(Ask ask, ElementReadFailure failure) { systemWideFailures_[ask] = failure; }

void World::answerSystemWide(Ask ask) { systemWideFailures_.erase(ask); }

AccessibilityElement World::handle(const Element& element) { return facilities_->accessibility.handle(element); }

std::expected<Element*, ElementReadFailure> World::reach(const AccessibilityElement& element) {
  requireMain("accessibility");
  const auto number = ++messages_;
  for (auto hook = messageHooks_.find(number); hook != messageHooks_.end(); hook = messageHooks_.find(number)) {
    auto action = std::move(hook->second);
    messageHooks_.erase(hook);
    action();
  }
  auto* reference = dynamic_cast<ElementReference*>(element.reference());
  if (!reference) return std::unexpected(ElementReadFailure::other);
  if (!trusted_) return std::unexpected(ElementReadFailure::apiDisabled);
  if (reference->kind == ElementReference::Kind::systemWide) return nullptr;
  auto* node = reference->node;
  if (!node || node->destroyed_ || node->identity_ != reference->identity() || node->application().terminated_)
    return std::unexpected(ElementReadFailure::invalidElement);
  ++node->messages_;
  const auto& application = node->application();
  const float seconds = reference->messagingTimeout() > 0 ? reference->messagingTimeout() : defaultTimeout_;
  const auto timeout = std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(seconds) * 1e9));
  if (!application.answering_ || application.latency_ > timeout) {
    clock_.advance(timeout);
    return std::unexpected(ElementReadFailure::cannotComplete);
  }
  clock_.advance(application.latency_);
  if (node->textField_) node->settlePending(false);
  return node;
}

std::expected<Element*, ElementReadFailure> World::ask(const AccessibilityElement& element, Ask ask) {
  asked_.push_back(ask);
  auto reached = reach(element);
  if (!reached) return reached;
  if (*reached == nullptr) {
    if (ask != Ask::focusedApplication && ask != Ask::focusedElement)
      return std::unexpected(ElementReadFailure::attributeUnsupported);
    if (const auto failure = systemWideFailures_.find(ask); failure != systemWideFailures_.end())
      return std::unexpected(failure->second);
    return reached;
  }
  auto& node = **reached;
  if (const auto failure = node.failures_.find(ask); failure != node.failures_.end())
    return std::unexpected(failure->second);
  // What reads a field's text or its selection sees a pending write as a
  // read does.
  const bool readsField = ask == Ask::enabled || ask == Ask::selectedRange || ask == Ask::selectedRangeCount ||
                          ask == Ask::characterCount || ask == Ask::text;
  if (readsField && node.textField_) node.settlePending(true);
  return reached;
}

std::expected<Element*, ElementReadFailure> World::askText(const AccessibilityElement& element,
                                                           AccessibilityRange range) {
  textAsked_.push_back(range);
  return ask(element, Ask::text);
}

std::uint64_t World::asked(Ask ask) const noexcept {
  return static_cast<std::uint64_t>(std::count(asked_.begin(), asked_.end(), ask));
}

void World::forgetAsks() {
  asked_.clear();
  textAsked_.clear();
}

bool World::isTrusted(bool prompt) {
  const bool trusted = trusted_;
  if (prompt && !trusted) ++trustPrompts_;
  return trusted;
}

AccessibilityAnswer<Element*> WorldAccessibility::message(const AccessibilityElement& element) {
  auto reached = world_->reach(element);
  if (reached) return *reached;
  switch (reached.error()) {
    case ElementReadFailure::apiDisabled:
      return std::unexpected(Status::apiDisabled);
    case ElementReadFailure::invalidElement:
      return std::unexpected(Status::invalidUIElement);
    case ElementReadFailure::cannotComplete:
      return std::unexpected(Status::cannotComplete);
    default:
      return std::unexpected(Status::illegalArgument);
  }
}

std::vector<const Element*> WorldAccessibility::visibleChildren(const Element& node) const {
  return node.shownChildren();
}

std::vector<const Element*> Element::shownChildren() const {
  std::vector<const Element*> children;
  for (const auto& child : children_)
    if (!child->destroyed_) children.push_back(child.get());
  return children;
}

const Element* Application::shownMenuBar() const noexcept {
  return menuBar_ != nullptr && !menuBar_->destroyed_ ? menuBar_ : nullptr;
}

std::vector<std::string> WorldAccessibility::names(const Element& node) const {
  std::vector<std::string> list{"AXRole", "AXChildren", "AXParent"};
  if (node.subrole_ != Subrole::none) list.emplace_back("AXSubrole");
  if (!node.identifier_.empty()) list.emplace_back("AXIdentifier");
  if (!node.title_.empty()) list.emplace_back("AXTitle");
  if (node.role_ == Role::application)
    list.insert(list.end(), {"AXFocusedUIElement", "AXFocusedWindow", "AXWindows", "AXMenuBar"});
  if (node.textField_)
    list.insert(list.end(), {"AXValue", "AXSelectedText", "AXSelectedTextRange", "AXSelectedTextRanges",
                             "AXNumberOfCharacters", "AXEnabled"});
  if (node.menuItem_) {
    list.insert(list.end(), {"AXMenuItemCmdModifiers", "AXEnabled"});
    if (node.commandCharacter_) list.emplace_back("AXMenuItemCmdChar");
  }
  for (const auto& [name, script] : node.scripted_)
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
  return list;
}

AccessibilityAnswer<std::optional<AccessibilityValue>> WorldAccessibility::read(Element& node,
                                                                                std::string_view attribute) {
  using Answer = std::optional<AccessibilityValue>;
  if (const auto scripted = node.scripted_.find(attribute); scripted != node.scripted_.end()) {
    if (scripted->second.value) return scripted->second.value;
  }
  const auto elements = [this](const auto& list) {
    AccessibilityValue::Array array;
    for (const auto* element : list) array.push_back({handle(*element)});
    return Answer(AccessibilityValue{std::move(array)});
  };
  const auto elementOrNoValue = [this](const Element* element) -> AccessibilityAnswer<Answer> {
    if (!element || element->destroyed_) return std::unexpected(Status::noValue);
    return Answer(AccessibilityValue{handle(*element)});
  };
  auto& application = node.application();
  if (attribute == "AXRole") return Answer(text(std::u16string(platformRole(node.role_))));
  if (attribute == "AXSubrole" && node.subrole_ != Subrole::none)
    return Answer(text(std::u16string(platformSubrole(node.subrole_))));
  if (attribute == "AXIdentifier" && !node.identifier_.empty()) return Answer(text(widen(node.identifier_)));
  if (attribute == "AXTitle" && !node.title_.empty()) return Answer(text(widen(node.title_)));
  if (attribute == "AXChildren") return elements(visibleChildren(node));
  if (attribute == "AXParent") return elementOrNoValue(node.parent_);
  if (node.role_ == Role::application) {
    if (attribute == "AXFocusedWindow") return elementOrNoValue(application.focusedWindow_);
    if (attribute == "AXFocusedUIElement") {
      return elementOrNoValue(application.focusedElement_);
    }
    if (attribute == "AXMenuBar") return elementOrNoValue(application.menuBar_);
    if (attribute == "AXWindows") {
      std::vector<const Element*> windows;
      for (const auto& child : node.children_)
        if (child->role_ == Role::window && !child->destroyed_) windows.push_back(child.get());
      return elements(windows);
    }
  }
  if (node.textField_) {
    node.settlePending(true);
    const bool hidden = node.secure_;
    if (attribute == "AXValue")
      return hidden ? AccessibilityAnswer<Answer>(std::unexpected(Status::noValue)) : Answer(text(node.text_));
    if (attribute == "AXSelectedText")
      return hidden ? AccessibilityAnswer<Answer>(std::unexpected(Status::noValue)) : Answer(text(selectedText(node)));
    if (attribute == "AXSelectedTextRange") {
      if (node.selection_.empty()) return std::unexpected(Status::noValue);
      return Answer(AccessibilityValue{node.selection_.front()});
    }
    if (attribute == "AXSelectedTextRanges") {
      AccessibilityValue::Array ranges;
      for (const auto& range : node.selection_) ranges.push_back({range});
      return Answer(AccessibilityValue{std::move(ranges)});
    }
    if (attribute == "AXNumberOfCharacters")
      return Answer(AccessibilityValue{static_cast<std::int64_t>(node.text_.size())});
    if (attribute == "AXEnabled") return Answer(AccessibilityValue{node.enabled_});
  }
  if (node.menuItem_) {
    if (attribute == "AXMenuItemCmdChar" && node.commandCharacter_)
      return Answer(text(std::u16string(1, *node.commandCharacter_)));
    if (attribute == "AXMenuItemCmdModifiers") return Answer(AccessibilityValue{node.commandModifiers_});
    if (attribute == "AXEnabled") return Answer(AccessibilityValue{node.enabled_});
  }
  return std::unexpected(Status::attributeUnsupported);
}

AccessibilityAnswer<std::optional<AccessibilityValue>> WorldAccessibility::copyAttributeValue(
    const AccessibilityElement& element, std::string_view attribute) {
  auto node = message(element);
  if (!node) return std::unexpected(node.error());
  if (!*node) {
    // The system-wide element.
    auto* front = world_->frontmost_;
    if (attribute == "AXFocusedApplication") {
      if (!front) return std::unexpected(Status::noValue);
      return std::optional(AccessibilityValue{handle(front->element())});
    }
    if (attribute == "AXFocusedUIElement") {
      if (!front || !front->focusedElement_) return std::unexpected(Status::noValue);
      return std::optional(AccessibilityValue{handle(*front->focusedElement_)});
    }
    return std::unexpected(Status::attributeUnsupported);
  }
  return read(**node, attribute);
}

AccessibilityAnswer<std::vector<std::string>> WorldAccessibility::attributeNames(const AccessibilityElement& element) {
  auto node = message(element);
  if (!node) return std::unexpected(node.error());
  if (!*node) return std::vector<std::string>{"AXFocusedApplication", "AXFocusedUIElement"};
  return names(**node);
}

AccessibilityAnswer<std::vector<std::string>> WorldAccessibility::parameterizedAttributeNames(
    const AccessibilityElement& element) {
  auto node = message(element);
  if (!node) return std::unexpected(node.error());
  if (*node && (*node)->textField_) return std::vector<std::string>{"AXStringForRange"};
  return std::vector<std::string>{};
}

AccessibilityAnswer<std::optional<AccessibilityValue>> WorldAccessibility::copyParameterizedAttributeValue(
    const AccessibilityElement& element, std::string_view attribute, const AccessibilityValue& parameter) {
  auto node = message(element);
  if (!node) return std::unexpected(node.error());
  if (!*node || !(*node)->textField_ || attribute != "AXStringForRange")
    return std::unexpected(Status::parameterizedAttributeUnsupported);
  auto& field = **node;
  if (const auto scripted = field.scripted_.find(attribute); scripted != field.scripted_.end()) {
    // A scripted answer stands for whatever range was asked.
    if (scripted->second.value) return scripted->second.value;
  }
  const auto* range = parameter.as<AccessibilityRange>();
  if (!range) return std::unexpected(Status::illegalArgument);
  field.settlePending(true);
  if (field.secure_) return std::unexpected(Status::noValue);
  const auto size = static_cast<std::int64_t>(field.text_.size());
  if (range->location < 0 || range->length < 0 || range->location + range->length > size)
    return std::unexpected(Status::illegalArgument);
  return std::optional(
      text(field.text_.substr(static_cast<std::size_t>(range->location), static_cast<std::size_t>(range->length))));
}

AccessibilityAnswer<bool> WorldAccessibility::isAttributeSettable(const AccessibilityElement& element,
                                                                  std::string_view attribute) {
  auto node = message(element);
  if (!node) return std::unexpected(node.error());
  if (!*node) return false;
  auto& target = **node;
  if (const auto scripted = target.scripted_.find(attribute); scripted != target.scripted_.end()) {
    return scripted->second.settable;
  }
  if (target.textField_) {
    if (attribute == "AXValue") return target.valueSettable_;
    if (attribute == "AXSelectedText") return target.selectedTextSettable_;
    if (attribute == "AXSelectedTextRange") return true;
  }
  const auto list = names(target);
  if (std::find(list.begin(), list.end(), attribute) == list.end())
    return std::unexpected(Status::attributeUnsupported);
  return false;
}

AccessibilityStatus WorldAccessibility::setAttributeValue(const AccessibilityElement& element,
                                                          std::string_view attribute, const AccessibilityValue& value) {
  auto node = message(element);
  if (!node) return node.error();
  if (!*node) return Status::attributeUnsupported;
  auto& target = **node;
  if (const auto scripted = target.scripted_.find(attribute); scripted != target.scripted_.end()) {
    if (!scripted->second.settable) return Status::attributeUnsupported;
    scripted->second.value = value;
    world_->record("set " + std::string(attribute) + " of " + target.identifier_);
    return Status::success;
  }
  if (!target.textField_) return Status::attributeUnsupported;
  const auto* written = value.as<std::u16string>();
  const std::string field = target.application().setup_.name + " field " + target.identifier_;
  if (attribute == "AXSelectedTextRange") {
    const auto* range = value.as<AccessibilityRange>();
    if (!range) return Status::illegalArgument;
    target.moveSelection(range->location, range->length);
    return Status::success;
  }
  if (attribute == "AXValue") {
    if (!target.valueSettable_) return Status::attributeUnsupported;
    if (!written) return Status::illegalArgument;
    world_->record("write AXValue of " + field + " \"" + utf8(*written) + "\"");
    target.deliveries_.push_back({Delivery::Kind::write, *written});
    target.setText(*written, {{static_cast<std::int64_t>(written->size()), 0}});
    return Status::success;
  }
  if (attribute != "AXSelectedText") return Status::attributeUnsupported;
  if (!written) return Status::illegalArgument;
  const auto outcome = target.writeSelectedText(*written);
  if (outcome) return Status::success;
  switch (outcome.error()) {
    case ElementWriteFailure::cannotComplete:
      return Status::cannotComplete;
    case ElementWriteFailure::apiDisabled:
      return Status::apiDisabled;
    case ElementWriteFailure::invalidElement:
      return Status::invalidUIElement;
    case ElementWriteFailure::attributeUnsupported:
      return Status::attributeUnsupported;
    case ElementWriteFailure::illegalArgument:
      return Status::illegalArgument;
    case ElementWriteFailure::notImplemented:
      return Status::notImplemented;
    case ElementWriteFailure::other:
      break;
  }
  return Status::failure;
}

AccessibilityAnswer<std::int64_t> WorldAccessibility::attributeValueCount(const AccessibilityElement& element,
                                                                          std::string_view attribute) {
  auto values = copyAttributeValues(element, attribute, 0, std::numeric_limits<std::int64_t>::max());
  if (!values) return std::unexpected(values.error());
  return static_cast<std::int64_t>(values->size());
}

AccessibilityAnswer<std::vector<AccessibilityValue>> WorldAccessibility::copyAttributeValues(
    const AccessibilityElement& element, std::string_view attribute, std::int64_t index, std::int64_t maxCount) {
  auto node = message(element);
  if (!node) return std::unexpected(node.error());
  if (!*node) return std::unexpected(Status::attributeUnsupported);
  auto& target = **node;
  auto value = read(target, attribute);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(Status::noValue);
  const auto* array = (*value)->as<AccessibilityValue::Array>();
  if (!array) return std::unexpected(Status::illegalArgument);
  if (index < 0 || maxCount < 0) return std::unexpected(Status::illegalArgument);
  const auto from = std::min<std::size_t>(static_cast<std::size_t>(index), array->size());
  const auto count = std::min<std::size_t>(static_cast<std::size_t>(maxCount), array->size() - from);
  return std::vector<AccessibilityValue>(array->begin() + static_cast<std::ptrdiff_t>(from),
                                         array->begin() + static_cast<std::ptrdiff_t>(from + count));
}

AccessibilityStatus WorldAccessibility::performAction(const AccessibilityElement& element, std::string_view action) {
  auto node = message(element);
  if (!node) return node.error();
  if (!*node || action != "AXPress" || !(*node)->press()) return Status::actionUnsupported;
  return Status::success;
}

AccessibilityAnswer<std::int32_t> WorldAccessibility::processIdentifier(const AccessibilityElement& element) {
  auto pid = world_->pidOf(element);
  if (pid) return *pid;
  return std::unexpected(pid.error() == ElementReadFailure::invalidElement ? Status::invalidUIElement
                                                                           : Status::illegalArgument);
}

AccessibilityStatus WorldAccessibility::setMessagingTimeout(const AccessibilityElement& element, float seconds) {
  world_->requireMain("accessibility");
  if (!dynamic_cast<ElementReference*>(element.reference()) || seconds < 0) return Status::illegalArgument;
  world_->setTimeout(element, seconds);
  return Status::success;
}

std::expected<void, ElementWriteFailure> Element::writeSelectedText(std::u16string written) {
  if (!textField_ || !selectedTextSettable_) return std::unexpected(ElementWriteFailure::attributeUnsupported);
  const auto script = scripts_.empty() ? WriteScript::applied() : scripts_.front();
  if (scripts_.size() > 1) scripts_.erase(scripts_.begin());
  static constexpr const char* outcomes[] = {
      "applied", "applied after reads", "applied after a time", "accepted unchanged", "replaced", "refused"};
  const std::string field = application_->setup_.name + " field " + identifier_;
  world_->record("write selected text of " + field + " \"" + utf8(written) + "\" " +
                 outcomes[static_cast<int>(script.kind)]);
  if (script.kind == WriteScript::Kind::refused) return std::unexpected(script.failure);
  deliveries_.push_back({Delivery::Kind::write, written});
  const auto range =
      selection_.empty() ? AccessibilityRange{static_cast<std::int64_t>(text_.size()), 0} : selection_.front();
  switch (script.kind) {
    case WriteScript::Kind::applied:
      replaceSelection(std::move(written), std::nullopt);
      break;
    case WriteScript::Kind::appliedAfterReads:
      pending_ = PendingWrite{std::move(written), range, script.reads, 0};
      break;
    case WriteScript::Kind::appliedAfterTime:
      pending_ = PendingWrite{std::move(written), range, 0,
                              world_->clock_.hostNanoseconds() + static_cast<std::uint64_t>(script.after.count())};
      break;
    case WriteScript::Kind::replacedBy:
      replaceSelection(script.replacement, std::nullopt);
      break;
    case WriteScript::Kind::acceptedUnchanged:
    case WriteScript::Kind::refused:
      break;
  }
  return {};
}

bool Element::press() {
  if (!menuItem_) return false;
  world_->record("press " + title_ + (enabled_ ? "" : " (disabled)"));
  if (enabled_ && pastes_) world_->pasteInto(*application_);
  return true;
}

bool Element::moveSelection(std::int64_t location, std::int64_t length) {
  if (!textField_) return false;
  const auto size = static_cast<std::int64_t>(text_.size());
  const auto start = std::clamp<std::int64_t>(location, 0, size);
  selection_ = {{start, std::clamp<std::int64_t>(length, 0, size - start)}};
  world_->record("select in " + application_->setup_.name + " field " + identifier_ + " " + std::to_string(start) +
                 "+" + std::to_string(selection_.front().length));
  return true;
}

}  // namespace VelunorPlatform::Simulated
