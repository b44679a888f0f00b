#include "setup_walk.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "run_session.hpp"
#include "shown_controls.hpp"

namespace VelunorApp::LinuxRun {
namespace {

// The address the person signs in with.
constexpr std::string_view kAddress = "person@example.com";

// What the setup's controls say, as a person (and a screen reader) reads
// them: the run finds each by its role and name, as a person looks for it.
constexpr std::string_view kAddressField = "Email address";
constexpr std::string_view kSendCode = "Send code";
constexpr std::string_view kCodeField = "Verification code";
constexpr std::string_view kSetYourOwn = "Set your own";
// What the key page says where no key pressed can be recorded.
constexpr std::string_view kNoKeyRecorded = "can't record a key";
constexpr std::string_view kUseThisKey = "Use this key";
constexpr std::string_view kKeyPageHeading = "Choose your talk key";
constexpr std::string_view kStartUsing = "Start using Velunor";

// Clicks into the field and waits until it has the keyboard's focus, so
// that no key typed next goes elsewhere.
bool focusField(RunSession& run, const AccessibleControl& clicked, std::string_view field) {
  // A field has no action of its own to use on Wayland: the person goes
  // there with Tab.
  if (!run.wayland() && !run.click(clicked)) return false;
  // Where the click lands on a control drawn over the field, the field
  // takes the keyboard only at the first key: it is given it as assistive
  // technology gives it.
  if (run.waitUntil([&] { return run.isFocused(field); }, std::chrono::seconds(0))) return true;
  // Else the person moves the keyboard's focus to it with Tab, as many
  // times as the window has controls to pass.
  for (int step = 0; step < 16; ++step) {
    const auto focusedBefore = run.focusedControl();
    run.user->press("Tab");
    run.waitUntil([&] { return run.focusedControl() != focusedBefore; }, std::chrono::seconds(5));
    if (run.isFocused(field)) return true;
  }
  return false;
}

// Types the code a digit at a time, each once the field holds the digits
// before it, as a screen reader reads it: a key is sent only to a field
// that has taken the last one. The last digit has the code checked: the
// field may then be disabled or its page gone.
std::expected<void, std::string> typeCode(RunSession& run, const std::string& digits) {
  for (std::size_t count = 1; count <= digits.size(); ++count) {
    run.user->type(digits.substr(count - 1, 1));
    const auto shown = digits.substr(0, count);
    const bool last = count == digits.size();
    std::vector<AccessibleControl> controls;
    if (!run.waitUntil([&] {
          controls = run.windows->controls(run.app->pid(), AccessibleWindows::Reading::afresh);
          const auto* code = field(controls, kCodeField);
          if (code == nullptr) return last;
          return code->text == shown || (last && !code->enabled);
        })) {
      std::string seen;
      for (const auto& control : controls)
        if (control.showing && control.role != "filler")
          seen += " [" + control.role + " '" + control.name + "' text='" + control.text + "'" +
                  (control.focused ? " focused" : "") + (control.enabled ? "" : " disabled") + "]";
      return std::unexpected("the code's field never took digits: " + shown + " typed, the window shows" + seen);
    }
  }
  return {};
}

// Waits until the page differs from the one the step acted on.
bool turned(RunSession& run, const std::vector<std::string>& before) {
  return run.waitUntil([&] { return page(run.windows->controls(run.app->pid())) != before || run.app->hasExited(); });
}

// The page velunor shows, read once the toolkit has laid it out: a control
// just made has no place yet. It is read as velunor tells it now: the
// library's copy can still hold the page before beside part of the next
// (the key page's Continue without its keys), and a Continue pressed there
// goes on with the choice the page had before. A read made while the page
// is being replaced can hold part of it: the page is taken once two reads
// in a row agree.
std::vector<AccessibleControl> settledPage(RunSession& run) {
  std::vector<AccessibleControl> controls;
  std::vector<std::string> lastLook;
  run.waitUntil([&] {
    controls = run.windows->controls(run.app->pid(), AccessibleWindows::Reading::afresh);
    auto seen = look(controls);
    const bool settled = seen == lastLook && std::ranges::all_of(controls, [](const AccessibleControl& control) {
                           return !actionable(control) || control.width > 0;
                         });
    lastLook = std::move(seen);
    return settled || run.app->hasExited();
  });
  return controls;
}

bool tracing() { return std::getenv("VELUNOR_RUN_TRACE") != nullptr; }

void trace(RunSession& run, const std::vector<AccessibleControl>& controls) {
  std::string seen;
  for (const auto& control : controls)
    if (control.showing && control.role != "filler")
      seen += " [" + control.role + " '" + control.name + "' @" + std::to_string(control.x) + "," +
              std::to_string(control.y) + "]";
  run.progress("trace      " + seen);
  for (const auto& line : run.service->lines()) run.progress("service says " + line);
}

// The person at setup's pages. Each step below looks at the page as it is
// read and is taken where the page is its own (true: the walk reads the
// page again), else left to the next (false).
struct SetupWalk {
  RunSession& run;
  // What the person did already: the choices made, the code typed, the
  // key recorded.
  std::set<std::string> told;
  // The choices pressed again, each time.
  std::map<std::string, int> retries;

