#pragma once

#include <filesystem>
#include <memory>

class QMessageBox;

namespace Tolvan {

// Tells the user that the history could not be read at start and where its
// files are now. The store moved them aside into `folder` and started an
// empty history; without this window the user would only find the history
// gone.
//
// Not modal: the program goes on starting beside it. The caller shows it
// and keeps it. Main thread only.
std::unique_ptr<QMessageBox> makeDamagedStoreNotice(const std::filesystem::path& folder);

// Tells the user that the embedded sync server's file was damaged and where
// its files are now: it was moved aside into `folder` and a fresh server
// started, to which every profile uploads its history again. Shown and kept
// as the store's notice is.
std::unique_ptr<QMessageBox> makeDamagedSyncServerNotice(const std::filesystem::path& folder);

} // namespace Tolvan
