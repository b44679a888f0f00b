#include "velunor/features/setup/sign_in.hpp"

#include <algorithm>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/setup/state.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::setup::sign_in {

namespace {

namespace g = generated;
namespace pg = protocol::generated;
namespace copy = protocol::copy;
using client::error::ClientError;
using client::error::IdentityFailure;
using client::error::LocalFailure;
using effect::SetupEffect;
using Screen = g::SetupSignInScreen;
using Kind = SignInNoticeKind;
using Op = SignInOperation;
using I = g::SetupSignInIntent;

bool device_operation(Op op) { return op == Op::approve || op == Op::checkDevice; }
bool social_operation(Op op) { return op == Op::google || op == Op::apple; }

std::optional<Op> route_operation(const g::BrowserRoute& route) {
  if (std::holds_alternative<g::BrowserRoute::hosted>(route.value)) return Op::hosted;
  return std::get<g::BrowserRoute::social>(route.value).provider == g::BrowserProvider::google ? Op::google : Op::apple;
}

g::BrowserRoute operation_route(Op op) {
  switch (op) {
    case Op::google:
      return {g::BrowserRoute::social{g::BrowserProvider::google}};
    case Op::apple:
      return {g::BrowserRoute::social{g::BrowserProvider::apple}};
    default:
      return {g::BrowserRoute::hosted{}};
  }
}

I browser(Op op) { return {I::browser{operation_route(op)}}; }

g::SetupScreenIntent wrap(I intent) { return state::screen_intent(std::move(intent)); }

// On a Linux desktop the code comes from the embedded service, which has
// no mail to send: it shows the code in a notification on this computer.
bool code_on_this_computer() { return copy::vocabulary() != copy::Vocabulary::mac; }

}  // namespace

// The controls a screen offers, each enabled when the page takes input.
struct SignIn::ControlList {
  std::vector<g::SetupScreenControl> controls;
  bool enabled;
  void add(std::string_view id, std::string_view title, g::ControlRole role, I intent) {
    controls.push_back(state::control(id, title, std::move(role), wrap(std::move(intent)), enabled));
  }
};

namespace {

Resolution with(Screen screen, std::optional<Kind> kind, bool clear_code = false) {
  return Resolution{kind, screen, clear_code, false};
}

Resolution resolve_api(const pg::ApiError& body, bool device, Screen back) {
  if (!device) return with(back, Kind::serviceUnreachable);
  return std::visit(
      [&](const auto& refusal) -> Resolution {
        using T = std::decay_t<decltype(refusal)>;
        if constexpr (std::is_same_v<T, pg::Conflict>) {
          if (refusal.reason().value() == pg::ConflictReason::deviceAlreadyEnrolled) {
            return with(Screen::signedOut, std::nullopt);
          }
        } else if constexpr (std::is_same_v<T, pg::DeviceProofRejected>) {
          if (refusal.reason().value() == pg::DeviceProofRejectedReason::deviceRevoked) {
            return with(Screen::signedOut, std::nullopt);
          }
        } else if constexpr (std::is_same_v<T, pg::Forbidden>) {
          if (refusal.reason().value() == pg::ForbiddenReason::accountDeletionPending) {
            return Resolution{std::nullopt, back, false, true};
          }
        } else if constexpr (std::is_same_v<T, pg::LimitExceeded>) {
          if (refusal.resource().value() == pg::LimitExceededResource::devices) return with(back, Kind::deviceLimit);
        }
        return with(back, Kind::enrollmentFailed);
      },
      body.value());
}

Resolution resolve_identity(IdentityFailure failure, Op op, Screen back) {
  const bool device = device_operation(op);
  switch (failure) {
    case IdentityFailure::signedOut:
      return with(device ? Screen::signedOut : Screen::welcome, std::nullopt);
    case IdentityFailure::cancelled:
      return with(back, device ? Kind::enrollmentFailed : Kind::closedWindow);
    case IdentityFailure::offline:
      return with(back, Kind::offline);
    case IdentityFailure::unavailable:
    case IdentityFailure::inProgress:
      return with(back, Kind::serviceUnreachable);
    case IdentityFailure::rateLimited:
      return with(back, Kind::tooManyTries);
    case IdentityFailure::codeIncorrect:
      return with(Screen::code, Kind::codeMismatch, true);
    case IdentityFailure::codeExpired:
      return with(Screen::code, Kind::codeExpired, true);
    case IdentityFailure::tooManyAttempts:
      return with(back, Kind::tooManyWrongCodes, true);
    case IdentityFailure::emailRejected:
      if (!device && social_operation(op)) return with(Screen::welcome, Kind::methodUnavailable);
      return with(Screen::emailEntry, Kind::addressRejected);
    case IdentityFailure::rejected:
      if (!device && social_operation(op)) return with(Screen::welcome, Kind::methodUnavailable);
      return with(back, Kind::browserStepNeeded);
    case IdentityFailure::requiresHostedSignIn:
      return with(back, Kind::browserStepNeeded);
    case IdentityFailure::misconfigured:
      return with(back, Kind::buildCannotSignIn);
    case IdentityFailure::storage:
      return with(back, Kind::signOutFailed);
  }
  return with(back, Kind::serviceUnreachable);
}

}  // namespace

