#include "baseinfo.h"

BaseInfo BaseInfo::infoFromDict(const JsonValue &dict)
{
    BaseInfo info;
    info.fillBase(dict);
    return info;
}

std::optional<QList<BaseInfo>> BaseInfo::arrayFromArray(const JsonValue &array)
{
    return recordsFromArray<BaseInfo>(array);
}

std::optional<QList<BaseInfo>> BaseInfo::arrayFromDict(const JsonValue &dict)
{
    return arrayFromArray(dict["data"]);
}

int BaseInfo::compare(const BaseInfo &other) const
{
    return ID.text().compare(other.ID.text(), Qt::CaseInsensitive);
}

bool BaseInfo::isEqual(const BaseInfo &other) const
{
    return ID.text() == other.ID.text();
}

QVariantMap BaseInfo::toVariantMap() const
{
    return {{QStringLiteral("ID"), ID.toVariant()}, {QStringLiteral("name"), name.toVariant()}};
}

void BaseInfo::fillBase(const JsonValue &dict)
{
    ID = recordMember(dict, "id");
    name = recordMember(dict, "name");
}
