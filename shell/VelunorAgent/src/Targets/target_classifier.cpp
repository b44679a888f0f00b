#include "VelunorAgent/Targets/target_classifier.hpp"

#include <optional>
#include <set>
#include <string>

#include "VelunorAgent/Targets/bundle_identifier.hpp"

namespace VelunorAgent::TargetClassifier {

namespace {

using VelunorCore::AnchorGap;

TargetRole targetRole(const ElementReadings& readings) {
  switch (readings.shape.role) {
    case ElementRole::textField:
      return readings.shape.subrole == ElementSubrole::searchField ? TargetRole::searchField : TargetRole::textField;
    case ElementRole::textArea:
      return TargetRole::textArea;
    case ElementRole::comboBox:
      return TargetRole::comboBox;
    case ElementRole::webArea:
      return readings.valueSettable || readings.selectedTextSettable ? TargetRole::webContent : TargetRole::other;
    case ElementRole::group:
    case ElementRole::window:
    case ElementRole::other:
      return readings.names.contains(ElementAttribute::editableAncestor) ? TargetRole::webContent : TargetRole::other;
  }
  return TargetRole::other;
}

bool isTextRole(TargetRole role) {
  return role == TargetRole::textField || role == TargetRole::textArea || role == TargetRole::searchField ||
         role == TargetRole::comboBox;
}

bool isAnchoredRange(const AnchorAvailability& anchor) {
  return std::holds_alternative<AnchorAvailability::utf16Range>(anchor.value);
}

}  // namespace

AnchorAvailability anchor(const ElementReadings& readings) {
  const auto gap = [](AnchorGap missing) { return AnchorAvailability{AnchorAvailability::unavailable{missing}}; };
  if (!readings.range) return gap(AnchorGap::noSelectedRange);
  switch (*readings.range) {
    case SelectedRangeReading::notARange:
      return gap(AnchorGap::notARange);
    case SelectedRangeReading::invalidRange:
      return gap(AnchorGap::invalidRange);
    case SelectedRangeReading::utf16Range:
      break;
  }
  if (readings.rangeCount && *readings.rangeCount >= 2) return gap(AnchorGap::multipleRanges);
  if (!readings.selectedTextSettable) return gap(AnchorGap::notSettable);
  return {AnchorAvailability::utf16Range{}};
}

namespace {

// What the rules read of one focused element, worked out once: its role,
// whether it takes a write, its anchor and exposure, and the target as the
// regular operations would leave it.
struct Classification {
  Classification(std::string_view bundleId, const ElementReadings& readings, const ApplicationLimits& limits)
      : readings(readings),
        role(targetRole(readings)),
        enabledOK(readings.enabled != false),
        settable(readings.valueSettable || readings.selectedTextSettable),
        editable(role != TargetRole::other && enabledOK && settable),
        anchored(anchor(readings)),
        terminal(PasteOnlyTargets::isTerminal(bundleId, readings.terminal)),
        withdrawn(limits.withdrawn(bundleId, role)),
        validRange(readings.range == SelectedRangeReading::utf16Range),
        fewRanges(!readings.rangeCount || *readings.rangeCount < 2),
        exposure{readings.names.contains(ElementAttribute::value),
                 readings.names.contains(ElementAttribute::selectedText),
                 readings.parameterizedNames.contains(ElementParameterizedAttribute::stringForRange),
                 readings.valueSettable, readings.selectedTextSettable},
        namesNothing(!readings.names.contains(ElementAttribute::value) &&
                     !readings.names.contains(ElementAttribute::selectedText) &&
                     !readings.names.contains(ElementAttribute::selectedTextRange) &&
                     !readings.names.contains(ElementAttribute::selectedTextRanges) &&
                     !readings.names.contains(ElementAttribute::editableAncestor)),
        target{std::string(bundleId),
               role,
               editable,
               SecureHint::unclassified,
               {},
               anchored,
               RevisionAvailability::unavailable,
               exposure,
               InsertionRoute::none} {}

  const ElementReadings& readings;
  const TargetRole role;
  const bool enabledOK;
  const bool settable;
  const bool editable;
  const AnchorAvailability anchored;
  const bool terminal;
  const std::set<LimitedOperation> withdrawn;
  const bool validRange;
  const bool fewRanges;
  const TextExposure exposure;
  // The element names no text attribute at all.
  const bool namesNothing;
  FocusedTarget target;

  // The two paste shapes: without an anchor and exposure (the whole window
  // takes the paste), and anchored at the selection.
  FocusedTarget opaquePaste() const {
    auto result = target;
    result.editable = true;
    result.operations = {};
    result.anchor = {AnchorAvailability::focusedWindow{}};
    result.exposure = {};
    result.insertion = InsertionRoute::pasteOnly;
    return result;
  }
  FocusedTarget anchoredPaste() const {
    auto result = target;
    result.editable = true;
    result.operations = {};
    result.anchor = {AnchorAvailability::utf16Range{}};
    result.insertion = InsertionRoute::pasteOnly;
    return result;
  }

