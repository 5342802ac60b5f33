#pragma once

#include "deviceprofile.h"
#include "kmrbasecontroller.h"

#include <QString>

#include <optional>

struct Config;

// The about page: the logo, the two slogans and, off the live service, which service the build
// talks to with the client's version.
class AboutUsController : public KmrBaseController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal logoTop READ logoTop CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(bool versionVisible READ versionVisible CONSTANT)

public:
    // The logo's top: 100 on a phone whose longer side is at most 568 points, else 145.
    static qreal logoTopFor(const DeviceProfile &device);
    // The version line for a configuration: nothing (hidden) on the live service, "测试环境:<v>" on
    // the test service, "本地环境:<v>" on a loopback endpoint, else "".
    static std::optional<QString> versionTextFor(const Config &config);

    explicit AboutUsController(QObject *parent = nullptr);

    qreal logoTop() const { return m_logoTop; }
    QString versionText() const { return m_versionText.value_or(QString()); }
    bool versionVisible() const { return m_versionText.has_value(); }

    void viewDidLoad() override;
    // The back button.
    Q_INVOKABLE void click();

private:
    qreal m_logoTop = 0;
    std::optional<QString> m_versionText;
};
