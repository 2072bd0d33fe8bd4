// SPDX-License-Identifier: GPL-2.0-or-later
// A resource module of the window-system tests, as a language module is built.
#include "platform/pm/resource_types.h"

namespace {

constexpr StringResource kStrings[] = {{1, "Hallo"}, {256, "Testprogramm"}};
constexpr DialogItem kItems[] = {
    {WC_FRAME, 100, "Alle", WS_VISIBLE, 0, 0, 80, 40},
    {WC_STATIC, 7, "Modul", SS_TEXT | WS_VISIBLE, 4, 4, 40, 8},
};
constexpr DialogTemplate kDialogs[] = {{100, 850, kItems, 2}};
constexpr PointerResource kPointers[] = {{256, "<svg id='module'/>", nullptr, 0}};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ResourceModule kivro_resource_module = {
    kResourceModuleVersion, kStrings, 2, kDialogs, 1, nullptr, 0, kPointers, 1,
};
