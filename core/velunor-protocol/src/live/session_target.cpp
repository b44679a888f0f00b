#include "velunor/protocol/live/session_target.hpp"

#include "velunor/protocol/runtime/codec.hpp"

namespace velunor::protocol::live {

std::string SessionTarget::debug() const {
  namespace codec = runtime::codec;
  return codec::debug_record("SessionTarget", {
                                                  {"target_id", codec::debug(target_id)},
                                                  {"application", codec::debug(application)},
                                                  {"role", codec::debug(role)},
                                                  {"editable", codec::debug(editable)},
                                                  {"secure_state", codec::debug(secure_state)},
                                                  {"capabilities", codec::debug(capabilities)},
                                              });
}

}  // namespace velunor::protocol::live
