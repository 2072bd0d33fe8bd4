// SPDX-License-Identifier: GPL-2.0-or-later
// Text from outside shown with its control characters as visible escapes.
//
// A service's answer, a profile or an interface name can hold bytes that a
// terminal acts on (ESC starts a sequence that clears the screen or sets the
// title, CR and LF start a new line) or that a text widget takes for a line
// break. Before such text is written to standard error or into the logbook,
// each of them becomes a short escape that shows what was there:
//
//   LF "\n", CR "\r", TAB "\t"; any other C0 control and DEL "\x1b" (two
//   lower-case hex digits); a C1 control (U+0080 to U+009F), the Unicode
//   line and paragraph separators, the two noncharacters that Qt's text
//   documents take for a paragraph break (U+FDD0, U+FDD1) and the
//   bidirectional embeddings, overrides and isolates, which reorder what
//   stands around them (U+202A to U+202E, U+2066 to U+2069) "\u009b",
//   "\u2028", "\u202e"; a byte that is not part of well-formed UTF-8 "\xff".
//
// Everything else, the backslash included, stays as it is, so ordinary text
// reads the same everywhere.
// Thread rules: pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The most bytes that one byte of text can become.
inline constexpr std::size_t kEscapeGrowth = 4;

/// Writes text into out[size] with its control characters escaped and a zero
/// behind it, and returns the bytes written before the zero. What does not
/// fit is left out whole: an escape or a UTF-8 character is never cut.
/// A buffer of kEscapeGrowth * text.size() + 1 bytes holds every text.
/// REQUIRES: size > 0; out does not overlap text.
std::size_t EscapeControls(std::string_view text, char *out, std::size_t size);

/// The same, as a string.
std::string EscapeControls(std::string_view text);