  // Setup ends with its last page's button; the window then closes, or,
  // where no tray shows velunor's item, the main window opens at Home in
  // its place.
  bool ended(const std::vector<AccessibleControl>& controls) const {
    const bool mainWindowShown = named(controls, "Home") != nullptr && named(controls, kStartUsing) == nullptr;
    return told.contains(std::string(kStartUsing)) &&
           (mainWindowShown || std::ranges::none_of(controls, [&](const AccessibleControl& one) {
              return one.showing && one.window == run.setupWindow;
            }));
  }

  // The code of the desktop's notice, typed into the code's field.
  std::expected<bool, std::string> typeTheCode(const std::vector<AccessibleControl>& controls,
                                               const std::vector<std::string>& before) {
    if (field(controls, kCodeField) == nullptr) return false;
    if (!run.waitUntil([&] { return !run.notices->signInCodes().empty(); }))
      return std::unexpected("the service showed no code on the desktop");
    // The field takes digits once the code is on its way. Its state is
    // read as velunor tells it now: the accessibility library's copy of
    // it may never see the change.
    std::optional<AccessibleControl> now;
    if (!run.waitUntil([&] {
          const auto afresh = run.windows->controls(run.app->pid(), AccessibleWindows::Reading::afresh);
          const auto* found = field(afresh, kCodeField);
          now = found != nullptr ? std::optional(*found) : std::nullopt;
          return !now || (now->enabled && now->width > 0);
        }))
      return std::unexpected("the code's field never took digits: it stayed disabled");
    // Gone: the page went on (a code typed before is being checked).
    if (!now) return true;
    // The six boxes a person sees stand over the field itself.
    if (!focusField(run, *now, kCodeField)) return std::unexpected("the code's field never took the keyboard");
    if (auto typed = typeCode(run, run.notices->signInCodes().back()); !typed) return std::unexpected(typed.error());
    if (told.insert("code").second) {
      const auto shown = run.notices->shown();
      const auto notice = std::ranges::find_if(shown.rbegin(), shown.rend(), [](const auto& one) {
        return one.summary.find("sign-in code: ") != std::string::npos;
      });
      run.progress("sign-in     typed the code of the desktop's notification \"" + notice->summary + "\" (\"" +
                   notice->body + "\")");
    }
    if (!turned(run, before)) {
      if (tracing()) {
        for (const auto& control : run.windows->controls(run.app->pid()))
          if (control.showing && control.role != "filler")
            run.progress("after code [" + control.role + " '" + control.name + "' text='" + control.text +
                         "' focused=" + std::to_string(control.focused) + "]");
      }
      return std::unexpected("the code was never taken");
    }
    return true;
  }

