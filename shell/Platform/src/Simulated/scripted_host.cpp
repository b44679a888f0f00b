#include "VelunorPlatform/Simulated/scripted_host.hpp"

#include <cstdio>

namespace VelunorPlatform::Simulated {

std::optional<std::string> ScriptedHost::processorModelName() {
  std::lock_guard lock(mutex_);
  return processorModelName_;
}

SystemRelease ScriptedHost::systemRelease() {
  std::lock_guard lock(mutex_);
  return release_;
}

OperatingSystemVersion ScriptedHost::operatingSystemVersion() {
  std::lock_guard lock(mutex_);
  return version_;
}

std::string ScriptedHost::hostName() {
  std::unique_lock lock(mutex_);
  hostNameReleased_.wait(lock, [this] { return !hostNameHeld_; });
  return hostName_;
}

std::int32_t ScriptedHost::processIdentifier() {
  std::lock_guard lock(mutex_);
  return pid_;
}

std::string ScriptedHost::uuidText() {
  std::lock_guard lock(mutex_);
  const auto n = ++uuids_;
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012llX", static_cast<unsigned long long>(n));
  return text;
}

void ScriptedHost::setProcessorModelName(std::optional<std::string> bytes) {
  std::lock_guard lock(mutex_);
  processorModelName_ = std::move(bytes);
}

void ScriptedHost::setSystemRelease(SystemRelease release) {
  std::lock_guard lock(mutex_);
  release_ = std::move(release);
}

void ScriptedHost::setOperatingSystemVersion(OperatingSystemVersion version) {
  std::lock_guard lock(mutex_);
  version_ = version;
}

void ScriptedHost::setHostName(std::string name) {
  std::lock_guard lock(mutex_);
  hostName_ = std::move(name);
}

void ScriptedHost::holdHostName() {
  std::lock_guard lock(mutex_);
  hostNameHeld_ = true;
}

void ScriptedHost::releaseHostName() {
  {
    std::lock_guard lock(mutex_);
    hostNameHeld_ = false;
  }
  hostNameReleased_.notify_all();
}

}  // namespace VelunorPlatform::Simulated