Resolution resolve(const ClientError& error, Op operation, Screen return_screen) {
  const bool device = device_operation(operation);
  if (const auto* identity = error.as<ClientError::Identity>()) {
    return resolve_identity(identity->failure, operation, return_screen);
  }
  if (const auto* local = error.as<ClientError::Local>()) {
    if (!device) return with(return_screen, Kind::serviceUnreachable);
    if (local->failure == LocalFailure::deviceKeyLocked) return with(return_screen, Kind::deviceKeyLocked);
    if (local->failure == LocalFailure::deviceKeyUnavailable) return with(return_screen, Kind::deviceKeyUnavailable);
    return with(return_screen, Kind::enrollmentFailed);
  }
  if (error.is<ClientError::Cancelled>()) {
    return with(return_screen, device ? std::optional(Kind::enrollmentFailed) : std::nullopt);
  }
  if (const auto* api = error.as<ClientError::Api>()) return resolve_api(api->body, device, return_screen);
  return with(return_screen, device ? Kind::enrollmentFailed : Kind::serviceUnreachable);
}

// ---- The page -------------------------------------------------------------------

bool SignIn::blocked() const noexcept {
  return notice_ == Kind::buildCannotSignIn || notice_ == Kind::deviceKeyUnavailable;
}

bool SignIn::accepts_input() const noexcept { return !pending_ && !blocked(); }

bool SignIn::code_stopped() const noexcept {
  return notice_ == Kind::codeExpired || notice_ == Kind::tooManyWrongCodes;
}

void SignIn::welcome_controls(ControlList& list) const {
  const auto google = [&] {
    list.add("setup.signIn.google", "Continue with Google", state::secondary(), browser(Op::google));
  };
  const auto apple = [&] {
    list.add("setup.signIn.apple", "Continue with Apple", state::secondary(), browser(Op::apple));
  };
  if (facts_.phone) {
    if (apple_offered_) apple();
    if (google_offered_ && apple_offered_) google();
  } else {
    if (google_offered_) google();
    if (apple_offered_) apple();
  }
  list.add("setup.signIn.email", "Continue with email", state::secondary(), {I::chooseEmail{}});
  list.controls.front().role = state::primary();
}

