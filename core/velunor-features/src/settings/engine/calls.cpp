#include "velunor/features/settings/engine/calls.hpp"

namespace velunor::features::settings::engine {

namespace {

void print(std::ostream& out, const PreferencesRead& read) {
  out << "read(rediscover: " << (read.rediscover ? "true" : "false") << ")";
}
void print(std::ostream& out, const client::preferences::PreferencesPatch& patch) {
  out << "patch(revision: " << patch.revision << ")";
}
void print(std::ostream& out, const protocol::generated::PlatformPreferenceIntentRequest& request) {
  out << "intent(" << request << ")";
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const AccountCall& call) {
  out << "AccountCall { ";
  std::visit([&](const auto& request) { print(out, request); }, call.request);
  return out << ", generation: " << call.generation << " }";
}

std::ostream& operator<<(std::ostream& out, const LocaleCall& call) {
  out << "LocaleCall { ";
  std::visit([&](const auto& request) { print(out, request); }, call.request);
  return out << ", generation: " << call.generation << " }";
}

}  // namespace velunor::features::settings::engine
