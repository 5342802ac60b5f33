#pragma once

#include "jsonvalue.h"

#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// An image captcha from "captcha.image": its key and its picture. Its view shows it through the
// image provider "captcha" (source "image://captcha/<id>/<serial>"); a new picture gets a new serial,
// so the view loads it again.
class CaptchaPicture : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Captchas are made by the screens")
    Q_PROPERTY(QString source READ source NOTIFY changed)

public:
    // The answer's "data" read: an object with a non-empty "captcha_key" and a "captcha_base64" that
    // decodes (strictly) into a picture. Nothing for anything else.
    struct Answer
    {
        QString key;
        QString base64;
        QImage image;
    };
    static std::optional<Answer> read(const QVariant &data);

    explicit CaptchaPicture(QObject *parent = nullptr);
    ~CaptchaPicture() override;

    // Shows the answer's picture and keeps its key; nothing clears both.
    void set(const std::optional<Answer> &answer);

    QString key() const { return m_key; }
    QString base64() const { return m_base64; }
    bool hasImage() const { return !m_image.isNull(); }
    QString source() const;

    // The picture of a source's id, for the image provider.
    static QImage lookUp(const QString &id);
    // The provider to add to a QML engine under the name "captcha".
    static QQuickImageProvider *createProvider();

signals:
    void changed();

private:
    QString m_id;
    int m_serial = 0;
    QString m_key;
    QString m_base64;
    QImage m_image;
};
