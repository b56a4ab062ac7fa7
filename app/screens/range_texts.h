#pragma once
// The messages and captions of the five range edit dialogs (UTF-8), spelled as the user has
// always seen them. Their labels are in their templates (resources/dialog_templates.cpp).

inline constexpr const char* CAPTION_NOTICE = "通知";
inline constexpr const char* MSG_RANGE_WRONG = "範囲が異常です";
inline constexpr const char* MSG_DELETE_TRACK_WRONG = "トラックが異常です";
inline constexpr const char* CAPTION_DELETE = "Erorr(track)";
inline constexpr const char* CAPTION_COPY = "Erorr(Copy)";
inline constexpr const char* MSG_COPY_FROM_TRACK = "From Trackが異常です";
inline constexpr const char* MSG_COPY_TO_TRACK = "To Trackが異常です";
inline constexpr const char* MSG_COPY_FROM_STEP = "From Beatが異常です";
inline constexpr const char* MSG_COPY_TO_STEP = "To Beatが異常です";
inline constexpr const char* MSG_COPY_RANGE = "コピー範囲が異常です";
// A copy the song refused: the destination track has too few free entries.
inline constexpr const char* MSG_COPY_REFUSED =
    "コピー先トラックの空き音譜が足りないのでコピーできませんでした";
// A copy the song refused because its copies would run past the last step a song has.
inline constexpr const char* MSG_COPY_PAST_END =
    "コピー先が曲の最後を越えるのでコピーできませんでした";
// Source track, first step, last step, destination track, destination step, copies.
inline constexpr const char* FORMAT_COPY_REPORT =
    "%dトラックの%dから%dまでを、%dトラックの%dに%d回コピーしました";
inline constexpr const char* MSG_SHIFT_TRACK_WRONG = "Trackが異常です";
inline constexpr const char* CAPTION_PAN = "Erorr(Pan)";
inline constexpr const char* CAPTION_TRANS = "Erorr(Trans)";
inline constexpr const char* CAPTION_VOLUME = "Erorr(Volume)";
inline constexpr const char* MSG_PAN_DONE = "指定範囲のパンを変更しました";
inline constexpr const char* MSG_KEY_DONE = "指定範囲のキーを変更しました";
inline constexpr const char* MSG_VOLUME_DONE = "指定範囲のボリュームを変更しました";
