/*
 * Switches QStandardPaths to test mode and points the secret store and the settings file into the
 * temporary folder, then unsets both on destruction.
 */
#include "isolatedstate.h"

#include "userdefaults.h"

#include <QStandardPaths>

IsolatedState::IsolatedState(Secrets secrets)
{
    QStandardPaths::setTestModeEnabled(true);
    if (secrets == Secrets::SealedFile)
        m_sealed = std::make_unique<SealedFileSecretStore>(m_dir.filePath(QStringLiteral("credentials")));
    // The sealed store when one was made, else the member in-memory store.
    SecretStore::setCurrent(m_sealed ? static_cast<SecretStore *>(m_sealed.get()) : &m_memory);
    UserDefaults::setStandardPath(m_dir.filePath(QStringLiteral("settings.ini")));
}

IsolatedState::~IsolatedState()
{
    UserDefaults::setStandardPath(QString());
    SecretStore::setCurrent(nullptr);
}
