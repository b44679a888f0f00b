#include "VelunorPresentation/templates_echo.hpp"

#include <optional>
#include <utility>

#include "VelunorPlatform/Views/Runtime/window.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
using Views::Node;

Node TemplatesEcho::body() const {
  return Views::dynamic(
      [text = text, enabled = enabled, changed = changed, field = field](Views::BuildContext& context) {
        const auto echo = context.state<std::optional<std::string>>("echo", std::nullopt);
        const auto focused = context.state<bool>("focused", false);
        Write write = [echo, text, enabled, changed](const std::string& value) {
          if (!enabled || value == echo.get().value_or(text)) return;
          echo.set(value);
          if (changed) changed(value);
        };
        return field(echo.get().value_or(text), std::move(write))
            .disabled(!enabled)
            .focused(focused.get(),
                     [echo, focused, text](bool on) {
                       focused.set(on);
                       if (!on && echo.get() == text) echo.set(std::nullopt);
                     })
            .onChange<std::string>(text,
                                   [echo, focused](const std::string&, const std::string& now) {
                                     // While the user types, the core's answers
                                     // never replace what the field shows.
                                     if (!focused.get() && echo.get() == now) echo.set(std::nullopt);
                                   })
            .onChange<bool>(enabled, [echo](const bool&, const bool& now) {
              if (!now) echo.set(std::nullopt);
            });
      });
}

Node TemplatesEchoField::body() const {
  return TemplatesEcho{
      text, enabled, changed,
      [placeholder = placeholder, label = label, id = id](const std::string& shown, TemplatesEcho::Write write) {
        return Views::textField(placeholder, shown, std::move(write))
            .accessibilityLabel(label)
            .accessibilityIdentifier(id);
      }}
      .body();
}

}  // namespace VelunorPresentation
