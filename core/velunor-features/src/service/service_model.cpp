#include "velunor/features/service/service_model.hpp"

#include <ostream>
#include <type_traits>
#include <utility>

namespace velunor::features::service {

namespace {

namespace wire = protocol::generated;
using client::error::ClientError;
using client::error::LocalFailure;
using ports::ShellDestination;

// A failure that means this Mac is not, or no longer, an enrolled device.
bool asks_enrolment(const ClientError& error) noexcept {
  if (const auto* local = error.as<ClientError::Local>()) return local->failure == LocalFailure::notEnrolled;
  const auto* api = error.as<ClientError::Api>();
  if (api == nullptr) return false;
  const auto* proof = std::get_if<wire::DeviceProofRejected>(&api->body.value());
  if (proof == nullptr) return false;
  const auto reason = proof->reason().value();
  return reason == wire::DeviceProofRejectedReason::unknownDevice ||
         reason == wire::DeviceProofRejectedReason::principalMismatch;
}

std::optional<ServiceBanner> banner_of_level(std::uint8_t level) noexcept {
  switch (level) {
    case 1:
      return ServiceBanner::unavailable;
    case 2:
      return ServiceBanner::maintenance;
    case 3:
      return ServiceBanner::slow;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string sentence(ServiceBanner banner) {
  switch (banner) {
    case ServiceBanner::updateRequired:
      return "Update Velunor to carry on";
    case ServiceBanner::unavailable:
      return "Transcription isn't working right now. Velunor will say when a dictation fails.";
    case ServiceBanner::maintenance:
      return "Velunor's service is being updated. Dictation may stop for a few minutes.";
    case ServiceBanner::slow:
      return "Transcription is taking longer than usual. Dictation still works.";
  }
  return {};
}

std::vector<ShellDestination> ServiceModel::reduce(ServiceInput input) {
  std::vector<ShellDestination> open;
  // Emits `destination` when its latch is clear, and sets the latch.
  const auto once = [&open](bool& sent, ShellDestination destination) {
    if (sent) return;
    sent = true;
    open.push_back(destination);
  };
  std::visit(
      [&](auto& in) {
        using In = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<In, ServiceInput::Failed>) {
          if (asks_enrolment(in.error) && may_ask_account()) once(enrolment_sent_, ShellDestination::enrollment);
        } else if constexpr (std::is_same_v<In, ServiceInput::Intent>) {
          if (in.intent == ServiceIntent::howToUpdate && banner_ == ServiceBanner::updateRequired) {
            open.push_back(ShellDestination::update);
          }
        } else if constexpr (std::is_same_v<In, ServiceInput::Notice>) {
          notice_ = std::move(in.notice);
          refresh();
        } else if constexpr (std::is_same_v<In, ServiceInput::NoticeCleared>) {
          notice_.reset();
          refresh();
        } else if constexpr (std::is_same_v<In, ServiceInput::Event>) {
          if (in.kind == 1) {
            reauthentication_sent_ = enrolment_sent_ = deletion_sent_ = false;
          } else if (in.kind == 3) {
            if (may_ask_account()) once(reauthentication_sent_, ShellDestination::reauthenticate);
          } else if (in.kind == 4) {
            update_latch_ = true;
            refresh();
          } else if (in.kind >= 9) {
            once(deletion_sent_, ShellDestination::deletionPending);
          }
        } else if constexpr (std::is_same_v<In, ServiceInput::EnrolmentCleared>) {
          enrolment_sent_ = false;
        } else if constexpr (std::is_same_v<In, ServiceInput::UpdateRequired>) {
          update_latch_ = true;
          refresh();
        } else if constexpr (std::is_same_v<In, ServiceInput::Registration>) {
          signed_out_ = in.signed_out;
        } else if constexpr (std::is_same_v<In, ServiceInput::SignedOut>) {
          // Everything of the account goes; the update latch is the build's.
          notice_.reset();
          reauthentication_sent_ = enrolment_sent_ = deletion_sent_ = false;
          email_.reset();
          refresh();
        } else {
          static_assert(std::is_same_v<In, ServiceInput::Email>);
          email_ = std::move(in.email);
        }
      },
      input.value);
  return open;
}

void ServiceModel::refresh() {
  const bool notice_update = notice_ && std::holds_alternative<ServiceNotice::UpdateRequired>(notice_->value);
  if (update_latch_ || notice_update) {
    banner_ = ServiceBanner::updateRequired;
    update_required_ = true;
    return;
  }
  update_required_ = false;
  if (notice_) {
    banner_ = banner_of_level(std::get<ServiceNotice::Condition>(notice_->value).level);
  } else {
    banner_.reset();
  }
}

ServiceState ServiceModel::state() const {
  ServiceState state;
  state.banner = banner_;
  if (banner_) state.banner_sentence = sentence(*banner_);
  if (banner_ == ServiceBanner::updateRequired) {
    state.banner_control = generated::ServiceControl{"banner.update", "How to update",
                                                     generated::ControlRole{generated::ControlRole::secondary{}},
                                                     ServiceIntent::howToUpdate};
  }
  state.update_required = update_required_;
  state.email = email_;
  return state;
}

std::ostream& operator<<(std::ostream& out, const ServiceInput& input) {
  std::visit(
      [&out](const auto& in) {
        using In = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<In, ServiceInput::Failed>) {
          out << "Failed(" << in.error << ")";
        } else if constexpr (std::is_same_v<In, ServiceInput::Intent>) {
          out << "Intent(" << static_cast<int>(in.intent) << ")";
        } else if constexpr (std::is_same_v<In, ServiceInput::Notice>) {
          out << "Notice";
        } else if constexpr (std::is_same_v<In, ServiceInput::NoticeCleared>) {
          out << "NoticeCleared";
        } else if constexpr (std::is_same_v<In, ServiceInput::Event>) {
          out << "Event(" << in.kind << ")";
        } else if constexpr (std::is_same_v<In, ServiceInput::EnrolmentCleared>) {
          out << "EnrolmentCleared";
        } else if constexpr (std::is_same_v<In, ServiceInput::UpdateRequired>) {
          out << "UpdateRequired";
        } else if constexpr (std::is_same_v<In, ServiceInput::Registration>) {
          out << "Registration(" << in.signed_out << ")";
        } else if constexpr (std::is_same_v<In, ServiceInput::SignedOut>) {
          out << "SignedOut";
        } else {
          out << (in.email ? "Email([REDACTED])" : "Email(none)");
        }
      },
      input.value);
  return out;
}

}  // namespace velunor::features::service
