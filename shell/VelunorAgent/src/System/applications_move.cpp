#include "VelunorAgent/System/applications_move.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

#include "VelunorAgent/System/relaunch_helper.hpp"
#include "VelunorAgent/Workspace/running_applications.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"

namespace VelunorAgent {

namespace asio = boost::asio;
namespace Platform = VelunorPlatform;

namespace {

constexpr std::string_view quarantine = "com.apple.quarantine";
constexpr std::uint32_t strictFlags = Platform::CodeSigningFlag::checkAllArchitectures |
                                      Platform::CodeSigningFlag::checkNestedCode |
                                      Platform::CodeSigningFlag::strictValidate;
constexpr int noFollow = Platform::ExtendedAttributeOption::noFollow;

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string lastComponent(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the bundle at the path is intact and meets the requirement.
bool meets(Platform::CodeSigning& signing, const std::string& bundle, const Platform::CodeRequirement& requirement) {
  const auto code = signing.createStaticCode(bundle);
  return code && signing.checkStaticValidity(**code, strictFlags, &requirement).has_value();
}

}  // namespace

std::optional<ApplicationsMove::Signature> ApplicationsMove::Signature::of(Platform::CodeSigning& signing,
                                                                           const std::string& bundle) {
  const auto code = signing.createStaticCode(bundle);
  if (!code) return std::nullopt;
  auto requirement = signing.copyDesignatedRequirement(**code);
  if (!requirement) return std::nullopt;
  if (!signing.checkStaticValidity(**code, strictFlags, requirement->get())) return std::nullopt;
  auto text = signing.requirementText(**requirement);
  if (!text) return std::nullopt;
  return Signature{std::move(*requirement), std::move(*text)};
}

ApplicationsMove::ApplicationsMove(MoveFacilities facilities)
    : facilities_(facilities),
      bundle_(withoutTrailingSlash(facilities.host.mainBundlePath())),
      location_(classify(facilities.files, bundle_)) {}

InstallLocation ApplicationsMove::classify(Platform::Files& files, const std::string& bundle) {
  if (bundle.find("/AppTranslocation/") != std::string::npos) return InstallLocation::translocated();
  const auto facts = files.volumeFacts(bundle);
  if (!facts || !facts->readOnly || !facts->volume) return InstallLocation::installed();
  return InstallLocation::diskImage(*facts->volume);
}

std::optional<std::string> ApplicationsMove::build(Platform::Files& files, const std::string& bundle) {
  const auto information = files.informationTable(bundle + "/Contents/Info.plist");
  if (!information) return std::nullopt;
  const auto* version = Platform::entry(*information, "CFBundleVersion");
  if (!version) return std::nullopt;
  const auto* text = version->as<std::string>();
  if (!text) return std::nullopt;
  return *text;
}

std::optional<std::string> ApplicationsMove::place(MoveFacilities facilities, std::string source,
                                                   std::string destination, bool installedRuns) {
  auto& files = facilities.files;
  auto& signing = facilities.signing;
  const auto signature = Signature::of(signing, source);
  if (!signature) return std::nullopt;

  std::optional<std::string> installedBuild;
  bool quarantined = false;
  if (files.fileExists(destination)) {
    if (!meets(signing, destination, *signature->requirement)) return std::nullopt;
    installedBuild = build(files, destination).value_or("0");
    quarantined = files.extendedAttribute(destination, quarantine, noFollow).has_value();
  }
  const auto plan = decide(installedBuild, build(files, source).value_or("0"), quarantined, installedRuns);
  if (plan == MovePlan::openInstalled) return signature->text;

  const auto staging = parentOf(destination) + "/." + facilities.host.uuidText() + ".moving.app";
  const auto drop = [&] { (void)files.removeItem(staging); };
  if (!files.copyItem(source, staging)) {
    drop();
    return std::nullopt;
  }
  if (!meets(signing, staging, *signature->requirement)) {
    drop();
    return std::nullopt;
  }
  (void)files.removeExtendedAttribute(staging, quarantine, noFollow);
  if (const auto below = files.enumerate(staging))
    for (const auto& path : *below) (void)files.removeExtendedAttribute(path, quarantine, noFollow);

  std::optional<std::string> trashed;
  if (plan == MovePlan::replace) {
    auto moved = files.trashItem(destination);
    if (!moved) {
      drop();
      return std::nullopt;
    }
    trashed = std::move(*moved);
  }
  if (files.moveItem(staging, destination)) return signature->text;
  if (trashed && !files.fileExists(destination)) (void)files.moveItem(*trashed, destination);
  drop();
  return std::nullopt;
}

asio::awaitable<MoveOutcome> ApplicationsMove::moveAndRelaunch() {
  if (location_.kind == InstallLocation::Kind::installed) co_return MoveOutcome::failed;
  const std::string volume = location_.kind == InstallLocation::Kind::diskImage ? location_.volume : std::string();
  const std::string destination = "/Applications/" + lastComponent(bundle_);
  const bool installedRuns = WorkspaceRunningApplications::otherInstance(facilities_.workspace, destination);

  // The file work runs off the main thread; nothing else touches the
  // destination meanwhile.
  // The task reads the paths from this frame, which outlives it: the
  // compiler may destroy owning temporaries of an awaited expression twice.
  const auto* facilities = &facilities_;
  const auto* source = &bundle_;
  const auto* target = &destination;
  auto placement = [facilities, source, target, installedRuns]() -> asio::awaitable<std::optional<std::string>> {
    co_return place(*facilities, *source, *target, installedRuns);
  };
  const auto requirement = co_await asio::co_spawn(Platform::backgroundExecutor(facilities_.queue),
                                                   std::move(placement), asio::use_awaitable);
  if (!requirement) co_return MoveOutcome::failed;

  const auto started = facilities_.host.launchProcess(
      std::string(RelaunchHelper::shell), RelaunchHelper::arguments(),
      RelaunchHelper::environment(facilities_.host.processIdentifier(), destination, volume, *requirement));
  co_return started ? MoveOutcome::relaunching : MoveOutcome::failed;
}

}  // namespace VelunorAgent