void SignIn::screen_controls(ControlList& list) const {
  switch (screen_) {
    case Screen::starting:
      break;
    case Screen::welcome:
      welcome_controls(list);
      break;
    case Screen::emailEntry:
      list.add("setup.signIn.back", "Back", state::quiet(), {I::back{}});
      list.add("setup.signIn.sendCode", "Send code", state::primary(), {I::sendCode{}});
      break;
    case Screen::code:
      list.add("setup.signIn.useDifferentAddress", "Use a different address", state::quiet(),
               {I::useDifferentAddress{}});
      list.add("setup.signIn.sendAgain", "Send it again", state::quiet(), {I::sendAgain{}});
      if (code_stopped()) list.controls.back().enabled = false;
      break;
    case Screen::enrolling:
      if (notice_ == Kind::deviceLimit) {
        list.add("setup.signIn.useDifferentAccount", "Use a different account", state::quiet(), {I::signOut{}});
        if (facts_.account_link) {
          list.add("setup.signIn.manageAccount", "Manage account", state::secondary(), {I::manageAccount{}});
        }
      }
      break;
    case Screen::approval:
      list.add("setup.signIn.notNow", "Not now", state::quiet(), {I::notNow{}});
      list.add("setup.signIn.addThisMac",
               facts_.phone ? copy::sign_in_phone_add_this_iphone() : copy::worded("Add this {computer}"),
               state::primary(), {I::addThisDevice{}});
      break;
    case Screen::signedIn:
      list.add("setup.signIn.signOut", "Sign out", state::quiet(), {I::signOut{}});
      break;
    case Screen::signedOut:
      if (!facts_.phone) list.add("setup.signIn.quit", "Quit", state::quiet(), {I::quit{}});
      list.add("setup.signIn.signInAgain", "Sign in", state::primary(), {I::signInAgain{}});
      break;
  }
}

void SignIn::settle(g::SetupScreenControl& c) const {
  const auto& intent = std::get<g::SetupScreenIntent::signIn>(c.intent.value).intent;
  const bool quit = std::holds_alternative<I::quit>(intent.value);
  if (quit) c.enabled = !pending_;
  if (pending_) {
    const Op op = *pending_;
    if (const auto* b = std::get_if<I::browser>(&intent.value)) {
      c.busy = route_operation(b->route) == op;
    } else if (std::holds_alternative<I::sendCode>(intent.value)) {
      c.busy = op == Op::sendCode;
    } else if (std::holds_alternative<I::sendAgain>(intent.value)) {
      c.busy = op == Op::resend;
    } else if (std::holds_alternative<I::addThisDevice>(intent.value)) {
      c.busy = op == Op::approve;
    } else if (std::holds_alternative<I::signOut>(intent.value) || std::holds_alternative<I::notNow>(intent.value)) {
      c.busy = op == Op::signOut;
    }
  }
  c.cancels = quit || std::holds_alternative<I::back>(intent.value) || std::holds_alternative<I::notNow>(intent.value);
}

std::vector<g::SetupScreenControl> SignIn::controls() const {
  ControlList list{{}, accepts_input()};
  screen_controls(list);
  for (auto& c : list.controls) settle(c);
  return std::move(list.controls);
}

std::optional<g::SetupScreenControl> SignIn::notice_action(std::string_view id) const {
  if (!notice_) return std::nullopt;
  std::optional<I> intent;
  switch (*notice_) {
    case Kind::offline:
    case Kind::serviceUnreachable:
    case Kind::tooManyTries:
    case Kind::signOutFailed:
    case Kind::enrollmentFailed:
    case Kind::deviceKeyLocked:
    case Kind::deviceLimit:
      intent = I{I::tryAgain{}};
      break;
    case Kind::codeExpired:
      intent = I{I::sendNewCode{}};
      break;
    case Kind::tooManyWrongCodes:
      intent = I{I::useDifferentAddress{}};
      break;
    case Kind::browserStepNeeded:
      intent = browser(Op::hosted);
      break;
    case Kind::buildCannotSignIn:
    case Kind::deviceKeyUnavailable:
      intent = facts_.phone ? I{I::tryAgain{}} : I{I::quit{}};
      break;
    case Kind::deletionPending:
      intent = I{I::manageAccount{}};
      break;
    default:
      return std::nullopt;
  }
  const auto screen_intent = wrap(*intent);
  const auto present = controls();
  if (std::ranges::any_of(present, [&](const auto& c) { return c.intent == screen_intent; })) return std::nullopt;
  if (std::holds_alternative<I::manageAccount>(intent->value) && !facts_.account_link) return std::nullopt;
  if (std::holds_alternative<I::tryAgain>(intent->value) && screen_ == Screen::approval && !blocked()) {
    return std::nullopt;
  }
  std::string_view suffix;
  std::string_view title;
  if (std::holds_alternative<I::browser>(intent->value)) {
    suffix = "continueInBrowser", title = "Continue in your browser";
  } else if (std::holds_alternative<I::useDifferentAddress>(intent->value)) {
    suffix = "useDifferentAddress", title = "Use a different address";
  } else if (std::holds_alternative<I::sendNewCode>(intent->value)) {
    suffix = "sendNewCode", title = "Send a new code";
  } else if (std::holds_alternative<I::tryAgain>(intent->value)) {
    suffix = "tryAgain", title = "Try again";
  } else if (std::holds_alternative<I::quit>(intent->value)) {
    suffix = "quit", title = "Quit";
  } else {
    suffix = "manageAccount", title = "Manage account";
  }
  const bool primary_role = facts_.phone && std::holds_alternative<I::sendNewCode>(intent->value);
  return state::control(std::string(id) + "." + std::string(suffix), title,
                        primary_role ? state::primary() : state::secondary(), screen_intent, !pending_);
}

