// The identity of a captured element: its shape and flags, then the element
// itself by the handle conversion. The session holds the element as an
// opaque object; here it is either the shell's element behind its proxy, or
// an element of the core's own, which crosses as an even handle and comes
// back as the very object.

#include <memory>
#include <optional>
#include <utility>

#include "velunor/ffi/generated/target_context_converters.hpp"
#include "velunor/ffi/generated/target_ports_converters.hpp"

namespace velunor::ffi {
namespace {

using session::target::ForeignElement;
using session::target::ForeignTargetHandle;
using session::target::TargetIdentity;
using ElementPort = std::shared_ptr<generated::ForeignTargetHandle>;

// The shell's element, held through its proxy (or the core's own port).
class ShellElement final : public ForeignElement {
 public:
  explicit ShellElement(ElementPort port) noexcept : port_(std::move(port)) {}
  const ElementPort& port() const noexcept { return port_; }

 private:
  ElementPort port_;
};

// An element the core made itself, lent to the shell.
class CoreElement final : public generated::ForeignTargetHandle {
 public:
  explicit CoreElement(std::shared_ptr<const ForeignElement> element) noexcept : element_(std::move(element)) {}
  const std::shared_ptr<const ForeignElement>& element() const noexcept { return element_; }

 private:
  std::shared_ptr<const ForeignElement> element_;
};

}  // namespace

void Converter<TargetIdentity>::write(const TargetIdentity& value, ByteWriter& out) {
  Converter<session::target::ElementShape>::write(value.shape, out);
  out.put_bool(value.practice_field);
  out.put_bool(value.preview_field);
  const auto& element = value.handle.object();
  if (const auto* shell = dynamic_cast<const ShellElement*>(element.get())) {
    Converter<ElementPort>::write(shell->port(), out);
  } else {
    Converter<ElementPort>::write(std::make_shared<CoreElement>(element), out);
  }
}

std::optional<TargetIdentity> Converter<TargetIdentity>::read(ByteReader& in) {
  auto shape = Converter<session::target::ElementShape>::read(in);
  if (!shape) return {};
  auto practice = in.read_bool();
  if (!practice) return {};
  auto preview = in.read_bool();
  if (!preview) return {};
  auto port = Converter<ElementPort>::read(in);
  if (!port) return {};
  ForeignTargetHandle handle;
  if (const auto core = std::dynamic_pointer_cast<CoreElement>(*port)) {
    handle = ForeignTargetHandle(core->element());
  } else {
    handle = ForeignTargetHandle(std::make_shared<const ShellElement>(std::move(*port)));
  }
  return TargetIdentity{*shape, *practice, *preview, std::move(handle)};
}

}  // namespace velunor::ffi
