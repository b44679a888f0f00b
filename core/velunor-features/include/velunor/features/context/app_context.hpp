#pragma once

#include <memory>
#include <optional>
#include <string>

#include "velunor/features/context/local_preferences.hpp"
#include "velunor/features/links/links.hpp"
#include "velunor/protocol/generated/versions.hpp"

namespace velunor::async::watch {
template <typename T>
class Receiver;
}  // namespace velunor::async::watch

namespace velunor::features::context {

// The build the application runs as.
struct BuildFacts {
  std::string short_version;
  std::string build;
  std::string os_version;

  friend bool operator==(const BuildFacts&, const BuildFacts&) = default;
};

// A screen's subscription to the context's facts (velunor/async/watch.hpp).
using ContextSubscription = async::watch::Receiver<ContextFacts>;

// What every screen shares: the links, the build, the platform, and the
// watched facts (locale revision and local preferences). Built once before
// any screen; afterwards only the watched facts change. Destroying it closes
// the watch: the screens go on with the last facts.
class AppContext {
 public:
  AppContext(protocol::generated::Platform platform, links::Links links);
  AppContext(AppContext&&) noexcept;
  AppContext& operator=(AppContext&&) noexcept;
  ~AppContext();

  // The context with its build facts replaced.
  AppContext with_build(std::optional<BuildFacts> build) &&;

  protocol::generated::Platform platform() const noexcept { return platform_; }
  const links::Links& links() const noexcept { return links_; }
  const std::optional<BuildFacts>& build() const noexcept { return build_; }

  // A receiver that has seen the current facts, so it reports only later
  // changes.
  ContextSubscription subscribe() const;
  ContextFacts facts() const;

  // A new locale revision: always a change.
  void locale_changed();
  // Stores the preferences; only a value that differs from the stored one is
  // a change (and answers true).
  bool local_preferences_changed(LocalPreferences preferences);

 private:
  struct Watched;

  protocol::generated::Platform platform_;
  links::Links links_;
  std::optional<BuildFacts> build_;
  std::unique_ptr<Watched> watched_;
};

}  // namespace velunor::features::context
