#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/copy/copy_platform.hpp"
#include "velunor/protocol/copy/text_segment.hpp"
#include "velunor/protocol/copy/vocabulary.hpp"

// The user-facing texts named by a key: those built from parameters (a
// name, a count, a limit) and those that several screens, the bar, the
// setup flow or the phone keyboard share; one function per text, named by
// its key. A fixed sentence of one screen (a setup page's, a notice of the
// bar's, a row's caption) is written where the features build that
// screen's state.
//
// A text is its fixed pieces and its parameters joined in order, nothing in
// between. Text parameters are inserted exactly as given: the catalogue never
// trims, escapes, quotes, truncates or changes the case of one, so a caller
// that needs grouping or localisation formats first. Whatever turns display
// text into markup (the view layer's HTML renderer) escapes it there; no
// caller may rely on the catalogue for that. Integer parameters are written in
// plain decimal: ASCII digits, a leading minus sign, no grouping.
//
// Keys listed together return the same text; each is its own function, since
// callers name the text they mean. Where a text differs on the phone, callers
// take the phone key when the platform is CopyPlatform::ios.
//
// A desktop text that names this computer's own things (the computer, its
// system, its settings, its keys) takes them from the vocabulary in use
// (vocabulary.hpp), the same text on every desktop.
namespace velunor::protocol::copy {

// ---- Dictionary and snippets panes ---------------------------------------------

std::string dictionary_already_there(std::string_view phrase);
// dictionary_could_not_delete, snippets_could_not_delete: the same text.
std::string dictionary_could_not_delete(std::string_view item);
std::string snippets_could_not_delete(std::string_view item);
// dictionary_count_line, home_figure, snippets_count_line: the same text.
std::string dictionary_count_line(std::string_view value, std::string_view label);
std::string home_figure(std::string_view value, std::string_view label);
std::string snippets_count_line(std::string_view value, std::string_view label);
// dictionary_delete_label, snippets_delete_label: the same text.
std::string dictionary_delete_label(std::string_view item);
std::string snippets_delete_label(std::string_view item);
// dictionary_delete_question, snippets_delete_question: the same text.
std::string dictionary_delete_question(std::string_view item);
std::string snippets_delete_question(std::string_view item);
// dictionary_edit_label, snippets_edit_label: the same text.
std::string dictionary_edit_label(std::string_view item);
std::string snippets_edit_label(std::string_view item);
std::string dictionary_full(std::string_view limit);
std::string dictionary_snippet_trigger(std::string_view phrase);
// dictionary_too_long, snippets_too_long: the same text.
std::string dictionary_too_long(std::string_view limit);
std::string snippets_too_long(std::string_view limit);
// dictionary_unresolved, snippets_unresolved: the same text.
std::string dictionary_unresolved(std::string_view item);
std::string snippets_unresolved(std::string_view item);
std::string snippets_character_count(std::string_view used, std::string_view limit);
std::string snippets_duplicate_trigger(std::string_view trigger);
std::string snippets_full(std::string_view count);
std::string snippets_text_too_long(std::string_view limit);
std::string snippets_trigger_in_dictionary(std::string_view trigger);
std::string snippets_trigger_is_template_name(std::string_view trigger);

// ---- Templates pane ------------------------------------------------------------

// bar_template_use, templates_use_label: the same text.
std::string bar_template_use(std::string_view template_);
std::string templates_use_label(std::string_view template_);
std::string templates_add_line(std::string_view line);
std::string templates_app_moved(std::string_view app, std::string_view template_);
std::string templates_app_unsupported(std::string_view app);
std::string templates_automatic_say(std::string_view app, std::string_view phrase);
std::string templates_delete_label(std::string_view template_);
std::string templates_delete_question(std::string_view template_);
std::string templates_deleted_elsewhere(std::string_view template_);
std::string templates_edit_label(std::string_view template_);
std::string templates_editor_title(std::string_view template_);
std::string templates_example_too_long(std::int64_t limit);
std::string templates_full(std::int64_t limit);
std::string templates_heading_too_long(std::int64_t limit);
std::string templates_learned(std::string_view template_, std::string_view app);
std::string templates_learned_on(std::string_view app);
std::string templates_line_too_long(std::int64_t limit);
std::string templates_name_taken(std::string_view template_);
std::string templates_name_too_long(std::int64_t limit);
std::string templates_remove_label(std::string_view item);
std::string templates_say(std::string_view phrase);
std::string templates_undo_label(std::string_view template_, std::string_view app);

// ---- Dictation bar template notices --------------------------------------------

std::string bar_template_copy_instead_with(std::string_view template_);
std::string bar_template_inserted(std::string_view template_, std::int64_t words, std::string_view app);
std::string bar_template_kept(std::string_view template_, std::string_view app);
std::string bar_template_learn_ask(std::string_view template_, std::string_view app);
std::string bar_template_not_dictated(std::string_view heading);
std::string bar_template_not_in_app(std::string_view app);
std::string bar_template_offered(std::int64_t words, std::string_view app);
std::string bar_template_text_changed_with(std::string_view template_);

// ---- Menu bar and about panel --------------------------------------------------

std::string menu_bar_hold_to_talk(std::string_view key);
std::string menu_bar_protocol_line(std::int64_t protocol);
std::string menu_bar_version_line(std::string_view version, std::string_view build);

// ---- Settings and updates ------------------------------------------------------

std::string settings_available(std::string_view name, std::string_view version);
std::string settings_downloading_line(std::string_view name, std::string_view version);
std::string settings_installing_line(std::string_view name, std::string_view version);
std::string settings_ready_line(std::string_view name, std::string_view version);
std::string settings_up_to_date_checked_line(std::string_view name, std::string_view version, std::string_view elapsed);
std::string settings_up_to_date_unchecked(std::string_view name, std::string_view version);
std::string updates_available(std::string_view name, std::string_view version);
std::string updates_current(std::string_view name, std::string_view version);
std::string updates_move_body(std::string_view name);
std::string updates_move_heading(std::string_view name);

// ---- Account -------------------------------------------------------------------

std::string account_diagnostic_versions(std::string_view first, std::string_view second);
std::string account_service_line(std::int64_t protocol, std::string_view version);
std::string account_settings_app_tone_override(std::string_view app, std::string_view tone);
std::string account_settings_per_app_context_label(std::string_view app);
std::string account_usage_line(std::string_view words);

// ---- Home ----------------------------------------------------------------------

std::string home_as_of(std::string_view date);
std::string home_figure_with_unit(std::string_view value, std::string_view unit, std::string_view label);
// Three runs: text, the key's display name as a key run, text.
std::vector<TextSegment> home_first_week_body_segments(std::string_view key);
std::string home_not_counted_label(std::string_view label);

// ---- This computer's own things, in the vocabulary in use ----------------------

// The action that opens the settings app, and its failure.
std::string open_settings();
std::string open_settings_failed();
std::string microphone_blocked();
// Why nothing can be typed into another app until the person allows it.
std::string typing_not_allowed();
// Why the clipboard is not offered to insert text, where the desktop lends
// Velunor no clipboard or paste keystroke.
std::string no_paste_here();
// Why no talk key is promised where the desktop lets none be heard: the
// menu's status line, and with what to do, Home's.
std::string no_talk_key_here();
std::string no_talk_key_here_with_remedy();
// Where the talk key is heard only while an X11 program's window is in
// front: said at setup's welcome, where the key is chosen, and on its last
// page in place of any app.
std::string x11_programs_only_welcome();
std::string x11_programs_only_key();
std::string x11_programs_only_body();
std::string x11_programs_only_caption();
// Where no sound server runs to record from: the microphone's heading and
// what to do.
std::string no_sound_server();
std::string no_sound_server_remedy();
std::string device_key_locked();
std::string device_key_unavailable();
std::string computer_offline();

// ---- Sign-in on the desktop ----------------------------------------------------

std::string device_limit_reached(std::int64_t count);
std::string sign_in_approve_body(std::string_view name, std::string_view chip, std::string_view system);
std::string sign_in_approve_body_name_only(std::string_view name);
std::string sign_in_approve_body_without_chip(std::string_view name, std::string_view system);
std::string sign_in_code_sent(std::string_view email);
std::string sign_in_terms_link();

// ---- Setup completion and first dictation --------------------------------------

std::string completion_failed(std::string_view key);
// Three runs: text, the key's display name as a key run, text.
std::vector<TextSegment> completion_try_hint_segments(std::string_view key);
std::string completion_untrusted(std::string_view key);
std::string first_dictation_result(std::int64_t words, std::int64_t seconds);
std::string first_dictation_result_one_second(std::int64_t words);
std::string first_dictation_result_one_word(std::int64_t seconds);

// ---- Privacy -------------------------------------------------------------------

// The voice and privacy facts the setup's privacy page and Settings ->
// Privacy show, in this order: where the audio goes, what is kept of a
// dictation and for how long, who can read what is kept. They describe the
// service on this computer that the app talks to.
std::string privacy_audio_where();
std::string privacy_audio_kept();
std::string privacy_kept_readers();

// ---- Problem report ------------------------------------------------------------

std::string problem_report_milliseconds(std::int64_t milliseconds);
std::string problem_report_sent_reference(std::string_view reference);

// ---- Microphone inputs ---------------------------------------------------------

std::string microphone_input_cannot_hear(std::string_view microphone);
std::string microphone_input_system_default_named(std::string_view microphone);
std::string microphone_input_using_fallback(std::string_view microphone);

// ---- Scratch screen ------------------------------------------------------------

std::string scratch_copy();
std::string scratch_clear();
std::string scratch_label();
std::string scratch_note();
std::string scratch_share();

// ---- Keyboard extension --------------------------------------------------------

std::string keyboard_cancel();
std::string keyboard_copy_the_text();
std::string keyboard_cursor_moved();
std::string keyboard_dictation_busy();
std::string keyboard_dictation_capture_failed_twice();
std::string keyboard_dictation_copy();
std::string keyboard_dictation_dictate();
std::string keyboard_dictation_full_access_off();
std::string keyboard_dictation_getting_ready();
std::string keyboard_dictation_kept();
std::string keyboard_dictation_low_memory();
std::string keyboard_dictation_mic_failed();
std::string keyboard_dictation_no_key();
std::string keyboard_dictation_not_heard();
std::string keyboard_dictation_offline();
std::string keyboard_dictation_remote_off();
std::string keyboard_dictation_server();
std::string keyboard_dictation_signed_out();
std::string keyboard_dictation_stop_dictating();
std::string keyboard_dictation_timed_out();
// keyboard_dictation_undo, keyboard_undo: the same text.
std::string keyboard_dictation_undo();
std::string keyboard_undo();
std::string keyboard_dictation_web_view_failed();
std::string keyboard_dictation_writing();
std::string keyboard_finish_dictating();
std::string keyboard_hold_to_talk();
std::string keyboard_hold_to_try_again();
std::string keyboard_hold_while_you_speak();
std::string keyboard_inserted();
std::string keyboard_lost_connection();
std::string keyboard_microphone_blocked();
std::string keyboard_not_set_up();
std::string keyboard_nothing_heard();
std::string keyboard_outcome_unknown();
std::string keyboard_steps_finish_setup();
std::string keyboard_steps_manage_account();
std::string keyboard_steps_microphone();
std::string keyboard_steps_open_app();
std::string keyboard_steps_sign_in();
std::string keyboard_stop_and_throw_away();
std::string keyboard_tap_to_finish();
std::string keyboard_writing();

// ---- Phone setup ---------------------------------------------------------------

// home_phone_open_settings, setup_phone_open_settings: the same text.
std::string home_phone_open_settings();
std::string setup_phone_open_settings();
// settings_phone_keyboard, setup_phone_progress_keyboard: the same text.
std::string settings_phone_keyboard();
std::string setup_phone_progress_keyboard();
std::string setup_phone_continue();
std::string setup_phone_done_body();
std::string setup_phone_done_heading();
std::string setup_phone_done_hold_hint();
std::string setup_phone_done_hold_label();
std::string setup_phone_done_pick_hint();
std::string setup_phone_done_pick_label();
std::string setup_phone_first_dictation_elsewhere();
std::string setup_phone_full_access_body();
std::string setup_phone_full_access_heading();
std::string setup_phone_full_access_nearby();
std::string setup_phone_full_access_nearby_body();
std::string setup_phone_full_access_said();
std::string setup_phone_full_access_said_body();
std::string setup_phone_full_access_typed();
std::string setup_phone_full_access_typed_body();
std::string setup_phone_full_access_why();
std::string setup_phone_full_access_why_body();
std::string setup_phone_go_to_home();
std::string setup_phone_keyboard_body();
std::string setup_phone_keyboard_cannot_tell();
std::string setup_phone_keyboard_caption();
std::string setup_phone_keyboard_full_access();
std::string setup_phone_keyboard_heading();
std::string setup_phone_keyboard_not_added();
std::string setup_phone_keyboard_tap_keyboards();
std::string setup_phone_keyboard_turn_on_full_access();
std::string setup_phone_keyboard_turn_on_velunor();
std::string setup_phone_keyboard_velunor();
std::string setup_phone_microphone_asks_next();
std::string setup_phone_microphone_blocked();
std::string setup_phone_microphone_body();
std::string setup_phone_microphone_denied_body();
std::string setup_phone_microphone_press();
std::string setup_phone_microphone_press_label();
std::string setup_phone_microphone_restricted_body();
std::string setup_phone_open_settings_failed();
std::string setup_phone_practice_body();
std::string setup_phone_practice_field_label();
std::string setup_phone_practice_full_access();
std::string setup_phone_practice_heading();
std::string setup_phone_progress_account();
std::string setup_phone_progress_microphone();
std::string setup_phone_progress_practice();
std::string setup_phone_progress_this_iphone();
std::string setup_phone_try_in_messages();
std::string setup_phone_voice_link();

// ---- Phone sign-in -------------------------------------------------------------

std::string device_limit_phone_reached(std::int64_t count);
std::string sign_in_phone_add_this_iphone();
std::string sign_in_phone_approve_body();
std::string sign_in_phone_approve_heading();
std::string sign_in_phone_approve_point_remove();
std::string sign_in_phone_approve_point_sync();
std::string sign_in_phone_code_expired();
std::string sign_in_phone_code_label();
std::string sign_in_phone_device_key_locked();
std::string sign_in_phone_device_key_unavailable();
std::string sign_in_phone_email_body();
std::string sign_in_phone_email_heading();
std::string sign_in_phone_enrollment_failed();
std::string sign_in_phone_offline();
std::string sign_in_phone_signed_out_body();
std::string sign_in_phone_welcome_badge();

// ---- Phone home, settings and problem report -----------------------------------

std::string home_phone_copied();
std::string home_phone_could_not_start();
std::string home_phone_first_week_body();
std::string home_phone_full_access_off_body();
std::string home_phone_full_access_off_heading();
std::string problem_report_phone_changed_iphone();
std::string problem_report_phone_this_iphone();
std::string settings_phone_dictation();
std::string settings_phone_keyboard_row();

}  // namespace velunor::protocol::copy