std::optional<g::SetupScreenNotice> SignIn::notice(std::string_view id) const {
  if (!notice_) return std::nullopt;
  const bool phone = facts_.phone;
  std::string message;
  switch (*notice_) {
    case Kind::closedWindow:
      message = "You closed the sign-in window.";
      break;
    case Kind::offline:
      message = phone ? copy::sign_in_phone_offline() : copy::computer_offline();
      break;
    case Kind::serviceUnreachable:
      message = "Velunor can't reach its sign-in service right now.";
      break;
    case Kind::tooManyTries:
      message = "Too many tries in a row. Wait a moment, then try again.";
      break;
    case Kind::invalidAddress:
      message = "That doesn't look like an email address.";
      break;
    case Kind::addressRejected:
      message = "Velunor can't use this address. Try another one.";
      break;
    case Kind::methodUnavailable:
      message = "That way of signing in isn't available. Continue with email instead.";
      break;
    case Kind::codeMismatch:
      message = "That code didn't match. Type it again.";
      break;
    case Kind::codeExpired:
      message = phone ? copy::sign_in_phone_code_expired() : "That code has expired.";
      break;
    case Kind::tooManyWrongCodes:
      message = "Too many wrong codes for this address.";
      break;
    case Kind::browserStepNeeded:
      message = "This account needs one more step in your browser.";
      break;
    case Kind::buildCannotSignIn:
      message = "This build of Velunor can't sign in.";
      break;
    case Kind::signOutFailed:
      message = "Velunor couldn't finish signing out.";
      break;
    case Kind::enrollmentFailed:
      message = phone ? copy::sign_in_phone_enrollment_failed()
                      : copy::worded("Velunor couldn't add this {computer} to your account.");
      break;
    case Kind::deviceKeyLocked:
      message = phone ? copy::sign_in_phone_device_key_locked() : copy::device_key_locked();
      break;
    case Kind::deviceKeyUnavailable:
      message = phone ? copy::sign_in_phone_device_key_unavailable() : copy::device_key_unavailable();
      break;
    case Kind::deviceLimit:
      if (!device_limit_) return std::nullopt;
      message = phone ? copy::device_limit_phone_reached(*device_limit_) : copy::device_limit_reached(*device_limit_);
      break;
    case Kind::deletionPending:
      message = "Your account is being deleted.";
      break;
  }
  return g::SetupScreenNotice{std::string(id), std::move(message), notice_action(id)};
}

void SignIn::welcome_page(g::SignInPage& page) const {
  page.heading = "Talk instead of typing";
  page.body = !context::talk_keys_heard() ? "Say what you mean, and Velunor writes it properly into whatever app "
                                            "you're in."
              : copy::x11_programs_only()
                  ? copy::x11_programs_only_welcome()
                  : "Hold one key, say what you mean, and Velunor writes it properly into whatever app you're in.";
  page.terms = "By continuing you agree to the terms and the privacy notice.";
  if (facts_.privacy_link) {
    page.privacy_notice = state::control("setup.signIn.privacyNotice", "Privacy notice", state::quiet(),
                                         wrap({I::privacyNotice{}}), true);
  }
  if (facts_.terms_link) {
    page.terms_link = state::control("setup.signIn.terms", "Terms", state::quiet(), wrap({I::terms{}}), true);
  }
  if (facts_.phone) page.badge = copy::sign_in_phone_welcome_badge();
}

