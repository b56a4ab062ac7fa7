/*
 * Formats and fixed words for the sound status dialog, whose variadic Format helper passes
 * arguments straight to snprintf, so conversions must keep matching their types and order.
 */
#pragma once
// What "音声の状態" shows on each line (printf formats).

inline constexpr const char* SOUND_OUTPUT_FORMAT = "%s (%s)";  // API, device
// Stands in for an empty device name and for an asked latency of zero or less.
inline constexpr const char* SOUND_NO_DEVICE = "-";
inline constexpr const char* SOUND_RATE_FORMAT = "%d Hz";
inline constexpr const char* SOUND_BLOCK_FORMAT = "%d フレーム (%.1f ms)";
inline constexpr const char* SOUND_ASKED_FORMAT = "%d ms";
inline constexpr const char* SOUND_ASKED_RAISED_FORMAT = "%d ms (アンダーランで %d 回引き上げ)";
inline constexpr const char* SOUND_REPORTED_FORMAT = "%.1f ms";
inline constexpr const char* SOUND_UNDERRUNS_FORMAT = "%lld 回";
// Takes microseconds divided by 1000: 2500 shows as 2.50 ms.
inline constexpr const char* SOUND_RENDER_FORMAT = "%.2f ms";
inline constexpr const char* SOUND_REALTIME = "リアルタイム";
inline constexpr const char* SOUND_NORMAL_PRIORITY = "通常";
