#include "velunor/features/templates/templates_client_source.hpp"

#include <utility>

namespace velunor::features::templates {

// The calls are named before they are awaited: GCC 12 destroys a captured
// temporary of a co_await twice.

boost::asio::awaitable<Answer<TemplatesResponse>> TemplatesClientSource::library() const {
  auto reading = client_.library();
  co_return co_await std::move(reading);
}

boost::asio::awaitable<std::expected<TemplatesResponse, SaveFailure>> TemplatesClientSource::save(
    wire::TemplateLibrary library) const {
  auto saving = client_.save(std::move(library));
  co_return co_await std::move(saving);
}

boost::asio::awaitable<Answer<wire::TemplateExampleReading>> TemplatesClientSource::read_example(
    std::string text) const {
  auto reading = client_.read_example(std::move(text));
  co_return co_await std::move(reading);
}

std::optional<wire::TemplateId> TemplatesClientSource::new_template_id() const {
  auto event = identifiers_->event_id();
  if (!event) return std::nullopt;
  auto id = wire::TemplateId::make(event->value());
  if (!id) return std::nullopt;
  return std::move(*id);
}

boost::asio::awaitable<ProfessionSlot> TemplatesClientSource::profession() const {
  co_return ProfessionSlot::unknown();
}

void TemplatesClientSource::write_debug(std::ostream& out) const {
  out << "TemplatesClientSource { client: " << client_ << ", identifiers: " << *identifiers_ << " }";
}

boost::asio::awaitable<ProfessionSlot> WithProfession::profession() const {
  auto recording = recorded_->recorded();
  auto recorded = co_await std::move(recording);
  if (recorded) co_return ProfessionSlot::of(recorded->profession());
  auto reading = preferences_->read(false);
  auto read = co_await std::move(reading);
  if (!read) co_return ProfessionSlot::unknown();
  co_return ProfessionSlot::of(read->preferences.profession());
}

void WithProfession::write_debug(std::ostream& out) const {
  out << "WithProfession { inner: ";
  inner_->write_debug(out);
  out << ", recorded: ";
  recorded_->write_debug(out);
  out << " }";
}

boost::asio::awaitable<std::optional<wire::Preferences>> PlatformRecordedPreferences::recorded() const {
  auto reading = client_.caching().cache().preferences();
  auto read = co_await std::move(reading);
  if (!read || !*read) co_return std::nullopt;
  co_return std::move((*read)->value);
}

void PlatformRecordedPreferences::write_debug(std::ostream& out) const {
  out << "PlatformRecordedPreferences { client: " << client_ << " }";
}

}  // namespace velunor::features::templates