  // Rule 1: the clipboard editor, for ordinary text fields when the user
  // prefers clipboard insertion. An application that withdraws insertion
  // gets no operations of its own either (`operationsWithdrawn`).
  std::optional<FocusedTarget> clipboardEditor(bool preferClipboardInsertion, bool& operationsWithdrawn) const {
    if (!preferClipboardInsertion || !enabledOK || terminal || !validRange || !settable || !fewRanges ||
        !isTextRole(role))
      return std::nullopt;
    if (withdrawn.contains(LimitedOperation::insertText)) {
      operationsWithdrawn = true;
      return std::nullopt;
    }
    auto result = target;
    result.editable = true;
    result.operations = {exposure.namesStringForRange, exposure.namesStringForRange, true,
                         exposure.namesStringForRange && !withdrawn.contains(LimitedOperation::replaceSelection)};
    result.anchor = {AnchorAvailability::utf16Range{}};
    result.insertion = InsertionRoute::clipboardEditor;
    return result;
  }

  // Rule 2: an editor whose window takes typing but exposes no text
  // attributes at all.
  bool windowExposingNothing(std::string_view bundleId) const {
    return BundleIdentifier::same(bundleId, "dev.zed.zed") && readings.shape.role == ElementRole::window && enabledOK &&
           !readings.valueSettable && !readings.selectedTextSettable && !readings.range && !readings.rangeCount &&
           namesNothing && readings.parameterizedNames.empty();
  }

  // Rule 3: fields declared to take text only by paste, and a terminal's
  // window that shows no field of its own: it takes text only by paste too,
  // so without the clipboard the paste is what is refused.
  std::optional<FocusedTarget> pasteOnly(std::string_view bundleId, const PasteOnlyTargets& declared,
                                         bool allowOpaquePaste) const {
    if ((!allowOpaquePaste && enabledOK && declared.declares(bundleId, role) && role == TargetRole::textArea &&
         validRange && !settable && fewRanges) ||
        PasteOnlyTargets::declaresChrome(bundleId, readings, role))
      return anchoredPaste();
    if (!allowOpaquePaste && enabledOK && terminal && readings.shape.role == ElementRole::window && !settable &&
        !readings.range && !readings.rangeCount && namesNothing && readings.parameterizedNames.empty())
      return opaquePaste();
    // A terminal on the bus shows its screen as text but takes no write.
    if (!allowOpaquePaste && enabledOK && terminal && !settable) return opaquePaste();
    return std::nullopt;
  }

  // Rule 4: the regular operations.
  SupportedOperations regularOperations(bool operationsWithdrawn) const {
    SupportedOperations operations;
    if (operationsWithdrawn) return operations;
    const bool selectionAnchored = editable && readings.selectedTextSettable && isAnchoredRange(anchored);
    operations.insertAtCaret = selectionAnchored && !withdrawn.contains(LimitedOperation::insertText);
    operations.replaceSelection =
        selectionAnchored && exposure.namesSelectedText && !withdrawn.contains(LimitedOperation::replaceSelection);
    operations.readSelection = editable && exposure.namesStringForRange;
    operations.readSurroundingText = operations.readSelection;
    return operations;
  }

  // Rule 5: a paste for terminals and for fields that cannot take a caret
  // insertion: anchored at the caret, with the text around it read, where
  // the field shows its text (a browser's or an office suite's field that
  // takes no write), so that the dictation is fitted to it as a write is;
  // opaque otherwise. Such a field's selection is read too, and replaced
  // by the paste as a person's paste replaces it.
  FocusedTarget fallbackPaste() const {
    if (!terminal && isTextRole(role) && validRange && fewRanges && exposure.namesStringForRange) {
      auto readable = anchoredPaste();
      readable.operations.readSurroundingText = true;
      readable.operations.readSelection = true;
      readable.operations.replaceSelection = !withdrawn.contains(LimitedOperation::replaceSelection);
      return readable;
    }
    return opaquePaste();
  }
};

}  // namespace

FocusedTarget local(std::string_view bundleId, const ElementReadings& readings, const ApplicationLimits& limits,
                    const PasteOnlyTargets& pasteOnly, bool preferClipboardInsertion, bool allowOpaquePaste) {
  Classification element(bundleId, readings, limits);
  bool operationsWithdrawn = false;
  if (auto editor = element.clipboardEditor(preferClipboardInsertion, operationsWithdrawn)) return *editor;
  if (element.windowExposingNothing(bundleId)) return element.opaquePaste();
  if (auto pasted = element.pasteOnly(bundleId, pasteOnly, allowOpaquePaste)) return *pasted;
  const auto operations = element.regularOperations(operationsWithdrawn);
  if (!allowOpaquePaste || !element.enabledOK || (!element.terminal && operations.insertAtCaret)) {
    auto target = element.target;
    target.operations = operations;
    target.insertion = operations.insertAtCaret ? InsertionRoute::direct : InsertionRoute::none;
    return target;
  }
  return element.fallbackPaste();
}

}  // namespace VelunorAgent::TargetClassifier
