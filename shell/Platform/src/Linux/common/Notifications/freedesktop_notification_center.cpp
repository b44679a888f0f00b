#include "VelunorPlatform/Linux/common/Notifications/freedesktop_notification_center.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

#include <gio/gio.h>

#include <map>
#include <string>
#include <utility>

namespace VelunorPlatform::Linux {

namespace {

constexpr const char* noticeServerName = "org.freedesktop.Notifications";
constexpr const char* noticeServerPath = "/org/freedesktop/Notifications";
constexpr const char* noticeServerInterface = "org.freedesktop.Notifications";
// The longest a call waits on the server before it counts as not answered.
constexpr int noticeCallLimitMilliseconds = 5000;
// The server's name for a click on the notice itself.
constexpr std::string_view noticeDefaultAction = "default";

}  // namespace

struct FreedesktopNotificationCenter::State : std::enable_shared_from_this<State> {
  using AddCompletion = std::function<void(std::optional<NotificationError>)>;

  // One identifier's notice: the server's id once shown, and what waits
  // for the call that shows it to answer.
  struct Notice {
    NotificationRequest request;
    std::uint32_t serverId = 0;
    bool inFlight = false;
    bool closeWhenShown = false;
    std::optional<std::pair<NotificationRequest, AddCompletion>> next;
  };

  GDBusConnection* bus = nullptr;
  guint actionSubscription = 0;
  guint closedSubscription = 0;
  std::map<std::string, Notice, std::less<>> notices;
  std::weak_ptr<UserNotificationCenterDelegate> delegate;

  ~State() {
    if (bus == nullptr) return;
    g_dbus_connection_signal_unsubscribe(bus, actionSubscription);
    g_dbus_connection_signal_unsubscribe(bus, closedSubscription);
    g_object_unref(bus);
  }

  // Calls the server; the reply (null on any failure) reaches `done` on
  // this thread's context while the state lives.
  void call(const char* method, GVariant* parameters, const GVariantType* replyType,
            std::function<void(State&, GVariant* reply)> done) {
    if (bus == nullptr) {
      if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
      done(*this, nullptr);
      return;
    }
    struct Pending {
      std::weak_ptr<State> state;
      std::function<void(State&, GVariant*)> done;
    };
    g_dbus_connection_call(
        bus, noticeServerName, noticeServerPath, noticeServerInterface, method, parameters, replyType,
        G_DBUS_CALL_FLAGS_NONE, noticeCallLimitMilliseconds, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          GlibError error;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
          error.report("Asking the desktop's notification server", LogLevel::info);
          if (const auto state = pending->state.lock()) pending->done(*state, reply);
          if (reply != nullptr) g_variant_unref(reply);
        },
        new Pending{weak_from_this(), std::move(done)});
  }

