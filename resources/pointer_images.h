// SPDX-License-Identifier: GPL-2.0-or-later
// The renderings of the two state icons in every size the program installs,
// for the pointers of the program file and of the language modules.
#pragma once

#include "platform/pm/resource_types.h"
#include "resources/embedded_icons.h"

inline constexpr PointerImage kNotSetImages[] = {
    {16, kNotSetPng16x16, sizeof kNotSetPng16x16},      {22, kNotSetPng22x22, sizeof kNotSetPng22x22},
    {24, kNotSetPng24x24, sizeof kNotSetPng24x24},      {32, kNotSetPng32x32, sizeof kNotSetPng32x32},
    {48, kNotSetPng48x48, sizeof kNotSetPng48x48},      {64, kNotSetPng64x64, sizeof kNotSetPng64x64},
    {128, kNotSetPng128x128, sizeof kNotSetPng128x128}, {256, kNotSetPng256x256, sizeof kNotSetPng256x256},
};

inline constexpr PointerImage kActiveImages[] = {
    {16, kActivePng16x16, sizeof kActivePng16x16},      {22, kActivePng22x22, sizeof kActivePng22x22},
    {24, kActivePng24x24, sizeof kActivePng24x24},      {32, kActivePng32x32, sizeof kActivePng32x32},
    {48, kActivePng48x48, sizeof kActivePng48x48},      {64, kActivePng64x64, sizeof kActivePng64x64},
    {128, kActivePng128x128, sizeof kActivePng128x128}, {256, kActivePng256x256, sizeof kActivePng256x256},
};
