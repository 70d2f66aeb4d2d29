#pragma once

#include <Platform/Result.h>

#include <QByteArray>
#include <QString>

#include <memory>

namespace TolvanCore::Sync {

// The folder of one sync run. Every asset archive the run packs for an
// upload is written in it; the archives of one request go once the request
// has ended (clear()), and the folder goes with what it holds when the run
// ends, however it ends. It usually lies in memory ($XDG_RUNTIME_DIR is a
// tmpfs), so it never holds more than one request's worth, whatever the size
// of the history.
//
// Made with mkdtemp beside the process's private folder, named
// namePrefix() and six random characters, mode 0700. The object holds an
// advisory lock (flock) on the folder for its life: a folder whose lock is
// free was left by a process that is gone (killed before it could remove
// it), and removeAbandoned() takes it away.
//
// Identity type, used by the thread of the run. Failures to make it are
// returned; failures to remove files are logged (counts, never paths).
class SyncAssetFolder {
public:
    [[nodiscard]] static Platform::Result<std::unique_ptr<SyncAssetFolder>> make();
    ~SyncAssetFolder();
    SyncAssetFolder(const SyncAssetFolder&) = delete;
    SyncAssetFolder& operator=(const SyncAssetFolder&) = delete;

    const QString& path() const { return m_path; }

    // A new file in the folder, made exclusively with mode 0600; its path.
    [[nodiscard]] Platform::Result<QString> writeNewFile(const QString& name, const QByteArray& bytes);
    // Removes everything in the folder; the folder stays.
    void clear();

    // Where run folders are made, and how their names start.
    static QString baseDirectory();
    static QString namePrefix();
    // Removes every run folder of this user under the base whose lock no
    // process holds; answers how many went.
    static int removeAbandoned();

    // While a scope is open on a thread, the asset archives made on that
    // thread are written in its folder (none: in the process's private
    // folder). Scopes nest; each puts back the one before it.
    class Scope {
    public:
        explicit Scope(SyncAssetFolder* folder);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SyncAssetFolder* m_previous;
    };
    static SyncAssetFolder* current();

private:
    SyncAssetFolder(QString path, int lock);

    QString m_path;
    int m_lock;
};

} // namespace TolvanCore::Sync
