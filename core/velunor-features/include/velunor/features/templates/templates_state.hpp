#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/templates/templates_model.hpp"

// The templates pane's display record, built afresh from the model after
// every input; the shell renders it and formats no text of its own.
namespace velunor::features::templates::state {

// `phone`: the application context names the phone platform. The formatter
// is asked only for the dates of learned rules.
generated::TemplatesState of_on(const TemplatesModel& model, ports::Formatter& formatter, bool phone);

// A button, enabled exactly when the model offers its intent; no label.
generated::TemplatesControl control(std::string id, std::string title, generated::ControlRole role,
                                    generated::TemplatesIntent intent, const TemplatesModel& model, bool busy);

std::optional<std::string> notice_text(const TemplatesNotice& notice, const TemplatesModel& model, bool phone);
std::optional<std::string> sentence(ServiceStatus status, bool phone);

// One line for snapshots: "[x]" or "[ ]", the title, " (busy)", " <label>".
std::string inline_(const generated::TemplatesControl& control);

// The learned-on text of a rule: the formatter's day, month and year of
// 12:00 UTC that day, or the stored text when it does not read or the
// formatter gives no text.
std::string learned_date(std::string_view learned_on, ports::Formatter& formatter);

// The ranges of the preview's lines that are, but for surrounding white
// space, one of the always-include lines, in UTF-16 code units.
std::vector<generated::PreviewMark> preview_marks(std::string_view preview, const std::vector<std::string>& lines);

generated::TemplateExample example_body(const TemplatesModel& model, const TemplatesPage::Example& example);
generated::TemplateEditor editor_body(const TemplatesModel& model, const TemplateDraft& draft, bool phone);

}  // namespace velunor::features::templates::state