  // The address, and the code asked for.
  std::expected<bool, std::string> askForACode(const std::vector<AccessibleControl>& controls,
                                               const std::vector<std::string>& before) {
    const auto* address = field(controls, kAddressField);
    if (address == nullptr || named(controls, kSendCode) == nullptr) return false;
    if (!focusField(run, *address, kAddressField)) return std::unexpected("the address field never took the keyboard");
    run.user->type(kAddress);
    // On Wayland the keys come through the compositor and a button's
    // press through the accessibility bus, so the press could overtake
    // the last keys: the person sends the code with Return instead,
    // behind the address on the same road.
    if (run.wayland())
      run.user->press("Return");
    else
      run.click(*named(controls, kSendCode));
    run.progress("sign-in     " + std::string(kAddress) + ", code requested");
    if (!turned(run, before)) {
      const auto now = run.windows->controls(run.app->pid(), AccessibleWindows::Reading::afresh);
      const auto* typed = field(now, kAddressField);
      return std::unexpected("the code was never sent; the address field holds \"" +
                             (typed != nullptr ? typed->text : std::string()) + "\" and the page shows" +
                             shownAsText(now));
    }
    return true;
  }

  // The talk key: fn is not heard on a PC keyboard, so the person sets
  // their own, right Alt, in the key recorder when the page does not
  // offer it.
  std::expected<bool, std::string> recordTheKey(const std::vector<AccessibleControl>& controls) {
    const auto* own = named(controls, kSetYourOwn);
    if (!run.talkKey.recorded || own == nullptr || named(controls, run.talkKey.shown) != nullptr ||
        told.contains("recorded"))
      return false;
    const auto shown = look(controls);
    run.progress("setup       " + own->role + " '" + own->name + "': " + std::string(run.talkKey.shown) +
                 " pressed in the recorder");
    run.click(*own);
    if (!run.waitUntil([&] { return look(run.windows->controls(run.app->pid())) != shown; }))
      return std::unexpected("the key recorder never listened");
    // The recorder wants the key held a second, to tell it from a tap.
    run.user->key(run.talkKey.keysym, true);
    run.pause(std::chrono::milliseconds(1500));
    run.user->key(run.talkKey.keysym, false);
    told.insert("recorded");
    std::optional<AccessibleControl> use;
    if (!run.waitUntil([&] {
          const auto shownNow = run.windows->controls(run.app->pid());
          const auto* found = named(shownNow, kUseThisKey);
          use = found != nullptr ? std::optional(*found) : std::nullopt;
          return use && use->width > 0;
        }))
      return std::unexpected("the key recorder did not offer the key it heard; it shows" +
                             shownAsText(run.windows->controls(run.app->pid())));
    run.click(*use);
    if (!run.waitUntil([&] { return named(run.windows->controls(run.app->pid()), run.talkKey.shown) != nullptr; }))
      return std::unexpected("the key recorder never heard " + std::string(run.talkKey.shown) + "; the page shows" +
                             shownAsText(run.windows->controls(run.app->pid())));
    return true;
  }

  // Where no key pressed can be recorded (Wayland), "Set your own" says
  // so on the page and opens no recorder over it: the page's keys stay
  // usable, and the person chooses one of them.
  std::expected<bool, std::string> findNoRecorder(const std::vector<AccessibleControl>& controls) {
    const auto* own = named(controls, kSetYourOwn);
    if (run.talkKey.recorded || own == nullptr || named(controls, run.talkKey.shown) == nullptr ||
        told.contains("unrecorded"))
      return false;
    told.insert("unrecorded");
    run.click(*own);
    std::string said;
    if (!run.waitUntil([&] {
          said = run.labelSaying(kNoKeyRecorded);
          return !said.empty() || run.app->hasExited();
        }) ||
        said.empty())
      return std::unexpected("'" + std::string(kSetYourOwn) + "' said nothing of recording; the page shows" +
                             run.shownLabels());
    const auto after = run.windows->controls(run.app->pid(), AccessibleWindows::Reading::afresh);
    for (const auto name : {kSetYourOwn, run.talkKey.shown}) {
      const auto* still = named(after, name);
      if (still == nullptr || !still->enabled)
        return std::unexpected("the key page was covered after '" + std::string(kSetYourOwn) + "'; it shows" +
                               shownAsText(after));
    }
    run.progress("setup       " + own->role + " '" + own->name + "': \"" + said + "\"");
    return true;
  }