void SignIn::email_page(g::SignInPage& page) const {
  const bool phone = facts_.phone;
  page.heading = phone ? copy::sign_in_phone_email_heading() : "Continue with email";
  page.body = phone                     ? copy::sign_in_phone_email_body()
              : code_on_this_computer() ? copy::worded("This {computer} will show a six-digit code for this address.")
                                        : "We'll send a six-digit code to this address.";
  page.address = g::AddressField{"Email address", "name@example.com", address_, accepts_input()};
}

void SignIn::code_page(g::SignInPage& page) const {
  if (code_on_this_computer()) {
    // The address is appended, not worded: it is the person's own text.
    page.heading = "Check your notifications";
    page.body = copy::worded("A notification on this {computer} shows the six-digit code for ") + sent_to_ + ".";
  } else {
    page.heading = "Check your email";
    page.body = copy::sign_in_code_sent(sent_to_);
  }
  page.code = g::CodeField{facts_.phone ? copy::sign_in_phone_code_label() : "Verification code", code_,
                           static_cast<std::uint32_t>(email::EmailCode::length), accepts_input() && !code_stopped()};
}

void SignIn::approval_page(g::SignInPage& page) const {
  if (facts_.phone) {
    page.heading = copy::sign_in_phone_approve_heading();
    if (device_) {
      page.body = copy::sign_in_phone_approve_body();
      page.device = g::SetupDevice{device_->name, device_->system};
      page.points = {copy::sign_in_phone_approve_point_sync(), copy::sign_in_phone_approve_point_remove()};
    }
    return;
  }
  page.heading = copy::worded("Add this {computer} to your account");
  if (!device_) return;
  if (!device_->system) {
    page.body = copy::sign_in_approve_body_name_only(device_->name);
  } else if (!device_->chip) {
    page.body = copy::sign_in_approve_body_without_chip(device_->name, *device_->system);
  } else {
    page.body = copy::sign_in_approve_body(device_->name, *device_->chip, *device_->system);
  }
}

g::SignInPage SignIn::page() const {
  g::SignInPage page{};
  page.screen = screen_;
  page.controls = controls();
  page.notice = notice("setup.signIn.notice");
  switch (screen_) {
    case Screen::starting:
    case Screen::signedIn:
      break;
    case Screen::welcome:
      welcome_page(page);
      break;
    case Screen::emailEntry:
      email_page(page);
      break;
    case Screen::code:
      code_page(page);
      break;
    case Screen::enrolling:
      page.spinner = pending_ == Op::checkDevice;
      break;
    case Screen::approval:
      approval_page(page);
      break;
    case Screen::signedOut:
      page.heading = "Sign in again to keep dictating";
      page.body =
          facts_.phone
              ? copy::sign_in_phone_signed_out_body()
              : copy::worded(
                    "This {computer} was removed from your account, or its sign-in expired. Your dictionary is safe.");
      break;
  }
  return page;
}

// ---- Intents --------------------------------------------------------------------

bool SignIn::offered(const I& intent) const {
  const auto wrapped = wrap(intent);
  if (state::offers(controls(), wrapped)) return true;
  const auto shown = notice("setup.signIn.notice");
  if (shown && state::offers(shown->action, wrapped)) return true;
  if (screen_ == Screen::welcome) {
    if (facts_.privacy_link && std::holds_alternative<I::privacyNotice>(intent.value)) return true;
    if (facts_.terms_link && std::holds_alternative<I::terms>(intent.value)) return true;
  }
  return false;
}

