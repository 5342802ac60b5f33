/*
 * One table of field names, answer keys and member pointers serves for reading records, for
 * reading the base part of derived records and for building the QML map.
 */
#include "baseinfo.h"

#include "recordfields.h"

namespace {

const RecordFields<BaseInfo> baseFields = {{"ID", "id", &BaseInfo::ID}, {"name", "name", &BaseInfo::name}};

} // namespace

BaseInfo BaseInfo::infoFromDict(const JsonValue &dict)
{
    return baseFields.read(dict);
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
    // The case-insensitive ordering can return 0 for IDs that isEqual() calls different: "ab" and
    // "AB" compare equal here but not there.
    return ID.text().compare(other.ID.text(), Qt::CaseInsensitive);
}

bool BaseInfo::isEqual(const BaseInfo &other) const
{
    return ID.text() == other.ID.text();
}

QVariantMap BaseInfo::toVariantMap() const
{
    return baseFields.variantMap(*this);
}

void BaseInfo::fillBase(const JsonValue &dict)
{
    // Assigning through a BaseInfo reference replaces only the ID and name members, so the fields
    // of a derived record keep their values.
    static_cast<BaseInfo &>(*this) = baseFields.read(dict);
}
