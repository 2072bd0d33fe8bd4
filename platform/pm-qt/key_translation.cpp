// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pm-qt/key_translation.h"

#include <QKeyEvent>

namespace kivro_qt {

// Turns one Qt key press into a flag word and a key, trying the function keys first, then the
// named keys, then characters. Modifier flags are gathered before that, so both kinds of result
// carry them. On false neither output is written, so the caller must test the result first.
bool TranslateKey(const QKeyEvent *event, USHORT *fs, USHORT *key) {
  USHORT flags = 0;
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (mods & Qt::ShiftModifier) flags |= AF_SHIFT;
  if (mods & Qt::ControlModifier) flags |= AF_CONTROL;
  if (mods & Qt::AltModifier) flags |= AF_ALT;
  const int k = event->key();
  // Captures flags by reference, so a case that adds a flag before the call still gets it into
  // *fs.
  auto virtual_key = [&](USHORT vk) {
    *fs = flags | AF_VIRTUALKEY;
    *key = vk;
    return true;
  };
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) {
    return virtual_key(static_cast<USHORT>(VK_F1 + (k - Qt::Key_F1)));
  }
  switch (k) {
    case Qt::Key_Tab: return virtual_key(VK_TAB);
    case Qt::Key_Backtab: flags |= AF_SHIFT; return virtual_key(VK_TAB);
    case Qt::Key_Return: return virtual_key(VK_NEWLINE);
    case Qt::Key_Enter: return virtual_key(VK_ENTER);
    case Qt::Key_Escape: return virtual_key(VK_ESC);
    case Qt::Key_Space: return virtual_key(VK_SPACE);
    case Qt::Key_Up: return virtual_key(VK_UP);
    case Qt::Key_Down: return virtual_key(VK_DOWN);
    case Qt::Key_Left: return virtual_key(VK_LEFT);
    case Qt::Key_Right: return virtual_key(VK_RIGHT);
    case Qt::Key_PageUp: return virtual_key(VK_PAGEUP);
    case Qt::Key_PageDown: return virtual_key(VK_PAGEDOWN);
    default: break;
  }
  USHORT ch = 0;
  // Qt gives one key code for both cases, so the shift flag picks the letter: Key_C gives 'c', or
  // 'C' with shift. With control held, text() may be a control character, so the key code decides.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) {
    ch = static_cast<USHORT>(((flags & AF_SHIFT) ? 'A' : 'a') + (k - Qt::Key_A));
  } else if (k >= Qt::Key_0 && k <= Qt::Key_9) {
    ch = static_cast<USHORT>('0' + (k - Qt::Key_0));
  } else if (event->text().size() == 1 && event->text().at(0).unicode() < 0x80 && event->text().at(0).isPrint()) {
    ch = event->text().at(0).unicode();
  }
  if (ch == 0) return false;
  *fs = flags | AF_CHAR;
  *key = ch;
  return true;
}

}  // namespace kivro_qt
