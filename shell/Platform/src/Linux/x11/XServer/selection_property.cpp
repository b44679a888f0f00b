#include "VelunorPlatform/Linux/x11/XServer/selection_property.hpp"

namespace VelunorPlatform::Linux {

std::optional<SelectionProperty> takeSelectionProperty(Display* display, ::Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const auto status = XGetWindowProperty(display, window, property, 0, 0x1fffffff, True, AnyPropertyType, &type,
                                         &format, &items, &after, &data);
  if (status != Success || type == None) {
    if (data != nullptr) XFree(data);
    return std::nullopt;
  }
  SelectionProperty taken{type, format, {}};
  const auto append = [&](auto value) {
    taken.bytes.insert(taken.bytes.end(), reinterpret_cast<const std::uint8_t*>(&value),
                       reinterpret_cast<const std::uint8_t*>(&value) + sizeof value);
  };
  if (format == 8) {
    taken.bytes.assign(data, data + items);
  } else if (format == 16) {
    const auto* values = reinterpret_cast<const short*>(data);
    for (unsigned long index = 0; index < items; ++index) append(static_cast<std::uint16_t>(values[index]));
  } else if (format == 32) {
    const auto* values = reinterpret_cast<const long*>(data);
    for (unsigned long index = 0; index < items; ++index) append(static_cast<std::uint32_t>(values[index]));
  }
  if (data != nullptr) XFree(data);
  return taken;
}

std::optional<SelectionProperty> receiveSelection(Display* display, ::Window window, Atom property,
                                                  const std::function<bool()>& nextValue, std::size_t limit) {
  auto first = takeSelectionProperty(display, window, property);
  if (!first || first->type != XInternAtom(display, "INCR", False)) return first;
  SelectionProperty whole;
  for (;;) {
    if (!nextValue()) return std::nullopt;
    auto part = takeSelectionProperty(display, window, property);
    if (!part) return std::nullopt;
    whole.type = part->type;
    whole.format = part->format;
    if (part->bytes.empty()) return whole;
    if (whole.bytes.size() + part->bytes.size() > limit) return std::nullopt;
    whole.bytes.insert(whole.bytes.end(), part->bytes.begin(), part->bytes.end());
  }
}

}  // namespace VelunorPlatform::Linux
