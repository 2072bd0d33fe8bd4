// SPDX-License-Identifier: GPL-2.0-or-later
// The last error of a failing call, per thread, and its ERRINFO block.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pm/pm_win.h"
#include "platform/pm/window_table.h"

namespace {

struct LastError {
  ERRORID id = 0;
  std::string text;
};

thread_local LastError last_error;

}  // namespace

namespace pm {

void SetError(USHORT code, const std::string &text) {
  last_error.id = MAKEERRORID(SEVERITY_ERROR, code);
  last_error.text = text;
}

}  // namespace pm

// The block: the fixed ERRINFO, then one 16-bit offset (of the text, from the
// start of the block) at offaoffszMsg, then the text and its zero.
ERRINFO *WinGetErrorInfo(HAB) {
  if (last_error.id == 0) return nullptr;
  const size_t offsets_at = sizeof(ERRINFO);
  const size_t text_at = offsets_at + sizeof(USHORT) * 2;
  const size_t size = text_at + last_error.text.size() + 1;
  if (size > 0xFFFF) return nullptr;
  auto *block = static_cast<unsigned char *>(std::calloc(1, size));
  if (block == nullptr) return nullptr;
  auto *info = reinterpret_cast<ERRINFO *>(block);
  info->cbFixedErrInfo = sizeof(ERRINFO);
  info->idError = last_error.id;
  info->cDetailLevel = 1;
  info->offaoffszMsg = static_cast<ULONG>(offsets_at);
  info->offBinaryData = 0;
  USHORT text_offset = static_cast<USHORT>(text_at);
  std::memcpy(block + offsets_at, &text_offset, sizeof text_offset);
  std::memcpy(block + text_at, last_error.text.c_str(), last_error.text.size() + 1);
  return info;
}

BOOL WinFreeErrorInfo(ERRINFO *info) {
  if (info == nullptr) return FALSE;
  std::free(info);
  return TRUE;
}

ERRORID WinGetLastError(HAB) {
  ERRORID id = last_error.id;
  last_error = LastError{};
  return id;
}