  // The choices taken once (a page's own): the reliability diagnostics are
  // turned on, so that the application logs each stage of a dictation,
  // which the run shows when one fails.
  std::array<std::string_view, 3> onceChoices() const {
    return {"Something else", run.talkKey.shown, "Send reliability diagnostics"};
  }
  bool chosenOnce(std::string_view name) const {
    const auto once = onceChoices();
    return std::ranges::find(once, name) != once.end();
  }

  // What the person presses next, by what each control says, in the order
  // a person looks for them: a page's own choice before its Continue, which
  // every page but the first and last has. None while a page's own choice
  // shows but is not usable yet (`settling`), which is waited for, never
  // passed over for the Continue after it.
  std::expected<const AccessibleControl*, std::string> nextChoice(const std::vector<AccessibleControl>& controls,
                                                                  bool& settling) {
    const std::string_view choices[] = {
        kContinueWithEmail, "Add this computer", "Something else",
        "Allow microphone", run.talkKey.shown,   "Send reliability diagnostics",
        "Finish setup",     "Skip for now",      kStartUsing,
        "Continue",
    };
    for (const auto name : choices) {
      const auto* control = named(controls, name);
      if (control == nullptr) continue;
      const bool once = chosenOnce(name);
      if (once && told.contains(std::string(name))) continue;
      if (control->enabled) return control;
      if (!once) continue;
      if (!run.waitUntil([&] {
            const auto now = run.shownNow(name);
            return !now || now->enabled || run.app->hasExited();
          }))
        return std::unexpected("'" + std::string(name) + "' never became usable:" + shownAfresh());
      settling = true;
      return nullptr;
    }
    return nullptr;
  }

  // What velunor shows now, asked of it afresh, as a failure tells it.
  std::string shownAfresh() const {
    return shownAsText(run.windows->controls(run.app->pid(), AccessibleWindows::Reading::afresh));
  }

  // The key page's Continue is usable all along: one read beside the
  // page's heading without its keys is not the page to go on from, and its
  // keys are waited for.
  std::optional<std::expected<void, std::string>> keyPageStillShowing(const AccessibleControl& chosen,
                                                                      const std::vector<AccessibleControl>& controls) {
    if (chosen.name != "Continue" || told.contains(std::string(run.talkKey.shown)) || told.contains("recorded") ||
        run.labelSaying(kKeyPageHeading).empty() || named(controls, kSetYourOwn) != nullptr)
      return std::nullopt;
    if (!run.waitUntil([&] {
          return named(run.windows->controls(run.app->pid(), AccessibleWindows::Reading::afresh), kSetYourOwn) !=
                     nullptr ||
                 run.app->hasExited();
        }))
      return std::unexpected("the key page never showed its keys:" + shownAfresh());
    return std::expected<void, std::string>{};
  }

