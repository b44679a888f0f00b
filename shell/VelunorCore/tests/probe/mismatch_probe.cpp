// A small shell program for the load-time check: it makes one boundary call
// of the kind named by its argument and says "passed" when the call returned.
// Linked against a core that does not match its generated half, the process
// must stop before the core is touched.

#include <cstdio>
#include <string_view>

#include "VelunorCore/boundary_runtime.hpp"
#include "VelunorCore/generated/sample_objects.hpp"

int main(int argc, char** argv) {
  const std::string_view kind = argc > 1 ? argv[1] : "buffer";
  if (kind == "buffer") {
    VelunorCore::coreBufferDeallocate(VelunorCore::coreBufferFrom({}));
  } else if (kind == "function") {
    (void)VelunorCore::sampleEcho(VelunorCore::Scalars{});
  } else if (kind == "constructor") {
    (void)VelunorCore::SampleCounter::make(1);
  } else if (kind == "clone") {
    // Handle 0 names nothing: only a check that stops first keeps the core
    // from refusing it.
    (void)VelunorCore::coreCall([](CoreCallStatus* status) { return velunor_ffi_fn_clone_samplereply(0, status); });
  } else if (kind == "ensure") {
    VelunorCore::ensureBoundaryInitialized();
  } else {
    return 2;
  }
  std::puts("passed");
  return 0;
}
