#pragma once

// Stored state kept apart from the user's while a test runs: QStandardPaths in test mode, the user
// defaults in a settings file of a fresh temporary folder, and the credentials in memory or in a
// sealed file of that folder. All of it is undone when the object goes.

#include "secretstore.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class IsolatedState
{
public:
    enum class Secrets
    {
        InMemory,
        SealedFile
    };

    explicit IsolatedState(Secrets secrets = Secrets::InMemory);
    ~IsolatedState();

    IsolatedState(const IsolatedState &) = delete;
    IsolatedState &operator=(const IsolatedState &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // The sealed-file store in use; null when the credentials are kept in memory.
    SealedFileSecretStore *sealedSecrets() const { return m_sealed.get(); }

private:
    QTemporaryDir m_dir;
    MemorySecretStore m_memory;
    std::unique_ptr<SealedFileSecretStore> m_sealed;
};
