#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Base/preference_value.hpp"
#include "VelunorPlatform/Updates/updaters.hpp"

namespace VelunorPlatform::Simulated {

// An updater whose update cycles a test plays step by step: each step hands
// the user driver or the delegate the request the framework would, on the
// calling thread (the main thread), and every answer given back is written
// to answers(), in the order given. It fetches, verifies and installs
// nothing.
class ScriptedUpdater final : public Updater {
 public:
  ScriptedUpdater(PreferenceTable information, std::weak_ptr<UpdateUserDriver> userDriver,
                  std::weak_ptr<UpdaterDelegate> delegate);

  std::expected<void, PlatformError> start() override;
  bool canCheck() const override { return canCheck_; }
  void checkByUser() override { ++userChecks_; }
  void checkInBackground() override { ++backgroundChecks_; }
  bool checksAutomatically() const override { return automaticChecks_; }
  void setChecksAutomatically(bool on) override { automaticChecks_ = on; }
  bool downloadsAutomatically() const override { return automaticDownloads_; }
  void setDownloadsAutomatically(bool on) override { automaticDownloads_ = on; }
  bool isSessionRunning() const override { return sessionInProgress_; }
  std::optional<std::int64_t> lastCheckDate() const override { return lastCheck_; }

  // The settings and conditions a test sets.
  void failStart(std::optional<PlatformError> error) { startFailure_ = std::move(error); }
  void setCanCheck(bool can) { canCheck_ = can; }
  void setSessionRunning(bool inProgress) { sessionInProgress_ = inProgress; }
  void setLastCheckDate(std::optional<std::int64_t> date) { lastCheck_ = date; }

  // What the bundle's keys held at the last start: the feed address and key
  // texts, and the two Booleans (false when absent or not Booleans).
  std::optional<std::string> feedURL() const { return feedURL_; }
  std::optional<std::string> publicKey() const { return publicKey_; }
  bool verifiesBeforeExtraction() const noexcept { return verifyBeforeExtraction_; }
  bool requiresSignedFeed() const noexcept { return requireSignedFeed_; }
  std::size_t starts() const noexcept { return starts_; }
  std::size_t userChecks() const noexcept { return userChecks_; }
  std::size_t backgroundChecks() const noexcept { return backgroundChecks_; }

  // The steps of a cycle. Each answers false when its receiver is gone.
  // The delegate is asked whether the check may run (answers its answer);
  // a user-initiated check then tells the user driver.
  bool beginCheck(UpdateCheckKind kind);
  bool findUpdate(const UpdateItem& item, UpdateItemState state);
  bool findNoUpdate();
  bool failWith(const PlatformError& error);
  // The delegate sees the request first, then the user driver the download,
  // its length, data and extraction.
  bool download(const UpdateItem& item);
  bool readyToInstall();
  // Answers whether the delegate took care of it.
  bool installOnQuit(const UpdateItem& item);
  // Answers whether the delegate postponed the relaunch.
  bool askToPostponeRelaunch(const UpdateItem& item);
  bool install(bool applicationTerminated);
  bool installedAndRelaunched();
  bool installationDismissed();
  bool finishCycle(std::optional<PlatformError> error);
  bool askPermission();
  // The delegate's answers to the two policy questions.
  std::optional<std::set<std::string>> askAllowedChannels();
  std::optional<bool> askShouldPrompt();

  // The download request as the delegate left it.
  std::optional<UpdateDownloadRequest> lastDownloadRequest() const { return request_; }
  // "install 2.0", "dismiss 2.0", "acknowledged no update", "continue 2.0",
  // "install now 2.0", "checks on, profile off", ...
  const std::vector<std::string>& answers() const noexcept { return *log_; }

 private:
  std::shared_ptr<UpdateUserDriver> userDriver() const { return userDriver_.lock(); }
  std::shared_ptr<UpdaterDelegate> delegate() const { return delegate_.lock(); }
  std::function<void(UpdateUserChoice)> choiceReply(std::string version);
  std::function<void()> recorder(std::string answer);

  PreferenceTable information_;
  std::weak_ptr<UpdateUserDriver> userDriver_;
  std::weak_ptr<UpdaterDelegate> delegate_;
  std::optional<PlatformError> startFailure_;
  bool canCheck_ = true;
  bool automaticChecks_ = true;
  bool automaticDownloads_ = false;
  bool sessionInProgress_ = false;
  std::optional<std::int64_t> lastCheck_;
  std::optional<std::string> feedURL_;
  std::optional<std::string> publicKey_;
  bool verifyBeforeExtraction_ = false;
  bool requireSignedFeed_ = false;
  std::size_t starts_ = 0;
  std::size_t userChecks_ = 0;
  std::size_t backgroundChecks_ = 0;
  std::optional<UpdateItem> item_;
  std::optional<UpdateDownloadRequest> request_;
  // Shared with the replies, which may outlive a step.
  std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
};

// The framework over bundles the test plants by path, each with its
// information dictionary; an unknown bundle reads as an empty one.
class ScriptedUpdaters final : public Updaters {
 public:
  void plantBundle(std::string path, PreferenceTable information);

  std::shared_ptr<Updater> makeUpdater(const std::string& hostBundle, const std::string& applicationBundle,
                                       std::weak_ptr<UpdateUserDriver> userDriver,
                                       std::weak_ptr<UpdaterDelegate> delegate) override;

  std::size_t updatersMade() const noexcept { return made_; }
  // The last updater made, while someone keeps it.
  std::shared_ptr<ScriptedUpdater> updater() const { return last_.lock(); }
  // The host and application bundles of the last updater made.
  std::optional<std::pair<std::string, std::string>> lastBundles() const { return bundles_; }

 private:
  std::map<std::string, PreferenceTable> planted_;
  std::size_t made_ = 0;
  std::weak_ptr<ScriptedUpdater> last_;
  std::optional<std::pair<std::string, std::string>> bundles_;
};

}  // namespace VelunorPlatform::Simulated
