#pragma once

#include "velunor/features/generated/bar_and_menu.hpp"
#include "velunor/features/generated/settings_ports.hpp"

// The records the dictation bar exchanges with the shell: what it draws, the
// intents it sends back, the per-device values it is stamped with and the
// clipboard report. They are the boundary's own values; the bar names them
// here so that its code reads without the generated namespace.
namespace velunor::features::bar {

using generated::BarClipboardNotice;
using generated::BarClipboardReport;
using generated::BarControl;
using generated::BarEdge;
using generated::BarFrame;
using generated::BarIntent;
using generated::BarKeyHint;
using generated::BarListening;
using generated::BarLocalValues;
using generated::BarNotice;
using generated::BarNoticeSymbol;
using generated::BarNoticeTone;
using generated::BarPartial;
using generated::BarPreview;
using generated::BarRecovery;
using generated::BarRefusal;
using generated::BarRetry;
using generated::BarSound;
using generated::BarState;
using generated::BarTemplate;
using generated::BarTemplateLead;
using generated::BarTemplateNote;
using generated::BarWriting;
using generated::PlatformSettingsPane;
using generated::ReplacementShortcut;

}  // namespace velunor::features::bar
