#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/features/context/app_context.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/home_and_account.hpp"
#include "velunor/features/home/model.hpp"
#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/testing/fixture/document.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/usage.hpp"

namespace velunor::features::home {

// Example states of the home pane: named usage summaries and server
// failures, and cases whose showings of the pane answer its usage reads by
// token. Each case runs on a fresh model through the real reducer and state
// builder; no clock is read: every time is the document's now.
struct HomeFixture {
  // The answer one token stands for.
  struct ReadToken {
    struct Summary {
      protocol::generated::UsageSummaryResponse summary;
      friend bool operator==(const Summary&, const Summary&) = default;
    };
    // The named failure's body; its status is checked but not carried.
    struct Failure {
      protocol::generated::ApiError body;
      friend bool operator==(const Failure&, const Failure&) = default;
    };
    struct TransportUnavailable {
      friend bool operator==(const TransportUnavailable&, const TransportUnavailable&) = default;
    };
    // No answer: the read stays pending.
    struct Hold {
      friend bool operator==(const Hold&, const Hold&) = default;
    };

    std::variant<Summary, Failure, TransportUnavailable, Hold> value;
    friend bool operator==(const ReadToken&, const ReadToken&) = default;
  };

  using FailedResponse = fixture::FailedResponse;

  struct HomeCase {
    std::string id;
    // Descriptions for the document's reader; not used to build the state.
    std::string state;
    std::string status;
    // One list of tokens per showing of the pane.
    std::vector<std::vector<ReadToken>> reads;
    bool available = false;
    std::optional<context::HoldKey> key;
  };

  // Milliseconds since the Unix epoch.
  std::int64_t now = 0;
  std::vector<fixture::Named<protocol::generated::UsageSummaryResponse>> summaries;
  std::vector<fixture::Named<FailedResponse>> failures;
  std::vector<HomeCase> cases;

  static fixture::Read<HomeFixture> parse(std::string_view text);

  // The model after the case's showings; `facts` take the case's key.
  HomeModel drive(const HomeCase& home_case, HomeFacts facts) const;

  // (id, state) for every case in order. On the phone a case "first-week" is
  // followed by its state with full access turned off.
  std::vector<std::pair<std::string, generated::HomeState>> catalogue_on(ports::Formatter& formatter,
                                                                         const context::AppContext& context,
                                                                         bool phone) const;
};

}  // namespace velunor::features::home
