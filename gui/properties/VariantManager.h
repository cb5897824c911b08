#pragma once

#include "gui/platform/propertybrowser/QtVariantPropertyManager.h"

#include <QMap>
#include <QString>

// What a file-path property holds.
struct FilePathEntry
{
    QString value;  // the path, shown as the row's text
    QString filter; // the file-dialog filter of the property's editors
};

// The property panel's manager: the standard property types plus a file-path type,
// whose value is a text and whose one attribute is "filter". Rows that the main
// window answers with a button ("Bground image", "Command", "GlobalCommand",
// "ClearAlarm") are file-path rows.
class VariantManager : public QtVariantPropertyManager
{
    Q_OBJECT

public:
    explicit VariantManager(QObject *parent = nullptr);

    // The file-path property type id, registered at the first call.
    static int filePathTypeId();

    using QtVariantPropertyManager::valueType;
    bool isPropertyTypeSupported(int type) const override;
    int valueType(int type) const override;
    QStringList attributes(int type) const override;
    int attributeType(int type, const QString &attribute) const override;
    QVariant value(const QtProperty *property) const override;
    QVariant attributeValue(const QtProperty *property, const QString &attribute) const override;

public slots:
    void setValue(QtProperty *property, const QVariant &val) override;
    void setAttribute(QtProperty *property, const QString &attribute, const QVariant &value) override;

protected:
    QString valueText(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    QMap<const QtProperty *, FilePathEntry> filePathValues;
};
