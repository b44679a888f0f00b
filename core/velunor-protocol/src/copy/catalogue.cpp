#include "velunor/protocol/copy/catalogue.hpp"

#include <array>
#include <charconv>
#include <initializer_list>

namespace velunor::protocol::copy {

namespace {

std::string joined(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (const auto piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (const auto piece : pieces) out += piece;
  return out;
}

// Plain decimal, whatever the locale.
std::string decimal(std::int64_t value) {
  std::array<char, 24> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return std::string(digits.data(), written.ptr);
}

}  // namespace

// ---- Dictionary and snippets panes ---------------------------------------------

std::string dictionary_already_there(std::string_view phrase) {
  return joined({"“", phrase, "” is already in your dictionary"});
}
std::string dictionary_could_not_delete(std::string_view item) {
  return joined({"Velunor couldn't delete “", item, "”"});
}
std::string snippets_could_not_delete(std::string_view item) { return dictionary_could_not_delete(item); }
std::string dictionary_count_line(std::string_view value, std::string_view label) {
  return joined({value, " ", label});
}
std::string home_figure(std::string_view value, std::string_view label) { return dictionary_count_line(value, label); }
std::string snippets_count_line(std::string_view value, std::string_view label) {
  return dictionary_count_line(value, label);
}
std::string dictionary_delete_label(std::string_view item) { return joined({"Delete ", item}); }
std::string snippets_delete_label(std::string_view item) { return dictionary_delete_label(item); }
std::string dictionary_delete_question(std::string_view item) { return joined({"Delete “", item, "”?"}); }
std::string snippets_delete_question(std::string_view item) { return dictionary_delete_question(item); }
std::string dictionary_edit_label(std::string_view item) { return joined({"Edit ", item}); }
std::string snippets_edit_label(std::string_view item) { return dictionary_edit_label(item); }
std::string dictionary_full(std::string_view limit) { return joined({"Your dictionary is full (", limit, " words)"}); }
std::string dictionary_snippet_trigger(std::string_view phrase) {
  return joined({"“", phrase, "” is one of your snippet triggers"});
}
std::string dictionary_too_long(std::string_view limit) { return joined({"Use at most ", limit, " characters"}); }
std::string snippets_too_long(std::string_view limit) { return dictionary_too_long(limit); }
std::string dictionary_unresolved(std::string_view item) {
  return joined({"Velunor couldn't tell whether “", item, "” was added"});
}
std::string snippets_unresolved(std::string_view item) { return dictionary_unresolved(item); }
std::string snippets_character_count(std::string_view used, std::string_view limit) {
  return joined({used, "/", limit});
}
std::string snippets_duplicate_trigger(std::string_view trigger) {
  return joined({"You already have a snippet for “", trigger, "”"});
}
std::string snippets_full(std::string_view count) {
  return joined({"You have ", count, " snippets, the most Velunor keeps"});
}
std::string snippets_text_too_long(std::string_view limit) {
  return joined({"Saved text can be up to ", limit, " characters"});
}
std::string snippets_trigger_in_dictionary(std::string_view trigger) {
  return joined({"“", trigger, "” is in your dictionary, so it can't be a trigger"});
}
std::string snippets_trigger_is_template_name(std::string_view trigger) {
  return joined({"“", trigger, "” is a template's name, so it can't be a trigger"});
}

// ---- Templates pane ------------------------------------------------------------

std::string bar_template_use(std::string_view template_) { return joined({"Use ", template_, " template"}); }
std::string templates_use_label(std::string_view template_) { return bar_template_use(template_); }
std::string templates_add_line(std::string_view line) { return joined({"Add this exact line: ", line}); }
std::string templates_app_moved(std::string_view app, std::string_view template_) {
  return joined({app, " was automatic in ", template_, " template. Saving moves it here."});
}
std::string templates_app_unsupported(std::string_view app) {
  return joined({"Templates can't be automatic in ", app});
}
std::string templates_automatic_say(std::string_view app, std::string_view phrase) {
  return joined({"Automatic in ", app, " · say “", phrase, "”"});
}
std::string templates_delete_label(std::string_view template_) { return joined({"Delete ", template_, " template"}); }
std::string templates_delete_question(std::string_view template_) {
  return joined({"Delete “", template_, "” template?"});
}
std::string templates_deleted_elsewhere(std::string_view template_) {
  return joined({template_, " template was deleted elsewhere, so your changes to it weren't saved."});
}
std::string templates_edit_label(std::string_view template_) { return joined({"Edit ", template_, " template"}); }
std::string templates_editor_title(std::string_view template_) { return joined({"Your ", template_, " template"}); }
std::string templates_example_too_long(std::int64_t limit) {
  return joined({"Use an example of at most ", decimal(limit), " characters"});
}
std::string templates_full(std::int64_t limit) {
  return joined({"You have the most templates Velunor keeps (", decimal(limit), ")"});
}
std::string templates_heading_too_long(std::int64_t limit) {
  return joined({"Use headings of at most ", decimal(limit), " characters, on one line"});
}
std::string templates_learned(std::string_view template_, std::string_view app) {
  return joined({"Learned: ", template_, " template not automatic in ", app});
}
std::string templates_learned_on(std::string_view app) { return joined({"From your choices on ", app}); }
std::string templates_line_too_long(std::int64_t limit) {
  return joined({"Use a line of at most ", decimal(limit), " characters, on one line"});
}
std::string templates_name_taken(std::string_view template_) {
  return joined({"You already have a template called ", template_});
}
std::string templates_name_too_long(std::int64_t limit) {
  return joined({"Use a name of at most ", decimal(limit), " characters, on one line"});
}
std::string templates_remove_label(std::string_view item) { return joined({"Remove ", item}); }
std::string templates_say(std::string_view phrase) { return joined({"say “", phrase, "”"}); }
std::string templates_undo_label(std::string_view template_, std::string_view app) {
  return joined({"Make ", template_, " template automatic in ", app, " again"});
}

// ---- Dictation bar template notices --------------------------------------------

std::string bar_template_copy_instead_with(std::string_view template_) {
  return joined({"Copy version with ", template_, " template"});
}
std::string bar_template_inserted(std::string_view template_, std::int64_t words, std::string_view app) {
  return joined({template_, " template · ", decimal(words), " words into ", app});
}
std::string bar_template_kept(std::string_view template_, std::string_view app) {
  return joined({"OK, ", template_, " template stays automatic in ", app, "."});
}
std::string bar_template_learn_ask(std::string_view template_, std::string_view app) {
  return joined(
      {"Third time you've switched ", template_, " template off in ", app, ". Stop using it automatically here?"});
}
std::string bar_template_not_dictated(std::string_view heading) {
  return joined({heading, " not dictated, left blank"});
}
std::string bar_template_not_in_app(std::string_view app) { return joined({"Templates don't apply in ", app}); }
std::string bar_template_offered(std::int64_t words, std::string_view app) {
  return joined({decimal(words), " words into ", app});
}
std::string bar_template_text_changed_with(std::string_view template_) {
  return joined({"Text changed — copy version with ", template_, " template"});
}

// ---- Menu bar and about panel --------------------------------------------------

std::string menu_bar_hold_to_talk(std::string_view key) { return joined({"Hold ", key, " to talk"}); }
std::string menu_bar_protocol_line(std::int64_t protocol) { return joined({"Speaks protocol ", decimal(protocol)}); }
std::string menu_bar_version_line(std::string_view version, std::string_view build) {
  return joined({"Version ", version, " (", build, ")"});
}

// ---- Settings and updates ------------------------------------------------------

std::string settings_available(std::string_view name, std::string_view version) {
  return joined({name, " ", version, " is available. Turn this on to install it when you're not dictating."});
}
std::string settings_downloading_line(std::string_view name, std::string_view version) {
  return joined({"Downloading ", name, " ", version, "…"});
}
std::string settings_installing_line(std::string_view name, std::string_view version) {
  return joined({"Installing ", name, " ", version, "…"});
}
std::string settings_ready_line(std::string_view name, std::string_view version) {
  return joined({name, " ", version, " will install when you're not dictating."});
}
std::string settings_up_to_date_checked_line(std::string_view name, std::string_view version,
                                             std::string_view elapsed) {
  return joined({name, " ", version, " — up to date, checked ", elapsed, " ago."});
}
std::string settings_up_to_date_unchecked(std::string_view name, std::string_view version) {
  return joined({name, " ", version, " — up to date."});
}
std::string updates_available(std::string_view name, std::string_view version) {
  return joined({name, " ", version, " is available."});
}
std::string updates_current(std::string_view name, std::string_view version) {
  return joined({name, " ", version, " is up to date."});
}
std::string updates_move_body(std::string_view name) {
  return joined({name, " can only update itself from your Applications folder."});
}
std::string updates_move_heading(std::string_view name) { return joined({"Move ", name, " to Applications?"}); }

// ---- Account -------------------------------------------------------------------

std::string account_diagnostic_versions(std::string_view first, std::string_view second) {
  return joined({first, " · ", second});
}
std::string account_service_line(std::int64_t protocol, std::string_view version) {
  return joined({"Speaks protocol ", decimal(protocol), ", accepts Velunor ", version, " or later"});
}
std::string account_settings_app_tone_override(std::string_view app, std::string_view tone) {
  return joined({"App setting for ", app, ": ", tone});
}
std::string account_settings_per_app_context_label(std::string_view app) {
  return joined({"Use nearby text in ", app});
}
std::string account_usage_line(std::string_view words) { return joined({words, " words this month"}); }

// ---- Home ----------------------------------------------------------------------

std::string home_as_of(std::string_view date) { return joined({"As of ", date}); }
std::string home_figure_with_unit(std::string_view value, std::string_view unit, std::string_view label) {
  return joined({value, " ", unit, " ", label});
}
std::vector<TextSegment> home_first_week_body_segments(std::string_view key) {
  // Among a Wayland session's X11 programs the key is heard over theirs
  // alone.
  return {TextSegment::text(x11_programs_only() ? "Open an X11 program, put your cursor in a text field and hold "
                                                : "Open any app, put your cursor in a text field and hold "),
          TextSegment::key(std::string(key)), TextSegment::text(". Your first week of numbers will appear here.")};
}
std::string home_not_counted_label(std::string_view label) { return joined({label, ", not counted yet"}); }

// ---- This computer's own things, in the vocabulary in use ----------------------

std::string open_settings() { return worded("Open {settings}"); }
std::string open_settings_failed() { return worded("Velunor couldn't open {settings}."); }
std::string microphone_blocked() { return worded("{System} is blocking the microphone"); }
std::string typing_not_allowed() { return worded("Velunor can't type until {typing permissions}"); }
std::string no_paste_here() {
  return "Not available on this desktop, which lets no app paste into another. Velunor puts text in directly "
         "instead.";
}
std::string no_talk_key_here() { return "Velunor can't hear a talk key here"; }
std::string no_talk_key_here_with_remedy() {
  return joined({no_talk_key_here(), ". ", words().no_global_keys_remedy, "."});
}
std::string x11_programs_only_welcome() {
  return "Hold one key, say what you mean, and Velunor writes it properly into the X11 program you're in.";
}
std::string x11_programs_only_key() {
  return "Velunor runs among this Wayland session's X11 programs, so it hears your talk key only while an X11 "
         "program's window is in front, as this one is.";
}
std::string x11_programs_only_body() {
  return "Talk instead of type, in this session's X11 programs. Here's everything you need to know.";
}
std::string x11_programs_only_caption() {
  return "Works while an X11 program's window is in front. Let go when you're done.";
}
std::string no_sound_server() { return "No sound server is running"; }
std::string no_sound_server_remedy() {
  return "Velunor hears your microphone through the sound server (PulseAudio or PipeWire), and none is running. "
         "Start one, then try again.";
}
std::string device_key_locked() { return worded("Unlock this {computer}, then try again."); }
std::string device_key_unavailable() { return worded("This {computer} can't hold Velunor's device key."); }
std::string computer_offline() { return worded("This {computer} is offline. Connect, then try again."); }

// ---- Sign-in on the desktop ----------------------------------------------------

std::string device_limit_reached(std::int64_t count) {
  return joined({"This account already has ", decimal(count), " ", words().computer,
                 "s. Remove one you no longer use on the Velunor website, then try again."});
}
std::string sign_in_approve_body(std::string_view name, std::string_view chip, std::string_view system) {
  return joined({name, " (", chip, ", ", system, "). You can remove it later on the Velunor website."});
}
std::string sign_in_approve_body_name_only(std::string_view name) {
  return joined({name, ". You can remove it later on the Velunor website."});
}
std::string sign_in_approve_body_without_chip(std::string_view name, std::string_view system) {
  return joined({name, " (", system, "). You can remove it later on the Velunor website."});
}
std::string sign_in_code_sent(std::string_view email) { return joined({"We sent a six-digit code to ", email, "."}); }
std::string sign_in_terms_link() { return "Terms"; }

// ---- Setup completion and first dictation --------------------------------------

std::string completion_failed(std::string_view key) { return joined({"Velunor couldn't listen for ", key, "."}); }
std::vector<TextSegment> completion_try_hint_segments(std::string_view key) {
  return {TextSegment::text("Hold "), TextSegment::key(std::string(key)),
          TextSegment::text(" and say \"Hello, Velunor\"")};
}
std::string completion_untrusted(std::string_view key) {
  return joined({"Velunor can't hear ", key, " in other apps until Accessibility is on."});
}
std::string first_dictation_result(std::int64_t words, std::int64_t seconds) {
  return joined({decimal(words), " words in ", decimal(seconds), " seconds"});
}
std::string first_dictation_result_one_second(std::int64_t words) {
  return joined({decimal(words), " words in 1 second"});
}
std::string first_dictation_result_one_word(std::int64_t seconds) {
  return joined({"1 word in ", decimal(seconds), " seconds"});
}

// ---- Privacy -------------------------------------------------------------------

std::string privacy_audio_where() {
  return worded(
      "Your audio goes to velunor-service on this {computer}, which turns it into text and tidies it there. Your "
      "audio never leaves this {computer}.");
}
std::string privacy_audio_kept() {
  return "Audio is not saved: the service holds it in memory only while it writes the text, and keeps no copy of "
         "the text. It keeps the reports the app sends of how each dictation went (its steps and times, no audio or "
         "words) and the problem reports you send, until you delete your account.";
}
std::string privacy_kept_readers() {
  return worded(
      "What the service keeps, with your dictionary, snippets and settings, is in its own files on this {computer}, "
      "which only your user account (and this {computer}'s administrator) can read. Deleting your account removes "
      "all of it; your address's sign-ins of the last hour stay until the hour is out.");
}

// ---- Problem report ------------------------------------------------------------

std::string problem_report_milliseconds(std::int64_t milliseconds) { return joined({decimal(milliseconds), " ms"}); }
std::string problem_report_sent_reference(std::string_view reference) {
  return joined({"Its reference is ", reference, "."});
}

// ---- Microphone inputs ---------------------------------------------------------

std::string microphone_input_cannot_hear(std::string_view microphone) {
  return joined({"Velunor can't hear ", microphone, " right now."});
}
std::string microphone_input_system_default_named(std::string_view microphone) {
  return joined({"System default (", microphone, ")"});
}
std::string microphone_input_using_fallback(std::string_view microphone) {
  return joined({"Your chosen microphone isn't connected. Using ", microphone, " for now."});
}

// ---- Scratch screen ------------------------------------------------------------

std::string scratch_copy() { return "Copy"; }
std::string scratch_clear() { return "Clear"; }
std::string scratch_label() { return "Dictated here"; }
std::string scratch_note() { return "Not saved. It’s gone when you clear it or close Velunor."; }
std::string scratch_share() { return "Share"; }

// ---- Keyboard extension --------------------------------------------------------

std::string keyboard_cancel() { return "Cancel"; }
std::string keyboard_copy_the_text() { return "Copy the text"; }
std::string keyboard_cursor_moved() { return "Your cursor moved, so nothing changed"; }
std::string keyboard_dictation_busy() { return "Still finishing the last one. Try again in a moment."; }
std::string keyboard_dictation_capture_failed_twice() { return "The microphone isn’t working here. Use Apple’s mic."; }
std::string keyboard_dictation_copy() { return "Copy"; }
std::string keyboard_dictation_dictate() { return "Dictate"; }
std::string keyboard_dictation_full_access_off() { return "Turn on Full Access to dictate with Velunor."; }
std::string keyboard_dictation_getting_ready() { return "Getting ready…"; }
std::string keyboard_dictation_kept() { return "Couldn’t put it in this field."; }
std::string keyboard_dictation_low_memory() { return "Not enough memory to dictate here. Use Apple’s mic."; }
std::string keyboard_dictation_mic_failed() { return "The microphone didn’t start. Tap the mic to try again."; }
std::string keyboard_dictation_no_key() { return "Open Velunor to finish setting up dictation."; }
std::string keyboard_dictation_not_heard() { return "Didn’t catch that. Tap the mic to try again."; }
std::string keyboard_dictation_offline() { return "No connection. Tap the mic to try again."; }
std::string keyboard_dictation_remote_off() { return "Velunor dictation is paused. Use Apple’s mic for now."; }
std::string keyboard_dictation_server() { return "Velunor couldn’t write that up. Tap the mic to try again."; }
std::string keyboard_dictation_signed_out() { return "Sign in to Velunor to dictate here."; }
std::string keyboard_dictation_stop_dictating() { return "Stop dictating"; }
std::string keyboard_dictation_timed_out() { return "That took too long. Tap the mic to try again."; }
std::string keyboard_dictation_undo() { return "Undo"; }
std::string keyboard_undo() { return keyboard_dictation_undo(); }
std::string keyboard_dictation_web_view_failed() { return "Velunor can’t dictate here right now. Use Apple’s mic."; }
std::string keyboard_dictation_writing() { return "Writing it up…"; }
std::string keyboard_finish_dictating() { return "Finish dictating"; }
std::string keyboard_hold_to_talk() { return "Hold to talk"; }
std::string keyboard_hold_to_try_again() { return "Hold the key to try again."; }
std::string keyboard_hold_while_you_speak() { return "Hold the key while you speak."; }
std::string keyboard_inserted() { return "Inserted"; }
std::string keyboard_lost_connection() { return "Lost the connection. Nothing was inserted."; }
std::string keyboard_microphone_blocked() { return "iOS is blocking the microphone."; }
std::string keyboard_not_set_up() { return "Velunor isn't set up yet."; }
std::string keyboard_nothing_heard() { return "Velunor didn’t hear anything."; }
std::string keyboard_outcome_unknown() { return "Velunor can’t tell if the text went in"; }
std::string keyboard_steps_finish_setup() { return "Open the Velunor app to finish setting up."; }
std::string keyboard_steps_manage_account() { return "Open the Velunor app to manage your account."; }
std::string keyboard_steps_microphone() { return "Allow the microphone for Velunor in Settings."; }
std::string keyboard_steps_open_app() { return "Open the Velunor app, then try again."; }
std::string keyboard_steps_sign_in() { return "Open the Velunor app to sign in."; }
std::string keyboard_stop_and_throw_away() { return "Stop and throw it away"; }
std::string keyboard_tap_to_finish() { return "Tap to finish"; }
std::string keyboard_writing() { return "Writing it up"; }

// ---- Phone setup ---------------------------------------------------------------

std::string home_phone_open_settings() { return "Open Settings"; }
std::string setup_phone_open_settings() { return home_phone_open_settings(); }
std::string settings_phone_keyboard() { return "Keyboard"; }
std::string setup_phone_progress_keyboard() { return settings_phone_keyboard(); }
std::string setup_phone_continue() { return "Continue"; }
std::string setup_phone_done_body() { return "Velunor works in any app. Here’s the whole routine:"; }
std::string setup_phone_done_heading() { return "You’re ready"; }
std::string setup_phone_done_hold_hint() { return "Tap it again and your words appear."; }
std::string setup_phone_done_hold_label() { return "Tap the mic and talk"; }
std::string setup_phone_done_pick_hint() { return "Hold the globe key, then choose Velunor."; }
std::string setup_phone_done_pick_label() { return "Pick Velunor in any text field"; }
std::string setup_phone_first_dictation_elsewhere() {
  return "That started outside this box, so nothing changed. Tap the box, then try again.";
}
std::string setup_phone_full_access_body() {
  return "iOS says a keyboard with Full Access could send what you type. Here’s what Velunor actually does.";
}
std::string setup_phone_full_access_heading() { return "Before iOS warns you"; }
std::string setup_phone_full_access_nearby() { return "Nearby text"; }
std::string setup_phone_full_access_nearby_body() {
  return "Never sent. Velunor gets only the kind of field, like email or search.";
}
std::string setup_phone_full_access_said() { return "What you say"; }
std::string setup_phone_full_access_said_body() {
  return worded(
      "Records only while you dictate, and sends it to velunor-service on this {computer} to turn into text. Never "
      "saved, and never leaves this {computer}.");
}
std::string setup_phone_full_access_typed() { return "What you type"; }
std::string setup_phone_full_access_typed_body() { return "Never logged or sent."; }
std::string setup_phone_full_access_why() { return "Why it’s needed"; }
std::string setup_phone_full_access_why_body() {
  return "Lets the keyboard record while you dictate, and send that recording to Velunor to turn into text.";
}
std::string setup_phone_go_to_home() { return "Go to Home"; }
std::string setup_phone_keyboard_body() {
  return "We’ll open the right page in Settings. Come back when both switches are on.";
}
std::string setup_phone_keyboard_cannot_tell() {
  return "Velunor can’t tell whether its keyboard is on. The next step checks it.";
}
std::string setup_phone_keyboard_caption() { return "What you’ll see in Settings"; }
std::string setup_phone_keyboard_full_access() { return "Allow Full Access"; }
std::string setup_phone_keyboard_heading() { return "Switch on the keyboard"; }
std::string setup_phone_keyboard_not_added() { return "Velunor isn’t in your keyboards yet."; }
std::string setup_phone_keyboard_tap_keyboards() { return "Tap Keyboards"; }
std::string setup_phone_keyboard_turn_on_full_access() { return "Turn on Allow Full Access"; }
std::string setup_phone_keyboard_turn_on_velunor() { return "Turn on Velunor"; }
std::string setup_phone_keyboard_velunor() { return "Velunor"; }
std::string setup_phone_microphone_asks_next() { return "iOS will ask for permission next."; }
std::string setup_phone_microphone_blocked() { return "iOS is blocking the microphone"; }
std::string setup_phone_microphone_body() { return "The Velunor keyboard uses your microphone while you dictate."; }
std::string setup_phone_microphone_denied_body() {
  return "Turn on Microphone for Velunor in Settings, then come back.";
}
std::string setup_phone_microphone_press() { return "Only then does Velunor record."; }
std::string setup_phone_microphone_press_label() { return "You tap the mic to talk"; }
std::string setup_phone_microphone_restricted_body() {
  return "Screen Time, or whoever manages this iPhone, has turned the microphone off for apps. Allow it in Settings, "
         "then come back.";
}
std::string setup_phone_open_settings_failed() { return "Velunor couldn't open Settings."; }
std::string setup_phone_practice_body() {
  return "Tap the box, hold the globe key and pick Velunor. Then tap the mic and say a sentence.";
}
std::string setup_phone_practice_field_label() { return "Your words appear here"; }
std::string setup_phone_practice_full_access() {
  return "If the Velunor keyboard asks for Full Access, turn on Allow Full Access in Settings, then come back.";
}
std::string setup_phone_practice_heading() { return "Try it here"; }
std::string setup_phone_progress_account() { return "Your account"; }
std::string setup_phone_progress_microphone() { return "Microphone"; }
std::string setup_phone_progress_practice() { return "Try it"; }
std::string setup_phone_progress_this_iphone() { return "This iPhone"; }
std::string setup_phone_try_in_messages() { return "Try it in Messages"; }
std::string setup_phone_voice_link() { return "Read the privacy notice"; }

// ---- Phone sign-in -------------------------------------------------------------

std::string device_limit_phone_reached(std::int64_t count) {
  return joined({"This account already has ", decimal(count),
                 " devices. Remove one you no longer use on the Velunor website, then try again."});
}
std::string sign_in_phone_add_this_iphone() { return "Add this iPhone"; }
std::string sign_in_phone_approve_body() { return "Your words and settings follow you here."; }
std::string sign_in_phone_approve_heading() { return "Add this iPhone to your account"; }
std::string sign_in_phone_approve_point_remove() { return "You can remove it later on the Velunor website."; }
std::string sign_in_phone_approve_point_sync() { return "Your dictionary and writing style sync to this phone."; }
std::string sign_in_phone_code_expired() { return "That code has expired. Get a fresh one below."; }
std::string sign_in_phone_code_label() { return "Six-digit code"; }
std::string sign_in_phone_device_key_locked() { return "Unlock this iPhone, then try again."; }
std::string sign_in_phone_device_key_unavailable() { return "This iPhone can't hold Velunor's device key."; }
std::string sign_in_phone_email_body() { return "We’ll send a six-digit code. No password needed."; }
std::string sign_in_phone_email_heading() { return "What’s your email?"; }
std::string sign_in_phone_enrollment_failed() { return "Velunor couldn't add this iPhone to your account."; }
std::string sign_in_phone_offline() { return "This iPhone is offline. Connect, then try again."; }
std::string sign_in_phone_signed_out_body() {
  return "This iPhone was removed from your account, or its sign-in expired. Your dictionary is safe.";
}
std::string sign_in_phone_welcome_badge() { return "About 2 minutes to set up"; }

// ---- Phone home, settings and problem report -----------------------------------

std::string home_phone_copied() { return "Copied"; }
std::string home_phone_could_not_start() { return "Velunor couldn’t start. Close it and open it again."; }
std::string home_phone_first_week_body() {
  return "Open any app, tap a text field and pick the Velunor keyboard. Your first week of numbers will appear here.";
}
std::string home_phone_full_access_off_body() { return "The keyboard can’t record or reach Velunor until it’s on."; }
std::string home_phone_full_access_off_heading() { return "Full Access is off."; }
std::string problem_report_phone_changed_iphone() {
  return "This iPhone's sign-in changed since the preview. Preview the report again.";
}
std::string problem_report_phone_this_iphone() { return "This iPhone's ID"; }
std::string settings_phone_dictation() { return "Dictation"; }
std::string settings_phone_keyboard_row() { return "Velunor keyboard"; }

}  // namespace velunor::protocol::copy
