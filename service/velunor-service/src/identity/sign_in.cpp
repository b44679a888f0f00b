#include "velunor/service/identity/sign_in.hpp"

#include <algorithm>

#include "velunor/protocol/proof/message.hpp"
#include "velunor/service/identity/random.hpp"
#include "velunor/service/store/accounts.hpp"

namespace velunor::service::identity {
namespace {

using store::Stored;

bool is_email(std::string_view text) {
  if (text.size() < 3 || text.size() > 254) return false;
  const auto at = text.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 == text.size() || text.find('@', at + 1) != text.npos) {
    return false;
  }
  return std::ranges::all_of(text, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7f;
  });
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

bool is_code(std::string_view code) {
  return code.size() == 6 && std::ranges::all_of(code, [](char c) { return c >= '0' && c <= '9'; });
}

std::string code_hash(std::string_view attempt_id, std::string_view code) {
  std::string text(attempt_id);
  text += ':';
  text += code;
  auto out = random::digest(text);
  protocol::wipe(text);
  return out;
}

template <class T>
std::expected<T, SignInRefusal> unavailable() {
  return std::unexpected(SignInRefusal::unavailable);
}

}  // namespace

std::string_view name(SignInRefusal refusal) noexcept {
  switch (refusal) {
    case SignInRefusal::invalidInput:
      return "invalidInput";
    case SignInRefusal::unknownAttempt:
      return "unknownAttempt";
    case SignInRefusal::wrongCode:
      return "wrongCode";
    case SignInRefusal::codeExpired:
      return "codeExpired";
    case SignInRefusal::locked:
      return "locked";
    case SignInRefusal::limited:
      return "limited";
    case SignInRefusal::invalidToken:
      return "invalidToken";
    case SignInRefusal::expiredToken:
      return "expiredToken";
    case SignInRefusal::unavailable:
      return "unavailable";
  }
  return "unavailable";
}

std::int64_t SignIn::guess_wait(std::int64_t now) {
  while (!refused_guesses_.empty() && refused_guesses_.front() <= now - kGuessWindow) refused_guesses_.pop_front();
  if (refused_guesses_.size() < kRefusedGuessesPerMinute) return 0;
  return refused_guesses_.front() + kGuessWindow - now;
}

void SignIn::refused_guess(std::int64_t now) {
  if (refused_guesses_.size() < kRefusedGuessesPerMinute) refused_guesses_.push_back(now);
  ++refused_since_line_;
  if (now - last_count_line_ < kGuessWindow) return;
  log_.notice("sign-in: " + std::to_string(refused_since_line_) + " codes or requests refused since the last count");
  refused_since_line_ = 0;
  last_count_line_ = now;
}

