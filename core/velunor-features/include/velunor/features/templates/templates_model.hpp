#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "velunor/features/templates/templates_saves.hpp"

namespace velunor::features::templates {

// The templates pane's model: plain data and one reducer, which never
// blocks, performs no input or output and reads no clock. Only the pane's
// host task touches it.
class TemplatesModel {
 public:
  using Intent = generated::TemplatesIntent;
  using Effects = std::vector<TemplatesEffect>;

  // `connected`: a templates source exists; `account_page`: the account page
  // link is configured.
  TemplatesModel(bool connected, bool account_page);

  // The only operation that changes the model; the effects in the order they
  // are to be started.
  Effects reduce(TemplatesInput input);

  bool offered(const Intent& intent) const;
  // The list's recovery intent, at most one, only on the list page.
  std::vector<Intent> status_intents() const;
  // The name looked up for exactly this id, else the id.
  std::string app_name(const std::string& bundle_id) const;
  std::optional<Template> find_template(const std::string& id) const;
  std::optional<wire::LearnedRule> rule(const std::string& template_id, const std::string& bundle_id) const;
  std::optional<wire::LearnedRule> rule_for(const std::u16string& template_id, const std::string& bundle_id) const;
  // Whether saving the open draft would change anything.
  bool changed() const;
  // Whether the edited template is gone from the shown library; if so the
  // editor closes with a notice.
  bool orphaned();

  // The draft of the open editor, none on another page.
  const TemplateDraft* draft() const;
  bool write_in_flight() const noexcept { return saves.current.has_value(); }
  std::size_t template_count() const noexcept { return shown.library ? shown.library->templates.size() : 0; }

  TemplatesShown shown;
  TemplatesPage page{TemplatesPage::List{}};
  std::optional<std::string> pending_delete;
  Saves saves;
  std::optional<TemplatesNotice> notice;
  std::optional<TemplatesNotice> problem;
  std::map<std::string, std::string> app_names;
  std::optional<wire::TemplateDraft> tried;
  bool choosing = false;
  std::uint64_t choice_for = 0;
  std::uint64_t read_generation = 0;
  std::uint64_t example_request = 0;
  std::uint64_t editor_counter = 0;
  std::uint64_t profession_request = 0;
  bool connected = false;
  bool account_page = false;
  bool reading = false;
  ProfessionSlot profession;

 private:
  TemplateDraft* open_draft();
  bool idle_list() const;
  bool idle_editor() const;

  void intent(Intent intent, Effects& out);
  void appeared(Effects& out);
  void sign_out(Effects& out);
  void read(Effects& out);
  void drop_held(ServiceStatus status, Effects& out);
  void hold(const TemplatesResponse& response, Effects& out);
  void library_read(TemplatesInput::LibraryRead read, Effects& out);
  void save_answered(TemplatesInput::SaveAnswered answered, Effects& out);
  void names_found(TemplatesInput::NamesFound found);
  void clear_problem();

  std::optional<wire::TemplateLibrary> library_with(std::vector<Template> templates,
                                                    std::optional<std::vector<wire::LearnedRule>> learned,
                                                    std::optional<std::vector<wire::SwitchCount>> switches) const;
  void write(WriteKind kind, std::optional<wire::TemplateLibrary> library, Effects& out);
  void adopt(wire::StarterId starter, Effects& out);
  void remove_template(const std::string& id, Effects& out);
  void undo_rule(const std::string& template_id, const std::string& bundle_id, Effects& out);

  // The example and editor pages.
  void new_from_example(Effects& out);
  void example_text(std::string text);
  void read_example(Effects& out);
  void example_read(TemplatesInput::ExampleRead read, Effects& out);
  void edit(const std::string& id);
  void editing(Intent intent, Effects& out);
  void app_chosen(TemplatesInput::AppChosen chosen, Effects& out);
  void save_draft(Effects& out);
  void back();
  void sync_voice(Effects& out);
};

// The model's fields; example texts, lines and previews print "[REDACTED]".
std::ostream& operator<<(std::ostream& out, const TemplatesModel& model);

}  // namespace velunor::features::templates