  // Nothing to press: a choice taken that left its page with nothing to go
  // on with was lost (a click on a page still settling), and the person
  // chooses again; else the page is waited for to change.
  std::expected<void, std::string> nothingToPress(const std::vector<AccessibleControl>& controls,
                                                  const std::vector<std::string>& before) {
    const auto once = onceChoices();
    const auto retaken = std::ranges::find_if(once, [&](std::string_view name) {
      return told.contains(std::string(name)) && named(controls, name) != nullptr && retries[std::string(name)] < 3;
    });
    if (retaken != std::end(once)) {
      // A click that did not take twice is done the way an assistive
      // technology does it.
      if (++retries[std::string(*retaken)] >= 2) {
        const auto* again = named(controls, *retaken);
        run.progress("setup       " + again->role + " '" + again->name + "' pressed through its accessible action");
        run.windows->press(run.app->pid(), again->role, again->name);
        run.waitUntil([&] { return look(run.windows->controls(run.app->pid())) != look(controls); },
                      std::chrono::seconds(10));
        return {};
      }
      told.erase(std::string(*retaken));
      return {};
    }
    // Asked of velunor itself: the library's copy of a window that
    // showed nothing when it was read may never see what it shows next.
    if (!run.waitUntil(
            [&] { return page(run.windows->controls(run.app->pid(), AccessibleWindows::Reading::afresh)) != before; }))
      return std::unexpected("the setup stopped at a page with nothing to do:" + shownAfresh());
    return {};
  }

  // The choice pressed, and the page waited for to show it taken.
  std::expected<void, std::string> press(const AccessibleControl& chosen, const std::vector<std::string>& before) {
    const std::string name = chosen.name;
    told.insert(name);
    const bool once = chosenOnce(name);
    // A choice whose press never took is pressed again the way an
    // assistive technology does it.
    if (once && retries[name] > 0) {
      run.progress("setup       " + chosen.role + " '" + name + "' pressed through its accessible action");
      run.windows->press(run.app->pid(), chosen.role, name);
    } else {
      run.progress("setup       " + chosen.role + " '" + name + "'");
      run.click(chosen);
    }
    // A choice changes what its page shows, not which controls it has.
    if (!once && !turned(run, before)) return std::unexpected("nothing changed after '" + name + "'");
    // The page's Continue is pressed only once the choice shows taken: a
    // Continue that is usable all along (the key page's) would otherwise
    // go on with the choice the page had before. A press that never took
    // is made again.
    if (once && !run.waitUntil([&] {
          const auto now = run.shownNow(name);
          return !now || now->chosen || run.app->hasExited();
        })) {
      if (++retries[name] >= 3) return std::unexpected("'" + name + "' never showed chosen:" + shownAfresh());
      told.erase(name);
    }
    return {};
  }

  // The person's next choice on the page, taken. A choice stays on its
  // page once taken: the page's Continue comes next.
  std::expected<void, std::string> choose(const std::vector<AccessibleControl>& controls,
                                          const std::vector<std::string>& before) {
    bool settling = false;
    const auto chosen = nextChoice(controls, settling);
    if (!chosen) return std::unexpected(chosen.error());
    if (settling) return {};
    if (*chosen == nullptr) return nothingToPress(controls, before);
    if (auto waited = keyPageStillShowing(**chosen, controls)) return *waited;
    return press(**chosen, before);
  }
};

}  // namespace

std::expected<void, std::string> walkSetup(RunSession& run) {
  SetupWalk walk{run, {}, {}};
  const auto deadline = deadlineIn(std::chrono::seconds(600));
  while (testing::millisecondsUntil(deadline) > 0) {
    if (run.app->hasExited()) return std::unexpected(run.app->failure("the setup"));
    const auto controls = settledPage(run);
    const auto before = page(controls);
    if (tracing()) trace(run, controls);
    if (walk.ended(controls)) {
      run.progress("setup       complete");
      return {};
    }
    auto taken = walk.typeTheCode(controls, before);
    if (taken && !*taken) taken = walk.askForACode(controls, before);
    if (taken && !*taken) taken = walk.recordTheKey(controls);
    if (taken && !*taken) taken = walk.findNoRecorder(controls);
    if (!taken) return std::unexpected(taken.error());
    if (*taken) continue;
    if (auto chosen = walk.choose(controls, before); !chosen) return chosen;
  }
  return std::unexpected("the setup took longer than ten minutes");
}

}  // namespace VelunorApp::LinuxRun
