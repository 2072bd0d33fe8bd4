// SPDX-License-Identifier: GPL-2.0-or-later
// The country settings: the platform's country information with the
// profile's overrides ("PM_National" texts, "kivro" numbers).
#pragma once

#include "platform/base/country_info.h"
#include "platform/base/platform_types.h"

/// Fills record from the country query and lays the profile's overrides over
/// it. Returns the query's result: 0, or its error with record->country set to
/// 0 and nothing else read. Called at start-up on the UI thread.
APIRET LoadCountryInfo(COUNTRYINFO *record);
