// The main window's menu "MURVANEMENU": four pop-ups and one command of its own.

#include "resources/templates.h"

namespace {

// Each row pairs a command id from templates.h with its label and, where it has one, its shortcut
// text. The row with id 0 and a null label carries no command.
constexpr MenuItemTemplate FILE_ITEMS[] = {
    {CMD_NEW, "新規作成"},
    {CMD_OPEN, "開く", "Ctrl+O"},
    {CMD_SAVE, "上書き保存", "Ctrl+S"},
    {CMD_SAVE_AS, "別名で保存", "Ctrl+Shift+S"},
    {CMD_EXPORT_WAV, "音声書き出し..."},
    {CMD_EXPORT_MIDI, "MIDI書き出し..."},
    {CMD_IMPORT_MIDI, "MIDI読み込み..."},
    {CMD_RESTORE, "復元..."},
    {0, nullptr},
    {CMD_EXIT, "終了"},
};
constexpr MenuItemTemplate SETTINGS_ITEMS[] = {
    {CMD_SONG_SETTINGS, "曲設定"},
    {CMD_WAVE_SELECTION, "波形選択"},
    {CMD_LIMITER, "リミッター", nullptr, true},
};
// Redo lists two shortcuts in one string, parted by a bar.
constexpr MenuItemTemplate RANGE_ITEMS[] = {
    {CMD_RANGE_COPY, "コピー"},       {CMD_RANGE_PAN, "パンポット"},
    {CMD_RANGE_VOLUME, "ボリューム"}, {CMD_RANGE_TRANSPOSE, "トランスポーズ"},
    {CMD_RANGE_DELETE, "消去"},       {0, nullptr},
    {CMD_UNDO, "元に戻す", "Ctrl+Z"}, {CMD_REDO, "やり直し", "Ctrl+Y|Ctrl+Shift+Z"},
};
constexpr MenuItemTemplate DEBUG_ITEMS[] = {
    {CMD_NOTES_REMAINING, "音譜残量"},
    {CMD_SOUND_STATUS, "音声の状態..."},
};

// An entry has either id 0 and a table of items, or a command id and an empty list.
constexpr MenuPositionTemplate POSITIONS[] = {
    {"ファイル", 0, FILE_ITEMS},  {"設定", 0, SETTINGS_ITEMS}, {"範囲編集", 0, RANGE_ITEMS},
    {"デバッグ", 0, DEBUG_ITEMS}, {"メモ", CMD_MEMO, {}},
};

}  // namespace

// The extern declaration in templates.h gives this const external linkage; without that include it
// would be local to this source.
const MenuTemplate MURVANE_MENU = {"MURVANEMENU", POSITIONS};
