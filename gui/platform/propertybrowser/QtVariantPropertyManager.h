#pragma once

#include "gui/platform/propertybrowser/QtAbstractPropertyManager.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

class QtVariantProperty;

// The manager of QVariant-valued properties. Property types are metatype ids:
// QMetaType::Bool, QString, Int, Double, QColor and QFont, plus enumTypeId() (an int
// index into the attribute "enumNames") and groupTypeId() (a row without a value
// that holds sub-properties). Colours and fonts get sub-properties of their own
// (channels; family, size and style), kept in step with the value both ways.
// A subclass adds a type by overriding the type queries, value, attributeValue,
// setValue, setAttribute, valueText and the (un)initialisation hooks.
// Attributes: "readOnly", "maxLength" (text: the most characters its editor takes
// and its value holds, none when 0); "minimum", "maximum", "singleStep" (numbers);
// "decimals" (double); "enumNames" (enumeration).
// valueChanged and attributeChanged are emitted only when something changed, each
// after propertyChanged, which browsers use to refresh the row.
class QtVariantPropertyManager : public QtAbstractPropertyManager
{
    Q_OBJECT

public:
    explicit QtVariantPropertyManager(QObject *parent = nullptr);
    ~QtVariantPropertyManager() override;

    // Null when the type is not supported.
    virtual QtVariantProperty *addProperty(int propertyType, const QString &name = QString());

    int propertyType(const QtProperty *property) const;
    int valueType(const QtProperty *property) const;
    QtVariantProperty *variantProperty(const QtProperty *property) const;

    virtual bool isPropertyTypeSupported(int propertyType) const;
    virtual int valueType(int propertyType) const;
    virtual QStringList attributes(int propertyType) const;
    virtual int attributeType(int propertyType, const QString &attribute) const;
    virtual QVariant value(const QtProperty *property) const;
    virtual QVariant attributeValue(const QtProperty *property, const QString &attribute) const;

    static int enumTypeId();
    static int groupTypeId();

public slots:
    virtual void setValue(QtProperty *property, const QVariant &val);
    virtual void setAttribute(QtProperty *property, const QString &attribute, const QVariant &value);

signals:
    void valueChanged(QtProperty *property, const QVariant &val);
    void attributeChanged(QtProperty *property, const QString &attribute, const QVariant &val);

protected:
    bool hasValue(const QtProperty *property) const override;
    QString valueText(const QtProperty *property) const override;
    QIcon valueIcon(const QtProperty *property) const override;
    void initializeProperty(QtProperty *property) override;
    void uninitializeProperty(QtProperty *property) override;

private:
    struct PropertyData
    {
        int type = 0;
        QVariant value;
        QVariantMap attributes;
        QList<QtVariantProperty *> channels; // sub-properties of a colour or font, owned here
        QtVariantProperty *owner = nullptr;  // of a channel: the colour or font it is part of
    };

    bool acceptValue(const PropertyData &data, const QVariant &val, QVariant *accepted) const;
    QVariant valueWithinAttributes(const PropertyData &data) const;
    void addChannels(QtProperty *property);
    QVariantList channelValues(const PropertyData &data) const;
    QVariant valueWithChannel(const PropertyData &ownerData, int channel, const QVariant &channelValue) const;

    QHash<const QtProperty *, PropertyData> m_data;
};
