#pragma once

namespace TolvanCore::ColorsMigrator {

// Brings stored colours in line with the current ones: pinboards still on the
// old palette move to its current counterpart, and known source applications
// get their colour from the built-in table. Run at the end of every launch;
// it keeps no record of having run, and a store already in line is neither
// changed nor saved.
//
// The change is automatic, never the user's: nothing is registered for undo
// and the undo stack is cleared afterwards, so Undo cannot take a colour back
// (nor anything the user did before the pass). A failed look-up leaves its
// objects as they are; a failed save is rolled back and logged.
//
// Thread: the main thread, on the view context of the `managedObjectContext`
// registration.
void migrateIfNeeded();

} // namespace TolvanCore::ColorsMigrator
