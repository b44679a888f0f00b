#include "VelunorAgent/TargetCapture/accessibility_target_capture.hpp"

#include <string>
#include <utility>

#include "VelunorAgent/Targets/bundle_identifier.hpp"
#include "VelunorAgent/Targets/paste_only_targets.hpp"
#include "VelunorAgent/Targets/practice_field.hpp"
#include "VelunorAgent/Targets/target_classifier.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "VelunorCore/target_vocabulary.hpp"
#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorAgent {

namespace {

using Element = AccessibilityTree::Element;
using Failure = TargetCaptureFailure;

// Every element the capture touches answers within this, so that an
// application that stopped answering stalls a capture for a bounded time.
constexpr float messagingTimeout = 0.25f;

// A read failure as a capture failure; the absent ones become `absent`.
Failure mapped(ElementReadFailure failure, Failure absent) noexcept {
  switch (failure) {
    case ElementReadFailure::cannotComplete:
      return Failure::unresponsive;
    case ElementReadFailure::apiDisabled:
      return Failure::accessibilityDisabled;
    case ElementReadFailure::invalidElement:
      return Failure::elementGone;
    case ElementReadFailure::other:
      return Failure::unreadable;
    case ElementReadFailure::attributeUnsupported:
    case ElementReadFailure::noValue:
    case ElementReadFailure::notImplemented:
      break;
  }
  return absent;
}

// A read whose absence is no value, not a failure.
template <typename T>
TargetCaptureResult<std::optional<T>> optionalRead(ElementRead<T> read) {
  if (read) return std::optional<T>(std::move(*read));
  if (isAbsent(read.error())) return std::optional<T>();
  return std::unexpected(mapped(read.error(), Failure::unreadable));
}

TargetComparison changed(TargetChange change) { return {TargetComparison::changed{change}}; }
TargetComparison same() { return {TargetComparison::same{}}; }

}  // namespace

void AccessibilityTargetCapture::requireMain(std::string_view operation) const {
  if (!parts_.queue->isMain())
    VelunorShellSupport::stopProcess("the target capture's " + std::string(operation) + " ran off the main thread");
}

bool AccessibilityTargetCapture::trusted() const { return parts_.trust->status() == AccessibilityTrust::trusted; }

ElementRead<Element> AccessibilityTargetCapture::focusedApplication() {
  auto& tree = *parts_.tree;
  auto& apps = *parts_.apps;
  if (parts_.scope.application) return tree.application(*parts_.scope.application);
  auto focused = tree.focusedApplication();
  if (focused || !isAbsent(focused.error())) return focused;
  // The system-wide element lacks it; the workspace's frontmost application
  // serves, if it stays frontmost while its element is made.
  const auto absent = std::unexpected(focused.error());
  const auto front = apps.frontmostPid();
  if (!front) return absent;
  const auto process = apps.process(*front);
  if (!process || apps.isTerminated(process)) return absent;
  auto application = tree.application(*front);
  tree.setTimeout(application, messagingTimeout);
  if (!tree.role(application)) return absent;
  const auto again = apps.frontmostPid();
  const auto still = again ? apps.process(*again) : nullptr;
  if (again != front || !still || !apps.same(process, still) || apps.isTerminated(still))
    return std::unexpected(ElementReadFailure::invalidElement);
  return application;
}

TargetCaptureResult<ElementShape> AccessibilityTargetCapture::shapeOf(const Element& element) {
  const auto role = optionalRead(parts_.tree->role(element));
  if (!role) return std::unexpected(role.error());
  const auto subrole = optionalRead(parts_.tree->subrole(element));
  if (!subrole) return std::unexpected(subrole.error());
  return ElementShape{role->value_or(ElementRole::other), subrole->value_or(ElementSubrole::none)};
}

