// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the service's answers: the status of an update answer and the last
// line of a visible-address answer. Pure functions over the received bytes,
// so they can be tested and fuzzed without a connection.
#pragma once

#include <cstddef>
#include <cstdint>

/// Scans the first r bytes of answer (the received bytes and the zero behind
/// them) for the first "status=" (case-sensitive) and reads the number right
/// behind it as atoi does: leading white space, an optional sign, decimal
/// digits; no digits give 0. A number outside the 32-bit range is held at its
/// nearest end. True with *status set, false when no "status=" is there.
/// REQUIRES: r >= 1 and answer[r - 1] is zero.
bool ScanStatus(const char *answer, std::int32_t r, std::int32_t *status);

/// The text behind the last LF of the zero-terminated answer, or nullptr when
/// it holds no LF.
const char *LastLine(const char *answer);

/// Percent-encodes src into dest[size]: every byte but A-Z a-z 0-9 - . _ ~
/// becomes %XX with upper-case hex digits. Returns the encoded length; the
/// text is cut at a whole escape when dest is too small.
/// REQUIRES: size > 0.
std::size_t PercentEncode(char *dest, std::size_t size, const char *src);

/// The size a buffer needs for the encoding of n bytes and its zero.
constexpr std::size_t PercentEncodedSize(std::size_t n) { return 3 * n + 1; }
