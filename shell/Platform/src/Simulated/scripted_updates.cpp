#include "VelunorPlatform/Simulated/scripted_updates.hpp"

#include <utility>

namespace VelunorPlatform::Simulated {

namespace {

std::optional<std::string> textAt(const PreferenceTable& information, std::string_view key) {
  const auto* value = entry(information, key);
  const auto* text = value ? value->as<std::string>() : nullptr;
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

bool trueAt(const PreferenceTable& information, std::string_view key) {
  const auto* value = entry(information, key);
  const auto* flag = value ? value->as<bool>() : nullptr;
  return flag && *flag;
}

PlatformError updateError(std::int64_t code) { return PlatformError(std::string(ErrorDomain::updates), code); }

const char* choiceName(UpdateUserChoice choice) { return choice == UpdateUserChoice::install ? "install" : "dismiss"; }

}  // namespace

ScriptedUpdater::ScriptedUpdater(PreferenceTable information, std::weak_ptr<UpdateUserDriver> userDriver,
                                 std::weak_ptr<UpdaterDelegate> delegate)
    : information_(std::move(information)), userDriver_(std::move(userDriver)), delegate_(std::move(delegate)) {}

std::expected<void, PlatformError> ScriptedUpdater::start() {
  ++starts_;
  feedURL_ = textAt(information_, UpdateInformationKey::feedURL);
  publicKey_ = textAt(information_, UpdateInformationKey::publicKey);
  verifyBeforeExtraction_ = trueAt(information_, UpdateInformationKey::verifyBeforeExtraction);
  requireSignedFeed_ = trueAt(information_, UpdateInformationKey::requireSignedFeed);
  if (startFailure_) return std::unexpected(*startFailure_);
  if (!feedURL_) return std::unexpected(updateError(UpdateErrorCode::invalidFeedURL));
  if (!feedURL_->starts_with("https://")) return std::unexpected(updateError(UpdateErrorCode::insecureFeedURL));
  return {};
}

std::function<void(UpdateUserChoice)> ScriptedUpdater::choiceReply(std::string version) {
  return [log = log_, version = std::move(version)](UpdateUserChoice choice) {
    log->push_back(std::string(choiceName(choice)) + " " + version);
  };
}

std::function<void()> ScriptedUpdater::recorder(std::string answer) {
  return [log = log_, answer = std::move(answer)] { log->push_back(answer); };
}

bool ScriptedUpdater::beginCheck(UpdateCheckKind kind) {
  const auto receiver = delegate();
  if (!receiver || !receiver->mayPerformCheck(*this, kind)) return false;
  if (kind == UpdateCheckKind::userInitiated) {
    if (const auto driver = userDriver()) driver->userInitiatedCheckBegan(recorder("cancelled check"));
  }
  return true;
}

bool ScriptedUpdater::findUpdate(const UpdateItem& item, UpdateItemState state) {
  const auto driver = userDriver();
  if (!driver) return false;
  item_ = item;
  driver->updateFound(item, state, choiceReply(item.displayVersion));
  return true;
}

bool ScriptedUpdater::findNoUpdate() {
  const auto driver = userDriver();
  if (!driver) return false;
  driver->updateNotFound(updateError(UpdateErrorCode::noUpdate), recorder("acknowledged no update"));
  return true;
}

bool ScriptedUpdater::failWith(const PlatformError& error) {
  const auto driver = userDriver();
  if (!driver) return false;
  driver->updaterFailed(error, recorder("acknowledged error"));
  return true;
}

bool ScriptedUpdater::download(const UpdateItem& item) {
  item_ = item;
  if (const auto receiver = delegate()) {
    UpdateDownloadRequest request{"https://updates.invalid/" + item.version + ".zip", {}};
    receiver->willDownload(*this, item, request);
    request_ = std::move(request);
  }
  const auto driver = userDriver();
  if (!driver) return false;
  driver->downloadInitiated(recorder("cancelled download"));
  driver->downloadExpectsLength(1024);
  driver->downloadReceived(1024);
  driver->extractionStarted();
  driver->extractionProgressed(1.0);
  return true;
}

bool ScriptedUpdater::readyToInstall() {
  const auto driver = userDriver();
  if (!driver) return false;
  driver->readyToInstallAndRelaunch(choiceReply(item_ ? item_->displayVersion : std::string()));
  return true;
}

bool ScriptedUpdater::installOnQuit(const UpdateItem& item) {
  const auto receiver = delegate();
  if (!receiver) return false;
  item_ = item;
  return receiver->willInstallOnQuit(*this, item, recorder("install now " + item.displayVersion));
}

bool ScriptedUpdater::askToPostponeRelaunch(const UpdateItem& item) {
  const auto receiver = delegate();
  if (!receiver) return false;
  return receiver->shouldPostponeRelaunch(*this, item, recorder("continue " + item.displayVersion));
}

bool ScriptedUpdater::install(bool applicationTerminated) {
  const auto driver = userDriver();
  if (!driver) return false;
  driver->installing(applicationTerminated, recorder("retried termination"));
  return true;
}

bool ScriptedUpdater::installedAndRelaunched() {
  const auto driver = userDriver();
  if (!driver) return false;
  driver->installedAndRelaunched(true, recorder("acknowledged relaunch"));
  return true;
}

bool ScriptedUpdater::installationDismissed() {
  const auto driver = userDriver();
  if (!driver) return false;
  driver->installationDismissed();
  return true;
}

bool ScriptedUpdater::finishCycle(std::optional<PlatformError> error) {
  const auto receiver = delegate();
  if (!receiver) return false;
  receiver->cycleFinished(*this, error);
  return true;
}

bool ScriptedUpdater::askPermission() {
  const auto driver = userDriver();
  if (!driver) return false;
  driver->permissionRequested([log = log_](UpdatePermissionResponse response) {
    log->push_back(std::string(response.automaticUpdateChecks ? "checks on" : "checks off") +
                   (response.sendSystemProfile ? ", profile on" : ", profile off"));
  });
  return true;
}

std::optional<std::set<std::string>> ScriptedUpdater::askAllowedChannels() {
  const auto receiver = delegate();
  if (!receiver) return std::nullopt;
  return receiver->allowedChannels(*this);
}

std::optional<bool> ScriptedUpdater::askShouldPrompt() {
  const auto receiver = delegate();
  if (!receiver) return std::nullopt;
  return receiver->shouldPromptForPermission(*this);
}

void ScriptedUpdaters::plantBundle(std::string path, PreferenceTable information) {
  planted_.insert_or_assign(std::move(path), std::move(information));
}

std::shared_ptr<Updater> ScriptedUpdaters::makeUpdater(const std::string& hostBundle,
                                                       const std::string& applicationBundle,
                                                       std::weak_ptr<UpdateUserDriver> userDriver,
                                                       std::weak_ptr<UpdaterDelegate> delegate) {
  const auto found = planted_.find(hostBundle);
  auto updater = std::make_shared<ScriptedUpdater>(found == planted_.end() ? PreferenceTable{} : found->second,
                                                   std::move(userDriver), std::move(delegate));
  ++made_;
  last_ = updater;
  bundles_ = std::pair(hostBundle, applicationBundle);
  return updater;
}

}  // namespace VelunorPlatform::Simulated
