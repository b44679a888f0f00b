#include "velunor/audio/broken_invariant.hpp"

namespace velunor::audio {

void broken_invariant(const char* sentence) { throw BrokenInvariant(sentence); }

}  // namespace velunor::audio
