#include "velunor/ffi/handles/handle_call.hpp"

#include "core/waiting_runtime.hpp"

namespace velunor::ffi::handles::detail {

const async::RuntimeHandle& waiting_runtime() { return core::waiting_runtime(); }

}  // namespace velunor::ffi::handles::detail