// What a capture's beginning has found so far, step by step: the input
// activity at its start, the focused application with its process and
// bundle identifier, its focused element with that element's shape, and
// its focused window.
struct AccessibilityTargetCapture::Beginning {
  std::optional<InputActivityRevision> snapshot;
  bool counted = false;
  Element application;
  std::int32_t pid = 0;
  RunningApplications::Process process;
  std::string bundleId;
  bool own = false;
  // Whether a focused element that is no text element is read a second
  // time, focus perhaps still on its way to one.
  bool settle = false;
  std::optional<Element> element;
  ElementShape shape{ElementRole::other, ElementSubrole::none};
  std::optional<Element> window;
  bool windowFallback = false;

  // A key or button pressed since the start may have moved focus.
  bool activityUnchanged(const Parts& parts) const { return !snapshot || parts.inputActivity() == snapshot; }
};

std::optional<Failure> AccessibilityTargetCapture::identifyApplication(Beginning& found) {
  auto& tree = *parts_.tree;
  auto& apps = *parts_.apps;
  const auto application = focusedApplication();
  if (!application) return mapped(application.error(), Failure::noFocusedApplication);
  tree.setTimeout(*application, messagingTimeout);
  const auto pid = tree.pid(*application);
  if (!pid) return mapped(pid.error(), Failure::noFocusedApplication);

  const auto process = apps.process(*pid);
  const auto named = process ? apps.bundleIdentifier(process) : std::nullopt;
  const auto bundleId = named ? VelunorCore::checkedBundleId(*named) : std::nullopt;
  if (!bundleId) return Failure::unidentifiedApplication;

  found.application = *application;
  found.pid = *pid;
  found.process = process;
  found.bundleId = *bundleId;
  found.own = *pid == parts_.ownPid;
  const bool chrome = BundleIdentifier::same(*bundleId, "com.google.chrome");
  found.settle = !found.own && (chrome || parts_.preferClipboardInsertion());
  return std::nullopt;
}

std::optional<Failure> AccessibilityTargetCapture::adoptFocused(Beginning& found) {
  auto& tree = *parts_.tree;
  auto focused = optionalRead(tree.focusedElement(found.application));
  if (!focused) return focused.error();
  if (!*focused) return std::nullopt;
  found.element = std::move(**focused);
  tree.setTimeout(*found.element, messagingTimeout);
  const auto read = shapeOf(*found.element);
  if (!read) return read.error();
  found.shape = *read;
  return std::nullopt;
}

std::optional<Failure> AccessibilityTargetCapture::settleFocus(Beginning& found) {
  auto& apps = *parts_.apps;
  if (!found.settle) return std::nullopt;
  if (found.snapshot && !found.activityUnchanged(parts_)) return Failure::elementGone;

  const bool zed = BundleIdentifier::same(found.bundleId, "dev.zed.zed");
  const auto textRole = [&] {
    const auto role = found.shape.role;
    return role == ElementRole::textField || role == ElementRole::textArea || role == ElementRole::comboBox ||
           (zed && role == ElementRole::window);
  };
  if (found.element && textRole()) return std::nullopt;
  const auto first = apps.frontmostPid();
  if (!parts_.scope.application && first != found.pid) return Failure::elementGone;
  // Any sign that focus, the process or the user moved meanwhile.
  const auto unmoved = [&] {
    if (apps.frontmostPid() != first) return false;
    const auto now = apps.process(found.pid);
    if (!now || !apps.same(now, found.process) || apps.isTerminated(now)) return false;
    return found.activityUnchanged(parts_);
  };
  if (!unmoved()) return Failure::elementGone;
  if (const auto failed = adoptFocused(found)) return failed;
  if (!unmoved()) return Failure::elementGone;
  return std::nullopt;
}

