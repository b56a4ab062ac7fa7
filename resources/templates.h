#pragma once
// The program's menu and its twelve dialog templates, entered once as tables.

#include <span>
#include <string_view>

#include "platform/ui/ui_template.h"

extern const MenuTemplate MURVANE_MENU;

extern const DialogTemplate DLGSETTING;
extern const DialogTemplate DLGWAVE;
extern const DialogTemplate DLGCOPY;
extern const DialogTemplate DLGPAN;
extern const DialogTemplate DLGTRANS;
extern const DialogTemplate DLGVOLUME;
extern const DialogTemplate DLGDELETE;
extern const DialogTemplate DLGUSED;
extern const DialogTemplate DLGMEMO;
extern const DialogTemplate PLAYER;
extern const DialogTemplate TRACK;
// The number of loop passes of a WAV export.
extern const DialogTemplate DLGEXPORT;

// All twelve, in the order above.
std::span<const DialogTemplate* const> AllDialogTemplates();

// The template of that resource name, or nullptr.
const DialogTemplate* FindDialogTemplate(std::string_view name);

// Menu command ids.
constexpr int CMD_NEW = 40011;
constexpr int CMD_OPEN = 40007;
constexpr int CMD_SAVE = 40016;
constexpr int CMD_SAVE_AS = 40006;
constexpr int CMD_EXIT = 40008;
constexpr int CMD_SONG_SETTINGS = 1002;
constexpr int CMD_WAVE_SELECTION = 40005;
constexpr int CMD_RANGE_COPY = 40012;
constexpr int CMD_RANGE_PAN = 40013;
constexpr int CMD_RANGE_VOLUME = 40015;
constexpr int CMD_RANGE_TRANSPOSE = 40014;
constexpr int CMD_RANGE_DELETE = 40010;
constexpr int CMD_NOTES_REMAINING = 40017;
constexpr int CMD_MEMO = 40018;
constexpr int CMD_EXPORT_WAV = 40019;
