#pragma once

#include <Platform/ManagedObjectContext.h>
#include <Platform/UndoManager.h>

namespace TolvanCore {

// Keeps the context's undo manager (if any) from recording for as long as it
// lives: housekeeping changes are not the user's to undo.
class UndoRegistrationPause final {
public:
    explicit UndoRegistrationPause(Platform::ManagedObjectContext* context)
        : m_undoManager(context ? context->undoManager() : nullptr)
    {
        if (m_undoManager)
            m_undoManager->disableUndoRegistration();
    }
    ~UndoRegistrationPause()
    {
        if (m_undoManager)
            m_undoManager->enableUndoRegistration();
    }
    UndoRegistrationPause(const UndoRegistrationPause&) = delete;
    UndoRegistrationPause& operator=(const UndoRegistrationPause&) = delete;

private:
    Platform::UndoManager* m_undoManager;
};

} // namespace TolvanCore
