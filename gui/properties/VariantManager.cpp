/*
 * Adds the file-path type to the standard manager by overriding its virtual methods, each of which
 * answers for file paths itself and hands everything else to the base. Questions about a type
 * compare it with filePathTypeId(); questions about a property look for its entry in
 * filePathValues. That entry is made in initializeProperty and removed in uninitializeProperty, so
 * its presence alone marks a property as a file path.
 */
#include "gui/properties/VariantManager.h"

namespace {
// The marker whose metatype id is the file-path property type.
struct FilePathPropertyType {};

const QString Filter = QStringLiteral("filter");
} // namespace

Q_DECLARE_METATYPE(FilePathPropertyType)

VariantManager::VariantManager(QObject *parent)
    : QtVariantPropertyManager(parent)
{
}

int VariantManager::filePathTypeId()
{
    static const int id = qRegisterMetaType<FilePathPropertyType>("FilePathPropertyType");
    return id;
}

bool VariantManager::isPropertyTypeSupported(int type) const
{
    return type == filePathTypeId() || QtVariantPropertyManager::isPropertyTypeSupported(type);
}

int VariantManager::valueType(int type) const
{
    // The path travels as a plain QString, while the property type stays a separate id, by which
    // the editor factory recognises it.
    return type == filePathTypeId() ? int(QMetaType::QString) : QtVariantPropertyManager::valueType(type);
}

QStringList VariantManager::attributes(int type) const
{
    return type == filePathTypeId() ? QStringList{Filter} : QtVariantPropertyManager::attributes(type);
}

int VariantManager::attributeType(int type, const QString &attribute) const
{
    // Any attribute other than the filter is reported as unknown for this type.
    if (type == filePathTypeId())
        return attribute == Filter ? int(QMetaType::QString) : int(QMetaType::UnknownType);
    return QtVariantPropertyManager::attributeType(type, attribute);
}

QVariant VariantManager::value(const QtProperty *property) const
{
    const auto entry = filePathValues.constFind(property);
    return entry != filePathValues.constEnd() ? QVariant(entry->value) : QtVariantPropertyManager::value(property);
}

QVariant VariantManager::attributeValue(const QtProperty *property, const QString &attribute) const
{
    const auto entry = filePathValues.constFind(property);
    if (entry == filePathValues.constEnd())
        return QtVariantPropertyManager::attributeValue(property, attribute);
    return attribute == Filter ? QVariant(entry->filter) : QVariant();
}

void VariantManager::setValue(QtProperty *property, const QVariant &val)
{
    const auto entry = filePathValues.find(property);
    if (entry == filePathValues.end()) {
        QtVariantPropertyManager::setValue(property, val);
        return;
    }
    if (!val.canConvert<QString>())
        return;
    const QString text = val.toString();
    // An equal text ends here, which stops the round trip between editor and manager: setting
    // "a.png" twice announces it once.
    if (text == entry->value)
        return;
    // The text is stored before anything is announced, so a receiver that asks value() already
    // gets the new path.
    entry->value = text;
    announceChange(property); // propertyChanged; the row follows even while signals are blocked
    emit valueChanged(property, QVariant(text));
}

void VariantManager::setAttribute(QtProperty *property, const QString &attribute, const QVariant &value)
{
    const auto entry = filePathValues.find(property);
    if (entry == filePathValues.end()) {
        QtVariantPropertyManager::setAttribute(property, attribute, value);
        return;
    }
    // File paths have no attribute but the filter: "readOnly" and the rest are ignored.
    if (attribute != Filter || !value.canConvert<QString>())
        return;
    const QString text = value.toString();
    if (text == entry->filter)
        return;
    entry->filter = text;
    emit attributeChanged(property, attribute, QVariant(text));
}

QString VariantManager::valueText(const QtProperty *property) const
{
    const auto entry = filePathValues.constFind(property);
    return entry != filePathValues.constEnd() ? entry->value : QtVariantPropertyManager::valueText(property);
}

void VariantManager::initializeProperty(QtProperty *property)
{
    // The entry starts with an empty path and filter, and is in place before the base initialises
    // the property.
    if (propertyType(property) == filePathTypeId())
        filePathValues.insert(property, FilePathEntry());
    QtVariantPropertyManager::initializeProperty(property);
}

void VariantManager::uninitializeProperty(QtProperty *property)
{
    // A later property could get the same address; with a stale entry it would be taken for a file
    // path.
    filePathValues.remove(property);
    QtVariantPropertyManager::uninitializeProperty(property);
}
