#include <algorithm>
#include <chrono>

#include "facilities.hpp"
#include "text_encoding.hpp"

namespace VelunorPlatform::Simulated {

namespace {

constexpr std::uint64_t systemWideIdentity = 1ull << 62;
constexpr std::uint64_t unknownProcessIdentity = 1ull << 61;

}  // namespace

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

AccessibilityElement World::handle(const Element& element) {
  return AccessibilityElement(std::make_shared<ElementReference>(
      element.identity_, ElementReference::Kind::element, const_cast<Element*>(&element), element.application().pid()));
}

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

std::expected<Element*, ElementReadFailure> World::askText(const AccessibilityElement& element, UTF16Span range) {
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

std::vector<const Element*> Element::shownChildren() const {
  std::vector<const Element*> children;
  for (const auto& child : children_)
    if (!child->destroyed_) children.push_back(child.get());
  return children;
}

const Element* Application::shownMenuBar() const noexcept {
  return menuBar_ != nullptr && !menuBar_->destroyed_ ? menuBar_ : nullptr;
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
  const auto range = firstSelected(selection_, text_.size());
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

bool Element::moveSelection(UTF16Span range) {
  if (!textField_) return false;
  const auto [start, end] = withinText(range, text_.size());
  selection_ = {{start, end}};
  world_->record("select in " + application_->setup_.name + " field " + identifier_ + " " + std::to_string(start) +
                 "+" + std::to_string(end - start));
  return true;
}

}  // namespace VelunorPlatform::Simulated