  // Whether a server answers (one is started by the bus when it can be).
  void probe(std::function<void(bool reachable)> done) {
    call("GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"),
         [done = std::move(done)](State&, GVariant* reply) { done(reply != nullptr); });
  }

  void show(const std::string& identifier, NotificationRequest request, AddCompletion completion) {
    auto& notice = notices[identifier];
    if (notice.inFlight) {
      // The server's id of the notice on its way is not known yet: this one
      // goes out once it is, replacing it.
      if (notice.next) notice.next->second(std::nullopt);
      notice.next.emplace(std::move(request), std::move(completion));
      notice.closeWhenShown = false;
      return;
    }
    notice.inFlight = true;
    notice.request = request;
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", std::string(noticeDefaultAction).c_str());
    g_variant_builder_add(&actions, "s", "");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!request.content.sound) g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    GVariant* parameters =
        g_variant_new("(susssasa{sv}i)", "Velunor", notice.serverId, "", request.content.title.c_str(),
                      request.content.body.c_str(), &actions, &hints, -1);
    call("Notify", parameters, G_VARIANT_TYPE("(u)"),
         [identifier, completion = std::move(completion)](State& self, GVariant* reply) {
           auto found = self.notices.find(identifier);
           if (found == self.notices.end()) return completion(std::nullopt);
           auto& shown = found->second;
           shown.inFlight = false;
           if (reply != nullptr) g_variant_get(reply, "(u)", &shown.serverId);
           completion(reply != nullptr ? std::nullopt : std::optional(NotificationError{notAllowedCode}));
           if (shown.closeWhenShown) {
             shown.closeWhenShown = false;
             self.close(identifier);
           } else if (shown.next) {
             auto next = std::move(*shown.next);
             shown.next.reset();
             self.show(identifier, std::move(next.first), std::move(next.second));
           } else if (shown.serverId == 0) {
             self.notices.erase(found);
           }
         });
  }

  void close(const std::string& identifier) {
    const auto found = notices.find(identifier);
    if (found == notices.end()) return;
    if (found->second.inFlight) {
      // A later request waiting for it is withdrawn with it.
      if (auto next = std::exchange(found->second.next, std::nullopt)) next->second(std::nullopt);
      found->second.closeWhenShown = true;
      return;
    }
    const auto id = found->second.serverId;
    notices.erase(found);
    if (id != 0) call("CloseNotification", g_variant_new("(u)", id), nullptr, [](State&, GVariant*) {});
  }

  std::map<std::string, Notice, std::less<>>::iterator byServerId(std::uint32_t id) {
    for (auto it = notices.begin(); it != notices.end(); ++it)
      if (it->second.serverId == id && id != 0) return it;
    return notices.end();
  }

  void actionInvoked(std::uint32_t id, std::string_view action) {
    const auto found = byServerId(id);
    if (found == notices.end()) return;
    const auto listener = delegate.lock();
    if (!listener) return;
    NotificationResponse response{
        action == noticeDefaultAction ? std::string(NotificationAction::defaultAction) : std::string(action),
        found->second.request};
    listener->didReceive(response, [] {});
  }

  void closedByServer(std::uint32_t id) {
    const auto found = byServerId(id);
    if (found == notices.end() || found->second.inFlight) return;
    notices.erase(found);
  }

  void subscribe() {
    // A signal already on its way may still be dispatched after the
    // subscription ended: each carries the state weakly.
    const auto held = [this] { return new std::weak_ptr<State>(weak_from_this()); };
    const auto release = [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); };
    actionSubscription = g_dbus_connection_signal_subscribe(
        bus, noticeServerName, noticeServerInterface, "ActionInvoked", noticeServerPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
          if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
          guint32 id = 0;
          const gchar* action = nullptr;
          g_variant_get(parameters, "(u&s)", &id, &action);
          if (const auto state = static_cast<std::weak_ptr<State>*>(data)->lock()) state->actionInvoked(id, action);
        },
        held(), release);
    closedSubscription = g_dbus_connection_signal_subscribe(
        bus, noticeServerName, noticeServerInterface, "NotificationClosed", noticeServerPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
          if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
          guint32 id = 0;
          guint32 reason = 0;
          g_variant_get(parameters, "(uu)", &id, &reason);
          if (const auto state = static_cast<std::weak_ptr<State>*>(data)->lock()) state->closedByServer(id);
        },
        held(), release);
  }
};

FreedesktopNotificationCenter::FreedesktopNotificationCenter() : state_(std::make_shared<State>()) {
  GlibError error;
  state_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  if (state_->bus != nullptr)
    state_->subscribe();
  else
    error.report("Joining the session bus for notifications");
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() = default;

void FreedesktopNotificationCenter::authorizationStatus(std::function<void(std::int64_t)> completion) {
  state_->probe([completion = std::move(completion)](bool reachable) {
    completion(reachable ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied);
  });
}

void FreedesktopNotificationCenter::requestAuthorization(
    std::uint64_t, std::function<void(bool, std::optional<NotificationError>)> completion) {
  state_->probe([completion = std::move(completion)](bool reachable) { completion(reachable, std::nullopt); });
}

void FreedesktopNotificationCenter::add(NotificationRequest request,
                                        std::function<void(std::optional<NotificationError>)> completion) {
  auto identifier = request.identifier;
  state_->show(identifier, std::move(request), std::move(completion));
}

void FreedesktopNotificationCenter::removePendingRequests(const std::vector<std::string>& identifiers) {
  // A request is pending only while a later one waits for the server's
  // answer to an earlier one of its identifier.
  for (const auto& identifier : identifiers) {
    const auto found = state_->notices.find(identifier);
    if (found == state_->notices.end() || !found->second.next) continue;
    auto completion = std::move(found->second.next->second);
    found->second.next.reset();
    completion(std::nullopt);
  }
}

void FreedesktopNotificationCenter::removeDeliveredNotifications(const std::vector<std::string>& identifiers) {
  for (const auto& identifier : identifiers) state_->close(identifier);
}

void FreedesktopNotificationCenter::setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) {
  state_->delegate = std::move(delegate);
}

}  // namespace VelunorPlatform::Linux
