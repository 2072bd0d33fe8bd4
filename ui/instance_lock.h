// One instance per profile.
// Thread rules: the first thread, at start-up.
#pragma once

/// Takes the profile's instance lock for the life of the process. False, after
/// saying so on standard error, when another instance holds it.
bool TakeInstanceLock();
