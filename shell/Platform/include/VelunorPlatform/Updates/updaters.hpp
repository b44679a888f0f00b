#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "VelunorPlatform/Base/platform_error.hpp"

namespace VelunorPlatform {

// The keys of the application's information that the updater reads for
// itself: the feed's address (text), the public key that signs the
// updates (base64 text of 32 bytes), and the Booleans that make it verify an
// update before extracting it and refuse an unsigned feed.
namespace UpdateInformationKey {
inline constexpr std::string_view feedURL = "VelunorUpdateFeedURL";
inline constexpr std::string_view publicKey = "VelunorUpdatePublicKey";
inline constexpr std::string_view verifyBeforeExtraction = "VelunorUpdateVerifyBeforeExtraction";
inline constexpr std::string_view requireSignedFeed = "VelunorUpdateRequireSignedFeed";
}  // namespace UpdateInformationKey

// The updater's error codes, in ErrorDomain::updates.
namespace UpdateErrorCode {
inline constexpr std::int64_t insecureFeedURL = 3;
inline constexpr std::int64_t invalidFeedURL = 4;
inline constexpr std::int64_t feedParseError = 1000;
inline constexpr std::int64_t noUpdate = 1001;
inline constexpr std::int64_t feedError = 1002;
inline constexpr std::int64_t runningFromDiskImage = 1003;
inline constexpr std::int64_t feedResumeError = 1004;
inline constexpr std::int64_t runningFromTranslocatedLocation = 1005;
inline constexpr std::int64_t downloadFailed = 2001;
inline constexpr std::int64_t unarchivingFailed = 3000;
inline constexpr std::int64_t signatureFailed = 3001;
inline constexpr std::int64_t validationFailed = 3002;
inline constexpr std::int64_t authenticationFailure = 4001;
inline constexpr std::int64_t downgrade = 4006;
inline constexpr std::int64_t authorizeInstallationLater = 4008;
inline constexpr std::int64_t noWritePermission = 4012;
}  // namespace UpdateErrorCode

// One update offered by the feed.
struct UpdateItem {
  // The version shown to people and the machine version.
  std::string displayVersion;
  std::string version;
  std::optional<std::string> description;
  // The item only informs (a notice, no archive to install).
  bool informationOnly = false;
  friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
};

// How far a found update already is.
enum class UpdateItemStage : std::uint8_t { notDownloaded, downloaded, installing };

// What the updater passes along with a found update.
struct UpdateItemState {
  UpdateItemStage stage = UpdateItemStage::notDownloaded;
  bool userInitiated = false;
};

// The answers to a request that waits for a decision on an update.
enum class UpdateUserChoice : std::uint8_t { install, dismiss };

// The answer to the request for permission to check automatically.
struct UpdatePermissionResponse {
  bool automaticUpdateChecks = false;
  bool sendSystemProfile = false;
  friend bool operator==(const UpdatePermissionResponse&, const UpdatePermissionResponse&) = default;
};

// The request the updater is about to send for an archive.
struct UpdateDownloadRequest {
  std::string url;
  std::map<std::string, std::string> headers;
  friend bool operator==(const UpdateDownloadRequest&, const UpdateDownloadRequest&) = default;
};

// The kinds of check the updater asks its delegate about.
enum class UpdateCheckKind : std::uint8_t { userInitiated, background };

// What the updater would otherwise show in its own windows: every request
// of an update cycle, delivered on the main thread. A request with a reply or
// an acknowledgement waits until it is called.
class UpdateUserDriver {
 public:
  virtual ~UpdateUserDriver() = default;

  virtual void permissionRequested(std::function<void(UpdatePermissionResponse)> reply) = 0;
  virtual void userInitiatedCheckBegan(std::function<void()> cancel) = 0;
  virtual void updateFound(const UpdateItem& item, UpdateItemState state,
                           std::function<void(UpdateUserChoice)> reply) = 0;
  virtual void releaseNotesArrived(const std::string& notes) = 0;
  virtual void releaseNotesFailed(const PlatformError& error) = 0;
  virtual void updateNotFound(const PlatformError& error, std::function<void()> acknowledge) = 0;
  virtual void updaterFailed(const PlatformError& error, std::function<void()> acknowledge) = 0;
  virtual void downloadInitiated(std::function<void()> cancel) = 0;
  virtual void downloadExpectsLength(std::uint64_t length) = 0;
  virtual void downloadReceived(std::uint64_t length) = 0;
  virtual void extractionStarted() = 0;
  virtual void extractionProgressed(double fraction) = 0;
  virtual void readyToInstallAndRelaunch(std::function<void(UpdateUserChoice)> reply) = 0;
  virtual void installing(bool applicationTerminated, std::function<void()> retryTerminating) = 0;
  virtual void installedAndRelaunched(bool relaunched, std::function<void()> acknowledge) = 0;
  virtual void installationDismissed() = 0;
};

class Updater;

// The updater's policy questions and notices, on the main thread.
class UpdaterDelegate {
 public:
  virtual ~UpdaterDelegate() = default;

  virtual bool mayPerformCheck(const Updater& updater, UpdateCheckKind kind) = 0;
  virtual void cycleFinished(const Updater& updater, const std::optional<PlatformError>& error) = 0;
  virtual void willDownload(const Updater& updater, const UpdateItem& item, UpdateDownloadRequest& request) = 0;
  // The channels besides the default one whose items may be offered.
  virtual std::set<std::string> allowedChannels(const Updater& updater) = 0;
  virtual bool shouldPromptForPermission(const Updater& updater) = 0;
  // Answers whether the delegate took care of the install; if it did, the
  // install waits for `installNow`.
  virtual bool willInstallOnQuit(const Updater& updater, const UpdateItem& item, std::function<void()> installNow) = 0;
  // Answers whether the relaunch waits; if it does, it goes on when
  // `continueRelaunch` is called.
  virtual bool shouldPostponeRelaunch(const Updater& updater, const UpdateItem& item,
                                      std::function<void()> continueRelaunch) = 0;
};

// The updater of one application. Main thread.
class Updater {
 public:
  virtual ~Updater() = default;

  // Reads its configuration from the host bundle; a failure leaves the
  // updater in place, unstarted.
  virtual std::expected<void, PlatformError> start() = 0;
  virtual bool canCheck() const = 0;
  // A check the user asked for, and one nobody watches.
  virtual void checkByUser() = 0;
  virtual void checkInBackground() = 0;
  virtual bool checksAutomatically() const = 0;
  virtual void setChecksAutomatically(bool on) = 0;
  // Whether found updates download (and install on quit) without asking.
  virtual bool downloadsAutomatically() const = 0;
  virtual void setDownloadsAutomatically(bool on) = 0;
  virtual bool isSessionRunning() const = 0;
  // Wall-clock milliseconds of the last check, when there was one.
  virtual std::optional<std::int64_t> lastCheckDate() const = 0;
};

// The updaters: make the updater of a program, or none where the system
// itself keeps the program up to date (the package manager). The updater
// uses the user driver and the delegate without keeping them alive.
class Updaters {
 public:
  virtual ~Updaters() = default;

  virtual std::shared_ptr<Updater> makeUpdater(const std::string& hostBundle, const std::string& applicationBundle,
                                               std::weak_ptr<UpdateUserDriver> userDriver,
                                               std::weak_ptr<UpdaterDelegate> delegate) = 0;
};

}  // namespace VelunorPlatform
