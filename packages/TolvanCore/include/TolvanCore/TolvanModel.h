#pragma once

#include <Platform/ManagedObjectModel.h>

#include <memory>

namespace TolvanCore {

// The current version of the stored model.
inline constexpr int kCurrentModelVersion = 4;

// The finalized model of every stored entity: the items and their kinds, the
// content records, the lists, applications and devices, and the sync's own
// bookkeeping entities. Made once and shared; stops the process when the
// declarations contradict each other (a programming error).
std::shared_ptr<const Platform::ManagedObjectModel> makeTolvanModel();

} // namespace TolvanCore