void SignIn::perform(const I& intent, SignInActions& out) {
  if (!offered(intent)) return;
  std::visit(
      [&](const auto& i) {
        using T = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<T, I::browser>) {
          browse(i.route, out);
        } else if constexpr (std::is_same_v<T, I::chooseEmail> || std::is_same_v<T, I::useDifferentAddress>) {
          show(Screen::emailEntry);
        } else if constexpr (std::is_same_v<T, I::back> || std::is_same_v<T, I::signInAgain>) {
          show(Screen::welcome);
        } else if constexpr (std::is_same_v<T, I::sendCode>) {
          send_code(Op::sendCode, out);
        } else if constexpr (std::is_same_v<T, I::sendAgain>) {
          resend(out);
        } else if constexpr (std::is_same_v<T, I::sendNewCode>) {
          send_code(Op::sendNewCode, out);
        } else if constexpr (std::is_same_v<T, I::tryAgain>) {
          repeat_last(out);
        } else if constexpr (std::is_same_v<T, I::signOut> || std::is_same_v<T, I::notNow>) {
          sign_out_now(out);
        } else if constexpr (std::is_same_v<T, I::quit>) {
          out.calls.push_back(SetupEffect::Signal{g::SetupSignal::quit});
        } else if constexpr (std::is_same_v<T, I::addThisDevice>) {
          approve(out);
        } else if constexpr (std::is_same_v<T, I::privacyNotice>) {
          out.calls.push_back(SetupEffect::OpenPrivacyNotice{});
        } else if constexpr (std::is_same_v<T, I::terms>) {
          out.calls.push_back(SetupEffect::OpenTerms{});
        } else if constexpr (std::is_same_v<T, I::manageAccount>) {
          out.calls.push_back(SetupEffect::OpenManageAccount{});
        }
      },
      intent.value);
}

void SignIn::show(Screen screen) {
  notice_.reset();
  code_.clear();
  if (screen != Screen::approval) device_.reset();
  if (screen != Screen::code) attempt_.reset();
  screen_ = screen;
}

void SignIn::begin(Op operation) {
  ++generation_;
  return_screen_ = screen_;
  pending_ = operation;
  last_ = operation;
  notice_.reset();
}

void SignIn::browse(const g::BrowserRoute& route, SignInActions& out) {
  if (pending_) return;
  begin(*route_operation(route));
  out.calls.push_back(SetupEffect::BrowserSignIn{generation_, route});
}

void SignIn::send_code(Op operation, SignInActions& out) {
  const auto checked = email::EmailAddressInput::checked(address_);
  if (!checked) {
    notice_ = Kind::invalidAddress;
    return;
  }
  if (pending_) return;
  begin(operation);
  out.calls.push_back(SetupEffect::StartEmailCode{generation_, *checked, *checked, operation == Op::sendNewCode});
}

void SignIn::resend(SignInActions& out) {
  if (!attempt_ || pending_) return;
  begin(Op::resend);
  out.calls.push_back(SetupEffect::ResendEmailCode{generation_, *attempt_});
}

void SignIn::verify(SignInActions& out) {
  const auto checked = email::EmailCode::checked(code_);
  if (!attempt_ || !checked || pending_) return;
  begin(Op::verify);
  out.calls.push_back(SetupEffect::VerifyEmailCode{generation_, *attempt_, *checked});
}

void SignIn::approve(SignInActions& out) {
  if (!facts_.has_device_gate || pending_) return;
  ++generation_;
  check_mode_ = effect::CheckMode::interactive;
  return_screen_ = Screen::approval;
  pending_ = last_ = Op::approve;
  notice_.reset();
  out.calls.push_back(SetupEffect::ApproveDevice{generation_, device_, fresh_});
}

void SignIn::sign_out_now(SignInActions& out) {
  if (pending_) return;
  begin(Op::signOut);
  out.calls.push_back(SetupEffect::SignOut{generation_});
}