std::optional<Failure> AccessibilityTargetCapture::findWindow(Beginning& found) {
  auto& tree = *parts_.tree;
  auto focusedWindow = optionalRead(tree.focusedWindow(found.application));
  if (!focusedWindow) return focusedWindow.error();
  found.window = std::move(*focusedWindow);
  if (!found.window && found.element && found.shape.role == ElementRole::window) found.window = found.element;
  if (found.window) tree.setTimeout(*found.window, messagingTimeout);

  // A terminal that shows no field (one on no accessibility bus) is still
  // the target the person types in, one that takes text only by paste,
  // whether or not the clipboard may be used for that.
  if (!found.own && !found.element && found.window &&
      (parts_.allowOpaquePaste() || PasteOnlyTargets::isTerminal(found.bundleId))) {
    found.element = found.window;
    const auto read = shapeOf(*found.element);
    if (!read) return read.error();
    found.shape = *read;
    found.windowFallback = true;
  }
  if (!found.element) return Failure::noFocusedElement;
  return std::nullopt;
}

PendingTarget AccessibilityTargetCapture::pendingOf(Beginning& found) {
  auto& tree = *parts_.tree;
  auto handles = std::make_shared<const TargetHandles>(found.application, *found.element, found.process, found.window,
                                                       found.windowFallback);
  bool practice = false;
  bool preview = false;
  if (found.own) {
    const auto carries = [&](std::string_view identifier) {
      return tree.hasIdentifier(identifier, *found.element).value_or(false);
    };
    if (carries(PracticeField::identifier)) {
      practice = true;
    } else if (carries(PracticeField::templatePreviewIdentifier)) {
      practice = preview = true;
    }
  }
  return PendingTarget{
      found.bundleId, TargetShape{VelunorCore::SecureHint::unclassified, found.shape},
      TargetIdentity{found.pid, found.shape, std::move(handles), practice, preview, found.snapshot, found.counted}};
}

TargetCaptureResult<PendingTarget> AccessibilityTargetCapture::begin() {
  requireMain("begin");
  if (!trusted()) return std::unexpected(Failure::untrusted);
  Beginning found;
  found.counted = static_cast<bool>(parts_.inputActivity);
  found.snapshot = found.counted ? parts_.inputActivity() : std::nullopt;
  if (const auto failed = identifyApplication(found)) return std::unexpected(*failed);
  if (const auto failed = adoptFocused(found)) return std::unexpected(*failed);
  if (const auto failed = settleFocus(found)) return std::unexpected(*failed);
  if (const auto failed = findWindow(found)) return std::unexpected(*failed);
  return pendingOf(found);
}

