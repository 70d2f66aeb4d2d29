#pragma once

namespace TolvanCore {

// Makes the content a new user finds on the first launch: a welcome text in
// the history and the "Useful Links" pinboard.
class InitialContentBuilder {
public:
    virtual ~InitialContentBuilder() = default;

    // Makes the content only when the store holds no pinboard yet, so a store
    // that already has content (from the sync, or an earlier launch) never
    // gets a second set. Main thread.
    virtual void buildInitialContent() = 0;
};

} // namespace TolvanCore
