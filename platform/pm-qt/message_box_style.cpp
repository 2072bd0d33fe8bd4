// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/message_box_style.h"

namespace kivro_qt {
namespace {

// Two constant tables map a message box style to its buttons and its icon. Each lookup masks out
// its own bits and takes the first row that matches, so button and icon styles combine freely:
// MB_YESNO with MB_ICONHAND finds the Yes and No row in one table and kHand in the other.
constexpr ULONG kMbButtonMask = 0x000F;

// Icon styles of a message box beyond the one the window system names.
constexpr ULONG kMbIconMask = 0x00F0;
constexpr ULONG kMbIconQuestion = 0x0010;
constexpr ULONG kMbIconExclamation = 0x0020;
constexpr ULONG kMbIconAsterisk = 0x0030;

using enum BoxButton;

// The first row is the one for a button style that has none.
constexpr BoxButtons kButtonTable[] = {
    {MB_OK, {{{kOk, MBID_OK}}}, 1, MBID_OK},
    {MB_OKCANCEL, {{{kOk, MBID_OK}, {kCancel, MBID_CANCEL}}}, 2, MBID_CANCEL},
    {MB_RETRYCANCEL, {{{kRetry, MBID_RETRY}, {kCancel, MBID_CANCEL}}}, 2, MBID_CANCEL},
    {MB_ABORTRETRYIGNORE, {{{kAbort, MBID_ABORT}, {kRetry, MBID_RETRY}, {kIgnore, MBID_IGNORE}}}, 3, MBID_ABORT},
    {MB_YESNO, {{{kYes, MBID_YES}, {kNo, MBID_NO}}}, 2, MBID_YES},
    {MB_YESNOCANCEL, {{{kYes, MBID_YES}, {kNo, MBID_NO}, {kCancel, MBID_CANCEL}}}, 3, MBID_CANCEL},
    {MB_CANCEL, {{{kCancel, MBID_CANCEL}}}, 1, MBID_CANCEL},
    {MB_ENTER, {{{kEnter, MBID_ENTER}}}, 1, MBID_ENTER},
};

struct IconRow {
  ULONG style;
  BoxIcon icon;
};

constexpr IconRow kIconTable[] = {
    {MB_ICONHAND, BoxIcon::kHand},
    {kMbIconQuestion, BoxIcon::kQuestion},
    {kMbIconExclamation, BoxIcon::kExclamation},
    {kMbIconAsterisk, BoxIcon::kAsterisk},
};

// IconForStyle compares masked bits with the row's whole value; a bit outside the mask would make
// the hand row unreachable.
static_assert((MB_ICONHAND & kMbIconMask) == MB_ICONHAND);

}  // namespace

const BoxButtons &ButtonsForStyle(ULONG style) {
  for (const BoxButtons &row : kButtonTable) {
    if (row.style == (style & kMbButtonMask)) return row;
  }
  // The fallback depends on the MB_OK row staying first. The reference is to static data, so
  // callers may keep it.
  return kButtonTable[0];
}

BoxIcon IconForStyle(ULONG style) {
  for (const IconRow &row : kIconTable) {
    if (row.style == (style & kMbIconMask)) return row.icon;
  }
  return BoxIcon::kNone;
}

}  // namespace kivro_qt
