// SPDX-License-Identifier: GPL-2.0-or-later
// The properties that tie a Qt widget to the window it stands for: its
// handle, its id and its kind, read by the input filter, the accessibility
// tree and the tests.
#pragma once

#include <QWidget>

#include "platform/pm/window_query.h"

namespace kivro_qt {

/// The dynamic property that names a widget's window handle (an unsigned int).
inline constexpr const char *kHwndProperty = "kivro_hwnd";
/// The dynamic property that holds the window's id.
inline constexpr const char *kIdProperty = "kivro_id";
/// The dynamic property that names the window's kind ("entryfield", "groupbox", ...).
inline constexpr const char *kKindProperty = "kivro_kind";

/// Tags a widget with the handle of the window it stands for.
inline void TagHwnd(QWidget *widget, HWND hwnd) { widget->setProperty(kHwndProperty, static_cast<uint>(hwnd)); }

}  // namespace kivro_qt