void SignIn::repeat_last(SignInActions& out) {
  if (!last_) return;
  switch (*last_) {
    case Op::google:
    case Op::apple:
    case Op::hosted:
      browse(operation_route(*last_), out);
      break;
    case Op::sendCode:
    case Op::sendNewCode:
      send_code(*last_, out);
      break;
    case Op::verify:
      verify(out);
      break;
    case Op::resend:
      resend(out);
      break;
    case Op::approve:
      approve(out);
      break;
    case Op::checkDevice:
      if (pending_) return;
      ++generation_;
      finish_sign_in(fresh_, effect::CheckMode::interactive, out);
      break;
    case Op::signOut:
      sign_out_now(out);
      break;
  }
}

void SignIn::set_address(std::string_view text) {
  if (screen_ != Screen::emailEntry || pending_ || blocked()) return;
  address_ = std::string(text);
}

void SignIn::enter_code(std::string_view text, SignInActions& out) {
  if (screen_ != Screen::code || !accepts_input() || code_stopped()) return;
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9' && digits.size() < email::EmailCode::length) digits.push_back(c);
  }
  if (digits == code_) return;
  code_ = std::move(digits);
  verify(out);
}

void SignIn::sign_out(SignInActions& out) {
  if (!pending_) sign_out_now(out);
}

void SignIn::start(SignInActions& out) {
  ++generation_;
  out.calls.push_back(SetupEffect::CheckIdentity{generation_});
}

void SignIn::finish_sign_in(bool fresh, effect::CheckMode mode, SignInActions& out) {
  attempt_.reset();
  code_.clear();
  if (!facts_.has_device_gate) {
    pending_.reset();
    show(Screen::signedIn);
    out.outcomes.push_back({SignInOutcome::Kind::signedIn, std::nullopt});
    return;
  }
  fresh_ = fresh;
  check_mode_ = mode;
  return_screen_ = Screen::enrolling;
  pending_ = last_ = Op::checkDevice;
  notice_.reset();
  if (mode != effect::CheckMode::silent) screen_ = Screen::enrolling;
  out.calls.push_back(SetupEffect::CheckDevice{generation_, mode, fresh});
}

void SignIn::require_enrollment(SignInActions& out) {
  if (!facts_.has_device_gate || pending_ || (screen_ != Screen::enrolling && screen_ != Screen::signedIn)) return;
  ++generation_;
  finish_sign_in(false, screen_ == Screen::signedIn ? effect::CheckMode::silent : effect::CheckMode::interactive, out);
}

void SignIn::require_reauthentication() {
  ++generation_;
  pending_.reset();
  notice_.reset();
  code_.clear();
  attempt_.reset();
  device_.reset();
  screen_ = Screen::signedOut;
}

// ---- Answers --------------------------------------------------------------------

void SignIn::identity_checked(std::uint64_t generation, bool google, bool apple, bool signed_in, SignInActions& out) {
  if (generation != generation_) return;
  google_offered_ = google;
  apple_offered_ = apple;
  if (signed_in) {
    finish_sign_in(false, effect::CheckMode::startUp, out);
  } else {
    screen_ = Screen::welcome;
    out.outcomes.push_back({SignInOutcome::Kind::signInNeeded, std::nullopt});
  }
}

void SignIn::providers_known(bool google, bool apple) {
  google_offered_ = google;
  apple_offered_ = apple;
}

void SignIn::signed_in(std::uint64_t generation, std::optional<IdentityFailure> failure,
                       std::optional<g::BrowserRoute> route, SignInActions& out) {
  if (generation != generation_) return;
  if (failure) {
    fail(ClientError::identity(*failure), route ? *route_operation(*route) : Op::verify, return_screen_);
    return;
  }
  pending_.reset();
  finish_sign_in(true, effect::CheckMode::interactive, out);
}

void SignIn::code_sent(std::uint64_t generation, std::expected<email::EmailAttempt, IdentityFailure> answer,
                       std::string_view address, SignInActions&) {
  if (generation != generation_) return;
  if (!answer) {
    fail(ClientError::identity(answer.error()), pending_ == Op::sendNewCode ? Op::sendNewCode : Op::sendCode,
         return_screen_);
    return;
  }
  pending_.reset();
  attempt_ = std::move(*answer);
  sent_to_ = std::string(address);
  code_.clear();
  screen_ = Screen::code;
}