std::vector<std::string> SignIn::take_expired(std::int64_t now) {
  std::vector<std::string> out;
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (it->second <= now) {
      out.push_back(it->first);
      it = shown_.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

void SignIn::withdraw(const std::vector<std::string>& attempts) {
  if (!display_) return;
  for (const auto& attempt : attempts) display_->withdraw(attempt);
}

std::optional<std::int64_t> SignIn::withdraw_expired() {
  std::vector<std::string> expired;
  std::optional<std::int64_t> next;
  // The attempts past the hour they count for go with nobody asking for a
  // code, and the database's journal with them: an address is kept no
  // longer than its limits need it.
  const auto dropped = store::accounts::drop_attempts(db_, clock_() - kLimitWindow + kCodeLifetime);
  if (dropped && *dropped > 0) (void)db_.checkpoint();
  {
    std::lock_guard lock(mutex_);
    expired = take_expired(clock_());
    for (const auto& [attempt, expiry] : shown_) next = next ? std::min(*next, expiry) : expiry;
  }
  withdraw(expired);
  return next;
}

std::expected<std::string, SignInRefused> SignIn::request_code(std::string_view email) {
  if (!is_email(email)) return std::unexpected(SignInRefusal::invalidInput);
  withdraw_expired();
  std::unique_lock lock(mutex_);
  const std::int64_t now = clock_();
  const std::string address = lower_ascii(email);
  // An attempt counts against the limits for the hour after it was made,
  // that is while its expiry is later than this.
  const std::int64_t counted_after = now - kLimitWindow + kCodeLifetime;
  const auto leaves_window = [&](std::int64_t expiry) { return std::max<std::int64_t>(1, expiry - counted_after); };
  const std::string id = random::uuid();
  const protocol::Secret code = random::six_digits();
  std::optional<SignInRefused> refused;
  auto added = db_.transaction<void>([&]() -> Stored<void> {
    if (auto dropped = store::accounts::drop_attempts(db_, counted_after); !dropped) {
      return std::unexpected(dropped.error());
    }
    auto all = store::accounts::count_attempts(db_, {}, counted_after);
    if (!all) return std::unexpected(all.error());
    if (all->attempts >= kCodesOverall) {
      refused = SignInRefused(SignInRefusal::limited, leaves_window(all->first_expiry));
      return {};
    }
    auto mine = store::accounts::count_attempts(db_, address, counted_after);
    if (!mine) return std::unexpected(mine.error());
    if (mine->failures >= kWrongCodesPerAddress) {
      refused = SignInRefused(SignInRefusal::limited, leaves_window(mine->first_failed_expiry));
      return {};
    }
    if (mine->attempts >= kCodesPerAddress) {
      refused = SignInRefused(SignInRefusal::limited, leaves_window(mine->first_expiry));
      return {};
    }
    store::accounts::SignInAttempt attempt{id, address, code_hash(id, code.view()), now + kCodeLifetime, 0, false};
    return store::accounts::add_attempt(db_, attempt);
  });
  if (!added) return std::unexpected(SignInRefusal::unavailable);
  if (refused) {
    refused_guess(now);
    return std::unexpected(*refused);
  }
  // The attempt named, never its code: the log is kept where others may
  // read it, and a code nobody asked for can still be told apart.
  log_.notice("sign-in attempt " + id + ": a code was made, valid for " + std::to_string(kCodeLifetime / 60000) +
              " minutes");
  if (display_) shown_.emplace(id, now + kCodeLifetime);
  lock.unlock();
  // The address as it was typed: the person recognises their own spelling.
  if (display_) display_->show(id, email, code.view(), kCodeLifetime);
  return id;
}

std::expected<SignedIn, SignInRefused> SignIn::verify(std::string_view attempt_id, std::string_view code) {
  if (!is_code(code) || attempt_id.size() != 36) return std::unexpected(SignInRefusal::invalidInput);
  withdraw_expired();
  std::unique_lock lock(mutex_);
  const std::int64_t now = clock_();
  if (const auto wait = guess_wait(now); wait > 0) {
    refused_guess(now);
    return std::unexpected(SignInRefused(SignInRefusal::limited, wait));
  }
  const std::int64_t counted_after = now - kLimitWindow + kCodeLifetime;
  std::expected<SignedIn, SignInRefused> outcome = std::unexpected(SignInRefusal::unavailable);
  std::optional<std::string> locked_out;
  auto done = db_.transaction<void>([&]() -> Stored<void> {
    auto found = store::accounts::attempt(db_, attempt_id);
    if (!found) return std::unexpected(found.error());
    if (!*found || (*found)->finished) {
      outcome = std::unexpected(SignInRefusal::unknownAttempt);
      return {};
    }
    const auto& attempt = **found;
    // An ended attempt's code is of no more use: the answer says how long
    // the code would have lasted, after which only a new one is.
    const std::int64_t code_left = std::max<std::int64_t>(1, attempt.expires_at - now);
    if (attempt.failures >= kMaxWrongCodes) {
      outcome = std::unexpected(SignInRefused(SignInRefusal::locked, code_left));
      return {};
    }
    if (now >= attempt.expires_at) {
      outcome = std::unexpected(SignInRefusal::codeExpired);
      return {};
    }
    // The address's wrong codes of the hour lock it out, the right code
    // included: otherwise each new attempt would buy five more guesses.
    auto address = store::accounts::count_attempts(db_, attempt.email, counted_after);
    if (!address) return std::unexpected(address.error());
    if (address->failures >= kWrongCodesPerAddress) {
      outcome = std::unexpected(SignInRefused(SignInRefusal::limited,
                                              std::max<std::int64_t>(1, address->first_failed_expiry - counted_after)));
      return {};
    }
    if (code_hash(attempt_id, code) != attempt.code_hash) {
      auto failures = store::accounts::count_failure(db_, attempt_id);
      if (!failures) return std::unexpected(failures.error());
      outcome = std::unexpected(*failures >= kMaxWrongCodes ? SignInRefused(SignInRefusal::locked, code_left)
                                                            : SignInRefused(SignInRefusal::wrongCode));
      log_.notice("sign-in attempt " + std::string(attempt_id) + ": wrong code, " + std::to_string(*failures) + " of " +
                  std::to_string(kMaxWrongCodes));
      if (address->failures + 1 >= kWrongCodesPerAddress) {
        locked_out = std::to_string(address->failures + 1);
      }
      return {};
    }
    if (auto finished = store::accounts::finish_attempt(db_, attempt_id); !finished) return finished;
    auto user = store::accounts::user_for_email(db_, attempt.email, random::uuid(), now);
    if (!user) return std::unexpected(user.error());
    auto issued = issue(std::move(*user), random::uuid());
    if (!issued) return std::unexpected(store::StoreError{store::StoreError::Kind::failed, "no session"});
    outcome = std::move(*issued);
    return {};
  });
  if (!done) return std::unexpected(SignInRefusal::unavailable);
  // A code that signed in, or whose attempt is over, is no use on view.
  std::vector<std::string> ended;
  if (outcome || outcome.error().reason == SignInRefusal::locked ||
      outcome.error().reason == SignInRefusal::codeExpired || outcome.error().reason == SignInRefusal::unknownAttempt) {
    if (const auto found = shown_.find(attempt_id); found != shown_.end()) {
      ended.push_back(found->first);
      shown_.erase(found);
    }
  }
  if (locked_out) {
    log_.warning("sign-in attempt " + std::string(attempt_id) + ": its address is locked out of signing in for up to " +
                 std::to_string(kLimitWindow / 60000) + " minutes after " + *locked_out + " wrong codes");
  }
  if (!outcome && outcome.error().reason != SignInRefusal::unavailable) refused_guess(now);
  lock.unlock();
  withdraw(ended);
  return outcome;
}

std::expected<SignedIn, SignInRefusal> SignIn::issue(std::string user_id, const std::string& family) {
  const std::int64_t now = clock_();
  SignedIn out{std::move(user_id), random::token(), random::token(), now + kAccessLifetime};
  const store::accounts::Session access{out.user_id, "access", family, out.access_expires_at};
  const store::accounts::Session refresh_session{out.user_id, "refresh", family, now + kRefreshLifetime};
  if (!store::accounts::add_session(db_, random::digest(out.access_token.view()), access) ||
      !store::accounts::add_session(db_, random::digest(out.refresh_token.view()), refresh_session)) {
    return std::unexpected(SignInRefusal::unavailable);
  }
  return out;
}

std::expected<SignedIn, SignInRefusal> SignIn::refresh(std::string_view refresh_token) {
  if (!protocol::proof::message::is_bearer_token(refresh_token)) return std::unexpected(SignInRefusal::invalidToken);
  std::expected<SignedIn, SignInRefusal> outcome = std::unexpected(SignInRefusal::unavailable);
  const std::string hash = random::digest(refresh_token);
  auto done = db_.transaction<void>([&]() -> Stored<void> {
    auto found = store::accounts::session(db_, hash);
    if (!found) return std::unexpected(found.error());
    if (!*found || (*found)->kind != "refresh") {
      outcome = std::unexpected(SignInRefusal::invalidToken);
      return {};
    }
    if (clock_() >= (*found)->expires_at) {
      outcome = std::unexpected(SignInRefusal::expiredToken);
      return {};
    }
    // The used refresh token and its access tokens end with the new pair's
    // issue: one sign-in holds one live pair.
    if (auto ended = store::accounts::end_family(db_, (*found)->family); !ended) return ended;
    outcome = issue((*found)->user_id, (*found)->family);
    if (!outcome) return std::unexpected(store::StoreError{store::StoreError::Kind::failed, "no session"});
    return {};
  });
  if (!done) return unavailable<SignedIn>();
  return outcome;
}

std::expected<void, SignInRefusal> SignIn::sign_out(std::string_view access_token) {
  std::expected<void, SignInRefusal> outcome;
  const std::string hash = random::digest(access_token);
  auto done = db_.transaction<void>([&]() -> Stored<void> {
    auto found = store::accounts::session(db_, hash);
    if (!found) return std::unexpected(found.error());
    if (!*found || (*found)->kind != "access") {
      outcome = std::unexpected(SignInRefusal::invalidToken);
      return {};
    }
    if (auto keys = store::accounts::end_keyboard_keys_of(db_, (*found)->family); !keys) return keys;
    return store::accounts::end_family(db_, (*found)->family);
  });
  if (!done) return std::unexpected(SignInRefusal::unavailable);
  return outcome;
}

std::expected<Principal, SignInRefusal> SignIn::authenticate(std::string_view access_token) {
  auto found = store::accounts::session(db_, random::digest(access_token));
  if (!found) return std::unexpected(SignInRefusal::unavailable);
  if (!*found || (*found)->kind != "access") return std::unexpected(SignInRefusal::invalidToken);
  if (clock_() >= (*found)->expires_at) return std::unexpected(SignInRefusal::expiredToken);
  return Principal{std::move((*found)->user_id), std::move((*found)->family)};
}

}  // namespace velunor::service::identity
