// SPDX-License-Identifier: GPL-2.0-or-later
// How a value stands in the profile file and what text it reads as.
//
// Pure functions over the bytes of one value, so that every form a file can
// hold (hand edits, older editors, other encodings) is tested without a file.
//
// Thread rules: any thread.
#pragma once

#include <string>
#include <string_view>

/// The text of a value as it stands in the file (raw, with its escapes):
/// \s \n \t \r and \\ stand for a space, a line feed, a tab, a carriage return
/// and a backslash; any other backslash, one at the end among them, stands for
/// itself. A text that is not UTF-8 is taken as Latin-1 and converted, and
/// *was_latin1 says so. Every byte sequence reads as some text: no value is
/// unreadable.
/// REQUIRES: was_latin1 not null.
std::string ReadStoredValue(std::string_view raw, bool *was_latin1);

/// The bytes of a file behind a UTF-8 byte-order mark at its start, or all of
/// them when there is none.
std::string_view WithoutByteOrderMark(std::string_view data);
