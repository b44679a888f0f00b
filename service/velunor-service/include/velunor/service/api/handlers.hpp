#pragma once

#include "velunor/service/api/services.hpp"
#include "velunor/service/http/message.hpp"

// One handler per control operation; each reads its request strictly and
// answers with the operation's documented body or an error body.
namespace velunor::service::api::handlers {

using Handler = http::HttpAnswer (*)(Services&, Call&);

// The handler of an operation; null for one the service does not answer.
Handler handler_for(Operation operation) noexcept;

// The refusal when the database fails under a handler; the failure is
// logged.
http::HttpAnswer store_failed(Services& services, const store::StoreError& error);
// The refusal of a proof that was not accepted: DeviceProofRejected with
// its reason; RateLimited for a device or account whose share of the nonce
// journal is full, with the wait until it has room; ServerOverloaded when
// the whole journal is; the database's failure as store_failed.
http::HttpAnswer proof_failed(Services& services, const identity::ProofFailure& failure);

http::HttpAnswer enroll_device(Services& services, Call& call);
http::HttpAnswer list_devices(Services& services, Call& call);
http::HttpAnswer revoke_device(Services& services, Call& call);
http::HttpAnswer get_bootstrap(Services& services, Call& call);
http::HttpAnswer get_usage_summary(Services& services, Call& call);
http::HttpAnswer get_preferences(Services& services, Call& call);
http::HttpAnswer update_preferences(Services& services, Call& call);
http::HttpAnswer apply_preference_intent(Services& services, Call& call);
http::HttpAnswer list_dictionary(Services& services, Call& call);
http::HttpAnswer create_dictionary_entry(Services& services, Call& call);
http::HttpAnswer update_dictionary_entry(Services& services, Call& call);
http::HttpAnswer delete_dictionary_entry(Services& services, Call& call);
http::HttpAnswer list_snippets(Services& services, Call& call);
http::HttpAnswer create_snippet(Services& services, Call& call);
http::HttpAnswer update_snippet(Services& services, Call& call);
http::HttpAnswer delete_snippet(Services& services, Call& call);
http::HttpAnswer request_account_deletion(Services& services, Call& call);
http::HttpAnswer get_account_deletion(Services& services, Call& call);
http::HttpAnswer submit_problem_report(Services& services, Call& call);
http::HttpAnswer submit_reliability_events(Services& services, Call& call);
http::HttpAnswer submit_dictation_traces(Services& services, Call& call);
http::HttpAnswer get_reliability_capabilities(Services& services, Call& call);
http::HttpAnswer get_reliability_capabilities_v2(Services& services, Call& call);
http::HttpAnswer get_reliability_capabilities_v3(Services& services, Call& call);
http::HttpAnswer get_templates(Services& services, Call& call);
http::HttpAnswer save_templates(Services& services, Call& call);
http::HttpAnswer read_template_example(Services& services, Call& call);
http::HttpAnswer register_keyboard_key(Services& services, Call& call);
http::HttpAnswer revoke_keyboard_key(Services& services, Call& call);

}  // namespace velunor::service::api::handlers
