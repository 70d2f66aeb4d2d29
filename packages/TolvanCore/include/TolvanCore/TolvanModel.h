#pragma once

#include <Platform/ManagedObjectModel.h>

#include <memory>

namespace TolvanCore {

// The current version of the stored model.
inline constexpr int kCurrentModelVersion = 7;

// The finalized model of every stored entity: the items and their kinds, the
// content records, the lists, applications and devices, and the sync's own
// bookkeeping entities. Made once and shared; stops the process when the
// declarations contradict each other (a programming error).
std::shared_ptr<const Platform::ManagedObjectModel> makeTolvanModel();

// The model of `version` 4 to 7 (the current one), which differ only in
// what version 5 added (each item's content digest and the sync's pending
// references), in what version 6 stopped storing (a short plain text's
// preview, read back from its content: the same columns, fewer bytes) and
// in how version 7 keeps digests and content archives in their columns (the
// same values, fewer bytes). Versions 4 to 6 are frozen: stores of them are
// on users' disks. Stops the process for any other version.
std::shared_ptr<const Platform::ManagedObjectModel> makeTolvanModelOfVersion(int version);

} // namespace TolvanCore
