/*
 * Keeps a registry from id to live picture so that a QML image provider can fetch a picture by the
 * id inside an image URL. Each picture registers itself under a fresh number when made and removes
 * itself when destroyed. set() replaces key, base64 and image together and bumps a serial, so the
 * source URL changes. The provider looks up the id and falls back to a transparent pixel.
 */
#include "captchapicture.h"

#include <QHash>

namespace {

QHash<QString, CaptchaPicture *> &pictures()
{
    static QHash<QString, CaptchaPicture *> map;
    return map;
}

class CaptchaImageProvider : public QQuickImageProvider
{
public:
    CaptchaImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        // The id arrives as "<id>/<serial>", for example "3/2"; section 0 keeps "3", so the serial
        // only forces a reload and never affects the lookup.
        QImage image = CaptchaPicture::lookUp(id.section(QLatin1Char('/'), 0, 0));
        if (image.isNull()) {
            // An unknown id, or a cleared picture, yields a transparent 1x1 image rather than a
            // null one.
            image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        }
        if (size)
            *size = image.size();
        if (requestedSize.isValid() && !requestedSize.isEmpty())
            return image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    }
};

int g_nextId = 0;

} // namespace

std::optional<CaptchaPicture::Answer> CaptchaPicture::read(const QVariant &data)
{
    const JsonValue value = data.value<JsonValue>();
    if (!value.isObject())
        return std::nullopt;
    Answer answer;
    answer.key = value["captcha_key"].text();
    answer.base64 = value["captcha_base64"].toString();
    if (answer.key.isEmpty() || answer.base64.isEmpty())
        return std::nullopt;
    // With AbortOnBase64DecodingErrors, any invalid character fails the whole read instead of
    // being skipped.
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(answer.base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || !answer.image.loadFromData(*bytes))
        return std::nullopt;
    return answer;
}

CaptchaPicture::CaptchaPicture(QObject *parent) : QObject(parent), m_id(QString::number(++g_nextId))
{
    pictures().insert(m_id, this);
}

CaptchaPicture::~CaptchaPicture()
{
    pictures().remove(m_id);
}

void CaptchaPicture::set(const std::optional<Answer> &answer)
{
    m_key = answer ? answer->key : QString();
    m_base64 = answer ? answer->base64 : QString();
    m_image = answer ? answer->image : QImage();
    ++m_serial;
    emit changed();
}

QString CaptchaPicture::source() const
{
    if (m_image.isNull())
        return QString();
    return QStringLiteral("image://captcha/%1/%2").arg(m_id).arg(m_serial);
}

QImage CaptchaPicture::lookUp(const QString &id)
{
    const CaptchaPicture *picture = pictures().value(id);
    return picture ? picture->m_image : QImage();
}

QQuickImageProvider *CaptchaPicture::createProvider()
{
    return new CaptchaImageProvider;
}
