#pragma once

#include <memory>

#include "velunor/client/caching_control/platform_control.hpp"
#include "velunor/client/ports/identifier_source.hpp"
#include "velunor/client/templates/templates_client.hpp"
#include "velunor/features/settings/source/preferences_source.hpp"
#include "velunor/features/templates/templates_source.hpp"

namespace velunor::features::templates {

// The templates source over the templates client: each operation is one of
// the client's calls, whose failures the device credentials see first. New
// template ids are fresh event ids. It knows nothing of the profession.
class TemplatesClientSource final : public TemplatesSource {
 public:
  TemplatesClientSource(client::templates::TemplatesClient client,
                        std::shared_ptr<const client::ports::IdentifierSource> identifiers)
      : client_(std::move(client)), identifiers_(std::move(identifiers)) {}

  boost::asio::awaitable<Answer<TemplatesResponse>> library() const override;
  boost::asio::awaitable<std::expected<TemplatesResponse, SaveFailure>> save(
      wire::TemplateLibrary library) const override;
  boost::asio::awaitable<Answer<wire::TemplateExampleReading>> read_example(std::string text) const override;
  std::optional<wire::TemplateId> new_template_id() const override;
  boost::asio::awaitable<ProfessionSlot> profession() const override;

  // TemplatesClientSource { client: TemplatesClient { .. }, identifiers: .. }
  void write_debug(std::ostream& out) const override;

 private:
  client::templates::TemplatesClient client_;
  std::shared_ptr<const client::ports::IdentifierSource> identifiers_;
};

// Any source, with the user's profession: the recorded one when there is a
// record, else the one the preferences source reads.
class WithProfession final : public TemplatesSource {
 public:
  WithProfession(std::shared_ptr<const TemplatesSource> inner, std::shared_ptr<const RecordedPreferences> recorded,
                 std::shared_ptr<const settings::source::PreferencesSource> preferences)
      : inner_(std::move(inner)), recorded_(std::move(recorded)), preferences_(std::move(preferences)) {}

  boost::asio::awaitable<Answer<TemplatesResponse>> library() const override { return inner_->library(); }
  boost::asio::awaitable<std::expected<TemplatesResponse, SaveFailure>> save(
      wire::TemplateLibrary library) const override {
    return inner_->save(std::move(library));
  }
  boost::asio::awaitable<Answer<wire::TemplateExampleReading>> read_example(std::string text) const override {
    return inner_->read_example(std::move(text));
  }
  std::optional<wire::TemplateId> new_template_id() const override { return inner_->new_template_id(); }
  boost::asio::awaitable<ProfessionSlot> profession() const override;

  // WithProfession { inner: .., recorded: .. }
  void write_debug(std::ostream& out) const override;

 private:
  std::shared_ptr<const TemplatesSource> inner_;
  std::shared_ptr<const RecordedPreferences> recorded_;
  std::shared_ptr<const settings::source::PreferencesSource> preferences_;
};

// The preferences held with the snapshot cache's snapshot.
class PlatformRecordedPreferences final : public RecordedPreferences {
 public:
  explicit PlatformRecordedPreferences(client::caching_control::PlatformControlClient client)
      : client_(std::move(client)) {}

  boost::asio::awaitable<std::optional<wire::Preferences>> recorded() const override;
  // PlatformRecordedPreferences { client: PlatformControlClient { .. } }
  void write_debug(std::ostream& out) const override;

 private:
  client::caching_control::PlatformControlClient client_;
};

}  // namespace velunor::features::templates