TargetCaptureResult<CapturedTarget> AccessibilityTargetCapture::complete(const PendingTarget& pending) {
  requireMain("complete");
  auto& tree = *parts_.tree;
  if (!trusted()) return std::unexpected(Failure::untrusted);
  const auto handles = pending.identity.targetHandles();
  if (!handles) return std::unexpected(Failure::unreadable);
  const auto& element = handles->element();

  ElementReadings readings;
  readings.shape = pending.shape.element;
  const auto names = optionalRead(tree.attributeNames(element));
  if (!names) return std::unexpected(names.error());
  readings.names = names->value_or(std::set<ElementAttribute>{});
  const auto parameterized = optionalRead(tree.parameterizedAttributeNames(element));
  if (!parameterized) return std::unexpected(parameterized.error());
  readings.parameterizedNames = parameterized->value_or(std::set<ElementParameterizedAttribute>{});
  if (readings.names.contains(ElementAttribute::enabled)) {
    const auto enabled = optionalRead(tree.isEnabled(element));
    if (!enabled) return std::unexpected(enabled.error());
    readings.enabled = *enabled;
  }
  const auto valueSettable = optionalRead(tree.isSettable(ElementAttribute::value, element));
  if (!valueSettable) return std::unexpected(valueSettable.error());
  readings.valueSettable = valueSettable->value_or(false);
  const auto textSettable = optionalRead(tree.isSettable(ElementAttribute::selectedText, element));
  if (!textSettable) return std::unexpected(textSettable.error());
  readings.selectedTextSettable = textSettable->value_or(false);
  if (readings.names.contains(ElementAttribute::selectedTextRange)) {
    const auto range = optionalRead(tree.selectedRange(element));
    if (!range) return std::unexpected(range.error());
    readings.range = *range;
    if (readings.range == SelectedRangeReading::utf16Range) {
      const auto count = optionalRead(tree.selectedRangeCount(element));
      if (!count) return std::unexpected(count.error());
      readings.rangeCount = *count;
    }
  }
  const auto terminal = optionalRead(tree.isTerminal(element));
  if (!terminal) return std::unexpected(terminal.error());
  readings.terminal = terminal->value_or(false);
  const auto drawn = optionalRead(tree.isDrawnDocument(element));
  if (!drawn) return std::unexpected(drawn.error());
  readings.drawnDocument = drawn->value_or(false);
  const auto sheet = optionalRead(tree.isSheet(element));
  if (!sheet) return std::unexpected(sheet.error());
  readings.sheet = sheet->value_or(false);

  // This application's own fields are never written through the pasteboard.
  const bool own = pending.identity.pid == parts_.ownPid;
  const bool preferClipboard = !own && parts_.preferClipboardInsertion();
  const bool allowOpaque = !own && parts_.allowOpaquePaste();
  auto facts = TargetClassifier::local(pending.bundleId, readings, *parts_.limits, *parts_.pasteOnly, preferClipboard,
                                       allowOpaque);

  const auto& policy = parts_.applicationPolicy;
  const bool insertAllowed = policy(pending.bundleId, facts.policyRequirements(RequestedOperation::insert));
  const bool replaceAllowed = policy(pending.bundleId, facts.policyRequirements(RequestedOperation::replaceSelection));
  if (!insertAllowed) facts.operations.insertAtCaret = false;
  if (!replaceAllowed) facts.operations.replaceSelection = false;
  if (!policy(pending.bundleId, facts.policyRequirements(RequestedOperation::insert)) &&
      !facts.operations.replaceSelection)
    return std::unexpected(Failure::applicationPolicy);

  // A window anchor is checked later by the window and the input activity.
  if (std::holds_alternative<AnchorAvailability::focusedWindow>(facts.anchor.value) &&
      (!pending.identity.windowCheckable() || !handles->window()))
    return std::unexpected(Failure::unreadable);

  auto identity = pending.identity;
  identity.terminal = readings.terminal;
  identity.drawnDocument = readings.drawnDocument;
  identity.sheet = readings.sheet;
  return CapturedTarget{parts_.ids(), std::move(facts), std::move(identity)};
}

TargetComparison AccessibilityTargetCapture::compare(const CapturedTarget& captured) {
  requireMain("compare");
  auto& tree = *parts_.tree;
  auto& apps = *parts_.apps;
  if (!trusted()) return changed(TargetChange::untrusted);
  const auto handles = captured.identity.targetHandles();
  if (!handles) return changed(TargetChange::unreadable);
  if (apps.isTerminated(handles->process())) return changed(TargetChange::elementGone);

  const auto application = focusedApplication();
  if (!application) {
    if (application.error() == ElementReadFailure::invalidElement) return changed(TargetChange::elementGone);
    return changed(isAbsent(application.error()) ? TargetChange::noFocus : TargetChange::unreadable);
  }
  tree.setTimeout(*application, messagingTimeout);
  const auto pid = tree.pid(*application);
  if (!pid) return changed(TargetChange::unreadable);
  if (*pid != captured.identity.pid) return changed(TargetChange::differentApplication);
  const auto process = apps.process(*pid);
  if (!process) return changed(TargetChange::elementGone);
  if (!apps.same(process, handles->process())) return changed(TargetChange::applicationRelaunched);

  if (const auto& window = handles->window()) {
    auto current = tree.focusedWindow(*application);
    if (!current && captured.identity.shape.role == ElementRole::window) current = tree.focusedElement(*application);
    if (!current || !tree.same(*current, *window)) return changed(TargetChange::differentElement);
  }

  auto focused = tree.focusedElement(*application);
  if (!focused) {
    if (focused.error() == ElementReadFailure::invalidElement) return changed(TargetChange::elementGone);
    if (!isAbsent(focused.error())) return changed(TargetChange::unreadable);
    if (!handles->windowFallback() || !handles->window()) return changed(TargetChange::noFocus);
    focused = *handles->window();
  } else if (handles->windowFallback()) {
    return changed(TargetChange::differentElement);
  }
  if (!tree.same(*focused, handles->element())) return changed(TargetChange::differentElement);

  const auto shape = shapeOf(handles->element());
  if (!shape)
    return changed(shape.error() == Failure::elementGone ? TargetChange::elementGone : TargetChange::unreadable);
  if (*shape != captured.identity.shape) return changed(TargetChange::roleChanged);
  return same();
}

