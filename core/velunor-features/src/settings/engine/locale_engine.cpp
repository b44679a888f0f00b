#include "velunor/features/settings/engine/locale_engine.hpp"

#include <utility>

namespace velunor::features::settings::engine {

namespace {

using client::error::ClientError;
using service::ServiceStatus;

}  // namespace

std::ostream& operator<<(std::ostream& out, LocalePhase phase) {
  switch (phase) {
    case LocalePhase::unknown:
      return out << "unknown";
    case LocalePhase::loading:
      return out << "loading";
    case LocalePhase::loaded:
      return out << "loaded";
    case LocalePhase::writing:
      return out << "writing";
    case LocalePhase::failed:
      return out << "failed";
  }
  return out << "unknown";
}

std::optional<LocaleCall> LocaleEngine::choose(protocol::generated::Locale chosen) {
  if (phase != LocalePhase::loaded || chosen == locale || !supported) return std::nullopt;
  generation += 1;
  phase = LocalePhase::writing;
  detail = chosen.value();
  current_message.reset();
  client::preferences::PreferencesPatch patch;
  patch.revision = revision;
  patch.locale = chosen;
  return LocaleCall{std::move(patch), generation};
}

LocaleCall LocaleEngine::start_read(bool rediscover) {
  generation += 1;
  phase = LocalePhase::loading;
  current_message.reset();
  queued_message.reset();
  return LocaleCall{PreferencesRead{rediscover}, generation};
}

void LocaleEngine::read_answered(std::uint64_t answered, ReadResult result) {
  if (answered != generation) return;
  if (!result) {
    phase = LocalePhase::failed;
    detail = ServiceStatus::of(result.error()).value();
    return;
  }
  phase = LocalePhase::loaded;
  revision = result->revision;
  locale = result->value;
  writable = result->writable;
  current_message = std::exchange(queued_message, std::nullopt);
}

LocaleCall LocaleEngine::fresh_read(std::optional<EngineMessage> queued) {
  generation += 1;
  phase = LocalePhase::loading;
  current_message.reset();
  queued_message = std::move(queued);
  return LocaleCall{PreferencesRead{false}, generation};
}

std::optional<LocaleCall> LocaleEngine::write_answered(std::uint64_t answered, WriteResult result) {
  if (answered != generation || phase != LocalePhase::writing) return std::nullopt;
  if (result) {
    phase = LocalePhase::loaded;
    revision = result->revision().value();
    locale = result->locale();
    writable = true;
    return std::nullopt;
  }
  const ClientError& failure = result.error();
  if (changed_elsewhere(failure)) return fresh_read(EngineMessage{EngineMessage::ChangedElsewhere{}});
  if (failure.is<ClientError::Indeterminate>()) return fresh_read(std::nullopt);
  const ServiceStatus status = ServiceStatus::of(failure);
  if (status == ServiceStatus::signInRequired) {
    phase = LocalePhase::failed;
    detail = status.value();
    current_message.reset();
    return std::nullopt;
  }
  phase = LocalePhase::loaded;
  current_message = EngineMessage{EngineMessage::Status{status}};
  return std::nullopt;
}

std::optional<std::string> LocaleEngine::message(bool phone) const {
  if (phase == LocalePhase::loaded && !writable) return std::string(kReadOnlySentence);
  if (current_message) return current_message->sentence(phone);
  if (phase == LocalePhase::failed) return status_message(ServiceStatus(detail), phone);
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, const LocaleEngine& engine) {
  out << "LocaleEngine { generation: " << engine.generation << ", phase: " << engine.phase
      << ", detail: " << int{engine.detail} << ", revision: " << engine.revision << ", locale: " << engine.locale
      << ", writable: " << engine.writable << ", message: ";
  if (engine.current_message) {
    out << *engine.current_message;
  } else {
    out << "none";
  }
  return out << " }";
}

}  // namespace velunor::features::settings::engine