void SignIn::code_resent(std::uint64_t generation, std::optional<IdentityFailure> failure, SignInActions&) {
  if (generation != generation_) return;
  if (failure) {
    fail(ClientError::identity(*failure), Op::resend, return_screen_);
    return;
  }
  pending_.reset();
  code_.clear();
}

void SignIn::signed_out(std::uint64_t generation, const std::optional<ClientError>& failure, SignInActions& out) {
  if (generation != generation_) return;
  if (failure) {
    fail(*failure, Op::signOut, return_screen_);
    return;
  }
  pending_.reset();
  address_.clear();
  sent_to_.clear();
  show(Screen::welcome);
  out.outcomes.push_back({SignInOutcome::Kind::signedOut, std::nullopt});
}

void SignIn::device_checked(std::uint64_t generation, const DeviceCheckAnswer& answer, SignInActions& out) {
  if (generation != generation_) return;
  pending_.reset();
  if (!answer) {
    device_failed(answer.error(), Op::checkDevice, Screen::enrolling, out);
    return;
  }
  if (const auto* needs = std::get_if<DeviceAddition::NeedsApproval>(&answer->value)) {
    notice_.reset();
    code_.clear();
    attempt_.reset();
    device_ = needs->device;
    screen_ = Screen::approval;
    if (check_mode_ != effect::CheckMode::interactive) {
      out.outcomes.push_back({SignInOutcome::Kind::approvalNeeded, std::nullopt});
    }
    return;
  }
  show(Screen::signedIn);
  if (check_mode_ != effect::CheckMode::silent) out.outcomes.push_back({SignInOutcome::Kind::signedIn, std::nullopt});
}

void SignIn::device_approved(std::uint64_t generation, const DeviceApprovalAnswer& answer, SignInActions& out) {
  if (generation != generation_) return;
  pending_.reset();
  if (!answer) {
    device_failed(answer.error(), Op::approve, Screen::approval, out);
    return;
  }
  show(Screen::signedIn);
  // An enrolment whose bootstrap read was lost still stands; the account
  // screen then reads the bootstrap itself.
  if (answer->snapshot) out.outcomes.push_back({SignInOutcome::Kind::adopted, *answer->snapshot});
  if (check_mode_ != effect::CheckMode::silent) out.outcomes.push_back({SignInOutcome::Kind::signedIn, std::nullopt});
}

void SignIn::fail(const ClientError& error, Op operation, Screen return_screen) {
  const Resolution resolved = resolve(error, operation, return_screen);
  if (const auto* api = error.as<ClientError::Api>()) {
    if (const auto* limit = std::get_if<pg::LimitExceeded>(&api->body.value());
        limit && limit->resource().value() == pg::LimitExceededResource::devices) {
      device_limit_ = limit->max();
    }
  }
  pending_.reset();
  if (resolved.screen != return_screen || resolved.clear_code) code_.clear();
  screen_ = resolved.screen;
  notice_ = resolved.notice;
  if (screen_ != Screen::code) attempt_.reset();
  if (screen_ != Screen::approval) device_.reset();
}

void SignIn::device_failed(const ClientError& error, Op operation, Screen screen, SignInActions& out) {
  const Resolution resolved = resolve(error, operation, screen);
  if (resolved.deletion_pending) {
    pending_.reset();
    if (check_mode_ != effect::CheckMode::silent) screen_ = screen;
    out.outcomes.push_back({SignInOutcome::Kind::deletionPending, std::nullopt});
    return;
  }
  if (check_mode_ == effect::CheckMode::silent) {
    pending_.reset();
    if (resolved.screen == Screen::signedOut) {
      require_reauthentication();
      out.outcomes.push_back({SignInOutcome::Kind::reauthenticationRequired, std::nullopt});
    }
    return;
  }
  fail(error, operation, screen);
  if (screen_ == Screen::signedOut && check_mode_ == effect::CheckMode::startUp) {
    out.outcomes.push_back({SignInOutcome::Kind::signInNeeded, std::nullopt});
  }
}

}  // namespace velunor::features::setup::sign_in