TargetCaptureResult<TargetShape> AccessibilityTargetCapture::recheckShape(const CapturedTarget& captured) {
  requireMain("recheckShape");
  if (!trusted()) return std::unexpected(Failure::untrusted);
  const auto handles = captured.identity.targetHandles();
  if (!handles) return std::unexpected(Failure::unreadable);
  const auto shape = shapeOf(handles->element());
  if (!shape) return std::unexpected(shape.error());
  return TargetShape{VelunorCore::SecureHint::unclassified, *shape};
}

std::optional<std::string> AccessibilityTargetCapture::applicationName(const PendingTarget& pending) {
  requireMain("applicationName");
  const auto handles = pending.identity.targetHandles();
  if (!handles) return std::nullopt;
  return parts_.apps->applicationName(handles->process());
}

void AccessibilityTargetCapture::compareAndReport(const CapturedTarget& captured, FocusWatch& watch) {
  const auto comparison = compare(captured);
  if (const auto* change = std::get_if<TargetComparison::changed>(&comparison.value))
    watch.report(VelunorCore::reportedFocusChange(change->change));
}

std::shared_ptr<FocusWatch> AccessibilityTargetCapture::watch(const CapturedTarget& captured,
                                                              FocusWatch::Handler handler) {
  requireMain("watch");
  if (auto previous = std::exchange(running_, nullptr)) previous->stop();
  auto watch = std::make_shared<FocusWatch>(std::move(handler));
  running_ = watch;
  const auto handles = captured.identity.targetHandles();
  if (!trusted() || !handles) {
    watch->report(FocusChange::unverifiable);
    return watch;
  }

  // The callbacks hold the capture and the watch weakly, so a dropped one
  // silences them.
  const std::weak_ptr<AccessibilityTargetCapture> weakSelf = shared_from_this();
  const std::weak_ptr<FocusWatch> weakWatch = watch;
  const auto compared = [weakSelf, weakWatch, captured] {
    const auto self = weakSelf.lock();
    const auto watching = weakWatch.lock();
    if (self && watching && watching->isActive()) self->compareAndReport(captured, *watching);
  };
  auto observation = parts_.tree->observe(handles->application(), handles->element(), captured.identity.pid,
                                          [weakWatch, compared](FocusSignal signal) {
                                            const auto watching = weakWatch.lock();
                                            if (!watching) return;
                                            switch (signal) {
                                              case FocusSignal::elementDestroyed:
                                                watching->report(FocusChange::targetDestroyed);
                                                return;
                                              case FocusSignal::valueChanged:
                                                watching->report(FocusChange::textChanged);
                                                return;
                                              case FocusSignal::focusedElementChanged:
                                              case FocusSignal::applicationDeactivated:
                                                compared();
                                                return;
                                            }
                                          });
  auto termination = parts_.apps->observeTermination(handles->process(), [weakWatch] {
    if (const auto watching = weakWatch.lock()) watching->report(FocusChange::applicationTerminated);
  });
  parts_.activations->start(compared);

  std::shared_ptr<FocusObservation> observer = observation ? *observation : nullptr;
  auto undo = [observer, termination = std::move(termination), activations = parts_.activations]() mutable {
    if (observer) observer->stop();
    termination.reset();
    activations->stop();
  };
  if (watch->isActive()) {
    watch->observesElement_ = observer != nullptr;
    watch->stopping_ = std::move(undo);
  } else {
    undo();
  }
  return watch;
}

}  // namespace VelunorAgent
