// SPDX-License-Identifier: GPL-2.0-or-later
// Persistence of the ClientState settings in the user profile, application
// AppName ("kivro").
//
// Flags are stored as "Y" or "N" (only a leading capital Y counts), numbers as
// decimal texts, group mode by a non-empty Group key, the address source by
// the pair Proxy and Nat. The password is kept in the protected password
// store, never in the profile. A Password key in the profile (an earlier
// store's, or one the user wrote to set a new password) wins over the store:
// it is stored and deleted from the profile at start-up, once the store is
// seen to hold it, or at a later save when the store refused it then. The
// provider and dual-stack keys are written back only where the profile held
// them (or, for the dual-stack ones, where a value is not the default), so a
// profile of our own service keeps exactly the keys it had.
#pragma once

/// Fills the settings fields of ClientState from the profile and clears
/// SettingsChanged; a Server key names ServiceHost when neither
/// KIVRO_SERVICE_HOST nor a Provider key names another. Called once at
/// start-up, before the worker thread exists.
/// REQUIRES: LoadServiceHost has run.
void LoadSettings();

/// Writes every setting to the profile from a copy taken under StateLock.
/// Called on the UI thread only.
void SaveSettings();

/// True when text is a value LoadSettings takes for the provider key key
/// ("Server", "Path" or "CheckIp"), so the Service page takes what a start
/// would.
bool IsUsableProviderText(const char *key, const char *text);

/// Forgets what LoadSettings learnt of the password store (tests only).
void ResetSettingsForTesting();
