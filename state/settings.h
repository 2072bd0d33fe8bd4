// Persistence of the ClientState settings in the user profile, application
// AppName ("kivro").
//
// Flags are stored as "Y" or "N" (only a leading capital Y counts), numbers as
// decimal texts, group mode by a non-empty Group key, the address source by
// the pair Proxy and Nat. The password is kept in the protected password
// store, never in the profile; a plain Password key left by an earlier store
// is read when the store holds none and deleted once the protected form is
// written.
#pragma once

/// Fills the settings fields of ClientState from the profile and clears
/// SettingsChanged. Called once at start-up, before the worker thread exists.
void LoadSettings();

/// Writes every setting to the profile from a copy taken under StateLock.
/// Called on the UI thread only.
void SaveSettings();

/// Forgets what LoadSettings learnt of the password store (tests only).
void ResetSettingsForTesting();
