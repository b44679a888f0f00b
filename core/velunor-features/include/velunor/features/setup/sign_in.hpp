#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/snapshots/bootstrap_snapshot.hpp"
#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/setup/device_answers.hpp"
#include "velunor/features/setup/effect.hpp"
#include "velunor/features/setup/email.hpp"

namespace velunor::features::setup::sign_in {

// The requests the step makes; the first three are the browser routes.
enum class SignInOperation : std::uint8_t {
  google,
  apple,
  hosted,
  sendCode,
  verify,
  resend,
  sendNewCode,
  approve,
  checkDevice,
  signOut,
};

// The problems the step shows, one at a time.
enum class SignInNoticeKind : std::uint8_t {
  closedWindow,
  offline,
  serviceUnreachable,
  tooManyTries,
  invalidAddress,
  addressRejected,
  methodUnavailable,
  codeMismatch,
  codeExpired,
  tooManyWrongCodes,
  browserStepNeeded,
  buildCannotSignIn,
  signOutFailed,
  enrollmentFailed,
  deviceKeyLocked,
  deviceKeyUnavailable,
  deviceLimit,
  deletionPending,
};

using setup::DeviceAddition;
using setup::DeviceApprovalAnswer;
using setup::DeviceCheckAnswer;

// What the step tells the flow besides its requests.
struct SignInOutcome {
  enum class Kind : std::uint8_t {
    signedIn,
    signedOut,
    signInNeeded,
    reauthenticationRequired,
    approvalNeeded,
    adopted,
    deletionPending,
  };
  Kind kind = Kind::signedIn;
  // With `adopted` only.
  std::optional<client::snapshots::BootstrapSnapshot> bootstrap;
};

struct SignInActions {
  effect::SetupEffects calls;
  std::vector<SignInOutcome> outcomes;
};

// How a failure shows: the notice (or none), the screen, whether the typed
// code goes, and whether it means the account is being deleted.
struct Resolution {
  std::optional<SignInNoticeKind> notice;
  generated::SetupSignInScreen screen = generated::SetupSignInScreen::welcome;
  bool clear_code = false;
  bool deletion_pending = false;
  friend bool operator==(const Resolution&, const Resolution&) = default;
};

Resolution resolve(const client::error::ClientError& error, SignInOperation operation,
                   generated::SetupSignInScreen return_screen);

// What the setup knows when it builds the step.
struct SignInFacts {
  bool has_device_gate = false;
  bool privacy_link = false;
  bool account_link = false;
  bool terms_link = false;
  bool phone = false;
};

// The sign-in page: signs the user in, checks that this device is enrolled
// with the account and asks to add it when it is not, signs out, and turns
// every failure of those into one notice with one way out. Every answer is
// taken only with the generation its request carried.
class SignIn {
 public:
  explicit SignIn(SignInFacts facts) : facts_(facts) {}

  generated::SignInPage page() const;
  std::vector<generated::SetupScreenControl> controls() const;
  // The notice with its action, whose ids start with `id`.
  std::optional<generated::SetupScreenNotice> notice(std::string_view id) const;

  // The identity check the flow starts with.
  void start(SignInActions& out);
  void perform(const generated::SetupSignInIntent& intent, SignInActions& out);
  void set_address(std::string_view text);
  void enter_code(std::string_view text, SignInActions& out);
  void sign_out(SignInActions& out);
  void require_enrollment(SignInActions& out);
  void require_reauthentication();
  // After require_reauthentication, when the account is being deleted.
  void show_deletion_pending() { notice_ = SignInNoticeKind::deletionPending; }

  void identity_checked(std::uint64_t generation, bool google, bool apple, bool signed_in, SignInActions& out);
  void providers_known(bool google, bool apple);
  void signed_in(std::uint64_t generation, std::optional<client::error::IdentityFailure> failure,
                 std::optional<generated::BrowserRoute> route, SignInActions& out);
  void code_sent(std::uint64_t generation, std::expected<email::EmailAttempt, client::error::IdentityFailure> answer,
                 std::string_view address, SignInActions& out);
  void code_resent(std::uint64_t generation, std::optional<client::error::IdentityFailure> failure, SignInActions& out);
  void signed_out(std::uint64_t generation, const std::optional<client::error::ClientError>& failure,
                  SignInActions& out);
  void device_checked(std::uint64_t generation, const DeviceCheckAnswer& answer, SignInActions& out);
  void device_approved(std::uint64_t generation, const DeviceApprovalAnswer& answer, SignInActions& out);

  bool signing_out() const noexcept { return pending_ == SignInOperation::signOut; }
  std::uint64_t generation() const noexcept { return generation_; }
  generated::SetupSignInScreen screen() const noexcept { return screen_; }

 private:
  using Screen = generated::SetupSignInScreen;

  struct ControlList;

  bool blocked() const noexcept;
  // Neither an operation under way nor a notice that stops every step: the
  // buttons and the fields take input.
  bool accepts_input() const noexcept;
  // The code's notice says it can no longer be used: no code is typed or
  // sent again.
  bool code_stopped() const noexcept;
  // The screen's buttons, in their order.
  void screen_controls(ControlList& list) const;
  // The welcome's ways to sign in: the offered providers, then email.
  void welcome_controls(ControlList& list) const;
  // A control's marks: quit enabled whatever the notice, busy while the
  // operation it started is under way, and whether it cancels.
  void settle(generated::SetupScreenControl& control) const;
  // Each screen's words and fields.
  void welcome_page(generated::SignInPage& page) const;
  void email_page(generated::SignInPage& page) const;
  void code_page(generated::SignInPage& page) const;
  void approval_page(generated::SignInPage& page) const;
  bool offered(const generated::SetupSignInIntent& intent) const;
  std::optional<generated::SetupScreenControl> notice_action(std::string_view id) const;
  void show(Screen screen);
  void begin(SignInOperation operation);
  void browse(const generated::BrowserRoute& route, SignInActions& out);
  void send_code(SignInOperation operation, SignInActions& out);
  void resend(SignInActions& out);
  void verify(SignInActions& out);
  void approve(SignInActions& out);
  void sign_out_now(SignInActions& out);
  void repeat_last(SignInActions& out);
  void finish_sign_in(bool fresh, effect::CheckMode mode, SignInActions& out);
  void fail(const client::error::ClientError& error, SignInOperation operation, Screen return_screen);
  void device_failed(const client::error::ClientError& error, SignInOperation operation, Screen screen,
                     SignInActions& out);

  SignInFacts facts_;
  bool google_offered_ = false;
  bool apple_offered_ = false;
  std::uint64_t generation_ = 0;
  Screen screen_ = Screen::starting;
  Screen return_screen_ = Screen::starting;
  std::optional<SignInOperation> pending_;
  std::optional<SignInOperation> last_;
  std::optional<SignInNoticeKind> notice_;
  std::string address_;
  std::string code_;
  std::string sent_to_;
  std::optional<email::EmailAttempt> attempt_;
  std::optional<generated::ThisDevice> device_;
  std::optional<std::int64_t> device_limit_;
  bool fresh_ = false;
  effect::CheckMode check_mode_ = effect::CheckMode::interactive;
};

}  // namespace velunor::features::setup::sign_in
