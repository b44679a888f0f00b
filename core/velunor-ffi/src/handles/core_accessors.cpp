// The core's client handles, made here above the handles they return.
#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/handles/account.hpp"
#include "velunor/ffi/handles/application_policy.hpp"
#include "velunor/ffi/handles/dictation.hpp"
#include "velunor/ffi/handles/dictionary.hpp"
#include "velunor/ffi/handles/preferences.hpp"
#include "velunor/ffi/handles/testing_devices.hpp"
#include "velunor/ffi/harness/harness.hpp"
#include "velunor/ffi/reliability/core_reliability.hpp"

namespace velunor::ffi::core {

namespace {

template <typename Handle>
std::optional<std::shared_ptr<Handle>> handed_out(const std::optional<ClientParts>& parts,
                                                  const std::shared_ptr<async::CoreRuntime>& runtime) {
  if (!parts) return std::nullopt;
  return std::make_shared<Handle>(*parts, runtime);
}

}  // namespace

std::optional<std::shared_ptr<handles::CoreAccount>> Core::account() const {
  return handed_out<handles::CoreAccount>(client_, runtime_);
}

std::optional<std::shared_ptr<handles::CorePreferences>> Core::preferences() const {
  return handed_out<handles::CorePreferences>(client_, runtime_);
}

std::optional<std::shared_ptr<handles::CoreDictionary>> Core::dictionary() const {
  return handed_out<handles::CoreDictionary>(client_, runtime_);
}

std::optional<std::shared_ptr<handles::CoreApplicationPolicy>> Core::application_policy() const {
  if (!client_) return std::nullopt;
  return std::make_shared<handles::CoreApplicationPolicy>(client_->policy_access);
}

std::optional<std::shared_ptr<handles::CoreTestingDevices>> Core::testing_devices() const {
  if (!test_ || !client_) return std::nullopt;
  auto devices = harness::harness().testing_devices(*client_, runtime_);
  if (!devices) return std::nullopt;
  return devices;
}

std::optional<std::shared_ptr<handles::CoreDictation>> Core::dictation() const {
  if (!session_) return std::nullopt;
  auto& parts = *session_;
  std::call_once(parts.dictation_made, [&] {
    parts.dictation = std::make_shared<handles::CoreDictation>(parts.session, parts.practice, parts.copying);
  });
  return parts.dictation;
}

std::optional<std::shared_ptr<reliability::CoreReliability>> Core::reliability() const {
  if (!session_ || !session_->reliability) return std::nullopt;
  return session_->reliability;
}

}  // namespace velunor::ffi::core
