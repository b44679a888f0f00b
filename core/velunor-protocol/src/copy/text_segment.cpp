#include "velunor/protocol/copy/text_segment.hpp"

namespace velunor::protocol::copy {

std::string TextSegment::debug() const { return std::string(kind == Kind::key ? "key(\"" : "text(\"") + value + "\")"; }

std::ostream& operator<<(std::ostream& out, const TextSegment& segment) { return out << segment.debug(); }

}  // namespace velunor::protocol::copy
