#pragma once

#include "SaveTransaction.h"

#include <Platform/Result.h>

namespace Platform::detail {

class ContextState;

// One save of a context: will-save hooks until they settle, validation
// (required values, Deny rules), then the SQL transaction (SaveTransaction).
// Only after COMMIT does the context's state change: temporary ids become
// permanent, snapshots take the saved values, did-save is posted and other
// contexts are told. A failure rolls the transaction back, removes the files
// it wrote and leaves the context as it was (hooks' changes included).
// Saved deletions release their values after did-save (see releaseDeleted).
class ContextSaver {
public:
    explicit ContextSaver(ContextState& state)
        : m_state(state)
    {
    }

    Status save();

private:
    Status runWillSaveHooks();
    Status validate();
    void commitInMemory(const SaveTransaction& transaction);
    void releaseDeleted();

    ContextState& m_state;
    SaveSet m_set;
};

} // namespace Platform::detail
