/*
 * Keeps one record in m_data for each property that addProperty makes: its type, value, attributes
 * and the links between a colour or font and its channels. The setters convert and check what they
 * are given, store it and then signal. A changed colour or font is passed down to its channels,
 * and a changed channel up to its owner, both through setValue; the exchange ends when a value
 * equals the one stored. Signals can run code that deletes properties, so the setters look in
 * m_data again after emitting.
 */
#include "gui/platform/propertybrowser/QtVariantPropertyManager.h"

#include "gui/platform/propertybrowser/QtVariantProperty.h"
#include "base/vocabulary/Characters.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>

#include <limits>

namespace {
// Marker types whose metatype ids name the two property types that have no value
// type of their own.
struct QtEnumPropertyType {};
struct QtGroupPropertyType {};

const QString ReadOnly = QStringLiteral("readOnly");
const QString MaxLength = QStringLiteral("maxLength");
const QString Minimum = QStringLiteral("minimum");
const QString Maximum = QStringLiteral("maximum");
const QString SingleStep = QStringLiteral("singleStep");
const QString Decimals = QStringLiteral("decimals");
const QString EnumNames = QStringLiteral("enumNames");

// Positions in a font's channel list. addChannels must create the channels, and channelValues list
// the parts, in this same order, because the number alone links a channel to its part of the font.
enum FontChannel { Family, PointSize, Bold, Italic, Underline, Strikeout, Kerning };

// Draws the indicator with the application's current style, so the icon matches the real check
// boxes. The indicator's width serves for both sides of the square.
QIcon checkBoxIcon(bool checked)
{
    QStyleOptionButton option;
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    const QStyle *style = QApplication::style();
    const int size = style->pixelMetric(QStyle::PM_IndicatorWidth, &option);
    option.rect = QRect(0, 0, size, size);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    return QIcon(pixmap);
}

QIcon colorIcon(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // A checkerboard behind the colour shows its transparency.
    painter.fillRect(0, 0, 16, 16, QBrush(Qt::lightGray, Qt::Dense4Pattern));
    painter.fillRect(0, 0, 16, 16, color);
    painter.setPen(Qt::darkGray);
    // A one-pixel outline reaches one pixel past the given width, so 15 covers pixels 0 to 15 of
    // the 16.
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}
} // namespace

// The macro specialises a Qt template, so it stands outside the anonymous namespace, and ahead of
// the qMetaTypeId calls that depend on it.
Q_DECLARE_METATYPE(QtEnumPropertyType)
Q_DECLARE_METATYPE(QtGroupPropertyType)

QtVariantPropertyManager::QtVariantPropertyManager(QObject *parent)
    : QtAbstractPropertyManager(parent)
{
}

// Cleared here, while m_data and this class's overrides still exist; a virtual call made from the
// base destructor would no longer reach them.
QtVariantPropertyManager::~QtVariantPropertyManager()
{
    clear();
}

// The id is given out at run time when the type is first registered, so it cannot be a case label.
// That is why the switches below test for enumerations and groups in their default branches.
int QtVariantPropertyManager::enumTypeId()
{
    return qMetaTypeId<QtEnumPropertyType>();
}

int QtVariantPropertyManager::groupTypeId()
{
    return qMetaTypeId<QtGroupPropertyType>();
}

QtVariantProperty *QtVariantPropertyManager::addProperty(int propertyType, const QString &name)
{
    if (!isPropertyTypeSupported(propertyType))
        return nullptr;
    auto *property = new QtVariantProperty(this);
    property->setPropertyName(name);
    // The type must be stored before initializeProperty runs, which chooses the default value,
    // attributes and channels by it.
    m_data[property].type = propertyType;
    initializeProperty(property);
    return property;
}

int QtVariantPropertyManager::propertyType(const QtProperty *property) const
{
    // A property without a record yields a default PropertyData, hence type 0, which is
    // QMetaType::UnknownType. The value and attribute getters give an invalid QVariant in the same
    // way.
    return m_data.value(property).type;
}

int QtVariantPropertyManager::valueType(const QtProperty *property) const
{
    return valueType(propertyType(property));
}

QtVariantProperty *QtVariantPropertyManager::variantProperty(const QtProperty *property) const
{
    // Every property this manager makes is a QtVariantProperty.
    return m_data.contains(property) ? static_cast<QtVariantProperty *>(const_cast<QtProperty *>(property)) : nullptr;
}

bool QtVariantPropertyManager::isPropertyTypeSupported(int propertyType) const
{
    switch (propertyType) {
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::QColor:
    case QMetaType::QFont:
        return true;
    default:
        return propertyType == enumTypeId() || propertyType == groupTypeId();
    }
}

int QtVariantPropertyManager::valueType(int propertyType) const
{
    if (propertyType == enumTypeId())
        return QMetaType::Int;
    if (propertyType == groupTypeId() || !isPropertyTypeSupported(propertyType))
        return QMetaType::UnknownType;
    return propertyType;
}

QStringList QtVariantPropertyManager::attributes(int propertyType) const
{
    switch (propertyType) {
    case QMetaType::QString:
        return {ReadOnly, MaxLength};
    case QMetaType::Int:
        return {Minimum, Maximum, SingleStep};
    case QMetaType::Double:
        return {Minimum, Maximum, SingleStep, Decimals};
    default:
        return propertyType == enumTypeId() ? QStringList{EnumNames} : QStringList();
    }
}

int QtVariantPropertyManager::attributeType(int propertyType, const QString &attribute) const
{
    // An attribute that the type does not have ends here as UnknownType, which makes setAttribute
    // ignore it. "decimals" on an Int is one such case.
    if (!attributes(propertyType).contains(attribute))
        return QMetaType::UnknownType;
    if (attribute == ReadOnly)
        return QMetaType::Bool;
    if (attribute == EnumNames)
        return QMetaType::QStringList;
    if (attribute == Decimals || attribute == MaxLength)
        return QMetaType::Int;
    return propertyType; // the limits and the step of a number are numbers of its type
}

QVariant QtVariantPropertyManager::value(const QtProperty *property) const
{
    return m_data.value(property).value;
}

QVariant QtVariantPropertyManager::attributeValue(const QtProperty *property, const QString &attribute) const
{
    return m_data.value(property).attributes.value(attribute);
}

// Ignores unknown properties, refused values and values equal to the stored one. The comparison
// uses the accepted value, so 300 sent to a channel already at its maximum of 255 changes nothing
// and emits nothing.
void QtVariantPropertyManager::setValue(QtProperty *property, const QVariant &val)
{
    const auto found = m_data.constFind(property);
    if (found == m_data.constEnd())
        return;
    QVariant accepted;
    if (!acceptValue(*found, val, &accepted) || accepted == found->value)
        return;
    PropertyData &stored = m_data[property];
    stored.value = accepted;
    // A copy, because receivers of the signals below may add or delete properties and so
    // invalidate a reference into m_data.
    const PropertyData data = stored;

    announceChange(property);
    emit valueChanged(property, accepted);

    // A receiver may have deleted the property; then there is nothing to keep in step.
    if (!m_data.contains(property))
        return;
    // Passes the new value down. Going from black to (255, 128, 0, 255), Red is set to 255 and
    // hands that back to the owner, whose red is already 255, so the call stops there. Green does
    // the same with 128, while Blue and Alpha are equal from the start.
    if (!data.channels.isEmpty()) {
        if (data.type == QMetaType::QFont) {
            QtVariantProperty *family = data.channels.at(Family);
            QStringList families = attributeValue(family, EnumNames).toStringList();
            const QString name = accepted.value<QFont>().family();
            // The name must be in the list before channelValues looks up its index. Otherwise
            // indexOf gives -1, which acceptValue refuses, and the Family channel would go on
            // showing the old name.
            if (!families.contains(name)) {
                families.append(name);
                setAttribute(family, EnumNames, families);
            }
        }
        // Read from m_data again, since a receiver may have set another value in the meantime. The
        // loop checks for the property each time round because its channels are deleted along with
        // it.
        const QVariantList parts = channelValues(m_data.value(property));
        for (int i = 0; i < data.channels.size() && m_data.contains(property); ++i)
            setValue(data.channels.at(i), parts.at(i));
    }
    // Passes a channel's change up. The channel's place in the owner's list tells valueWithChannel
    // which part to replace; the owner then emits its own valueChanged, after the channel's.
    if (data.owner && m_data.contains(data.owner)) {
        const int channel = m_data.value(data.owner).channels.indexOf(static_cast<QtVariantProperty *>(property));
        setValue(data.owner, valueWithChannel(m_data.value(data.owner), channel, accepted));
    }
}

void QtVariantPropertyManager::setAttribute(QtProperty *property, const QString &attribute, const QVariant &value)
{
    const auto found = m_data.constFind(property);
    if (found == m_data.constEnd())
        return;
    const int type = attributeType(found->type, attribute);
    if (type == QMetaType::UnknownType)
        return;
    QVariant converted = value;
    // convert changes the copy in place and fails for unsuitable input, which is then ignored.
    // Comparing afterwards makes the text "5" equal to a stored 5.
    if (!converted.convert(type) || converted == found->attributes.value(attribute))
        return;
    if (attribute == Decimals)
        converted = qBound(0, converted.toInt(), 13);

    PropertyData &data = m_data[property];
    data.attributes.insert(attribute, converted);
    // Keep the limits ordered: the limit just set wins.
    if ((attribute == Minimum || attribute == Maximum)
        && data.attributes.value(Minimum).toDouble() > data.attributes.value(Maximum).toDouble())
        data.attributes.insert(attribute == Minimum ? Maximum : Minimum, converted);
    // New attributes can move the value. With limits 20 to 100 and value 50, setting the maximum
    // to 10 also lowers the minimum to 10, and the value becomes 10. Both values are copied before
    // any signal is emitted.
    const QVariant previousValue = data.value;
    data.value = valueWithinAttributes(data);
    const QVariant newValue = data.value;

    announceChange(property);
    emit attributeChanged(property, attribute, converted);
    if (newValue != previousValue && m_data.contains(property))
        emit valueChanged(property, newValue);
}

bool QtVariantPropertyManager::hasValue(const QtProperty *property) const
{
    return propertyType(property) != groupTypeId();
}

QString QtVariantPropertyManager::valueText(const QtProperty *property) const
{
    const PropertyData data = m_data.value(property);
    switch (data.type) {
    case QMetaType::Bool:
        return data.value.toBool() ? tr("True") : tr("False");
    case QMetaType::QString:
        return data.value.toString();
    case QMetaType::Int:
        return QString::number(data.value.toInt()); // ports and addresses read badly with group separators
    case QMetaType::Double:
        // The decimals shape only the text: 2.5 is shown with two places by default, and the
        // stored number is not rounded.
        return QLocale().toString(data.value.toDouble(), 'f', data.attributes.value(Decimals).toInt());
    case QMetaType::QColor: {
        const QColor color = data.value.value<QColor>();
        return QStringLiteral("[%1, %2, %3] (%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
    }
    case QMetaType::QFont: {
        const QFont font = data.value.value<QFont>();
        return QStringLiteral("[%1, %2]").arg(font.family(), QString::number(font.pointSize()));
    }
    default:
        // An enumeration without a selection holds -1, for which QStringList::value returns an
        // empty string.
        if (data.type == enumTypeId())
            return data.attributes.value(EnumNames).toStringList().value(data.value.toInt());
        return QString();
    }
}

QIcon QtVariantPropertyManager::valueIcon(const QtProperty *property) const
{
    const PropertyData data = m_data.value(property);
    if (data.type == QMetaType::Bool)
        return checkBoxIcon(data.value.toBool());
    if (data.type == QMetaType::QColor)
        return colorIcon(data.value.value<QColor>());
    return QIcon();
}

void QtVariantPropertyManager::initializeProperty(QtProperty *property)
{
    PropertyData &data = m_data[property];
    switch (data.type) {
    case QMetaType::Bool:
        data.value = false;
        break;
    case QMetaType::QString:
        data.value = QString();
        data.attributes.insert(ReadOnly, false);
        break;
    case QMetaType::Int:
        data.value = 0;
        data.attributes.insert(Minimum, std::numeric_limits<int>::min());
        data.attributes.insert(Maximum, std::numeric_limits<int>::max());
        data.attributes.insert(SingleStep, 1);
        break;
    case QMetaType::Double:
        data.value = 0.0;
        data.attributes.insert(Minimum, -std::numeric_limits<double>::max());
        data.attributes.insert(Maximum, std::numeric_limits<double>::max());
        data.attributes.insert(SingleStep, 1.0);
        data.attributes.insert(Decimals, 2);
        break;
    case QMetaType::QColor:
        data.value = QColor(Qt::black);
        break;
    case QMetaType::QFont:
        data.value = QFont();
        break;
    default:
        if (data.type == enumTypeId()) {
            // No names exist yet, so no index is valid. The first non-empty "enumNames" moves the
            // value to 0 through valueWithinAttributes.
            data.value = -1;
            data.attributes.insert(EnumNames, QStringList());
        }
        break;
    }
    // Comes last because addChannels inserts further records into m_data, after which the
    // reference data may no longer be valid.
    if (data.type == QMetaType::QColor || data.type == QMetaType::QFont)
        addChannels(property);
}

void QtVariantPropertyManager::uninitializeProperty(QtProperty *property)
{
    // The record is taken out before the channels are deleted, so a lookup made during their
    // deletion no longer finds the owner.
    const PropertyData data = m_data.take(property);
    qDeleteAll(data.channels);
}

void QtVariantPropertyManager::addChannels(QtProperty *property)
{
    QList<QtVariantProperty *> channels;
    auto addChannel = [&](int type, const QString &name) {
        QtVariantProperty *channel = addProperty(type, name);
        m_data[channel].owner = static_cast<QtVariantProperty *>(property);
        channels.append(channel);
        return channel;
    };
    if (propertyType(property) == QMetaType::QColor) {
        for (const QString &name : {tr("Red"), tr("Green"), tr("Blue"), tr("Alpha")}) {
            QtVariantProperty *channel = addChannel(QMetaType::Int, name);
            // Limits go straight into the records, so no signals are emitted while the property is
            // still being built.
            m_data[channel].attributes.insert(Minimum, 0);
            m_data[channel].attributes.insert(Maximum, 255);
        }
    } else {
        QStringList families = QFontDatabase().families();
        const QString family = value(property).value<QFont>().family();
        // The default font's family may be missing from the database's list; it is added so that
        // the Family channel has an index for it.
        if (!families.contains(family))
            families.append(family);
        m_data[addChannel(enumTypeId(), tr("Family"))].attributes.insert(EnumNames, families);
        QtVariantProperty *size = addChannel(QMetaType::Int, tr("Point Size"));
        m_data[size].attributes.insert(Minimum, 1);
        m_data[size].attributes.insert(Maximum, 999);
        for (const QString &name : {tr("Bold"), tr("Italic"), tr("Underline"), tr("Strikeout"), tr("Kerning")})
            addChannel(QMetaType::Bool, name);
    }
    // Stored before channelValues is called, which for a font finds the family names through the
    // Family channel in this list.
    m_data[property].channels = channels;
    const QVariantList parts = channelValues(m_data.value(property));
    for (int i = 0; i < channels.size(); ++i) {
        // Written directly, as setValue would emit valueChanged and send every part back to the
        // owner.
        m_data[channels.at(i)].value = parts.at(i);
        property->addSubProperty(channels.at(i));
    }
}

// Splits a colour or font into values in the order of its channels, so that parts.at(i) belongs to
// channels.at(i).
QVariantList QtVariantPropertyManager::channelValues(const PropertyData &data) const
{
    if (data.type == QMetaType::QColor) {
        const QColor color = data.value.value<QColor>();
        return {color.red(), color.green(), color.blue(), color.alpha()};
    }
    const QFont font = data.value.value<QFont>();
    const QStringList families = attributeValue(data.channels.at(Family), EnumNames).toStringList();
    return {families.indexOf(font.family()), qMax(1, font.pointSize()), font.bold(), font.italic(),
            font.underline(), font.strikeOut(), font.kerning()};
}

// Starts from the owner's whole value and replaces one part: (10, 20, 30, 255) with channel 1 set
// to 200 gives (10, 200, 30, 255). Font settings that have no channel, such as letter spacing, are
// kept.
QVariant QtVariantPropertyManager::valueWithChannel(const PropertyData &ownerData, int channel,
                                                    const QVariant &channelValue) const
{
    if (ownerData.type == QMetaType::QColor) {
        QColor color = ownerData.value.value<QColor>();
        const int part = channelValue.toInt();
        switch (channel) {
        case 0: color.setRed(part); break;
        case 1: color.setGreen(part); break;
        case 2: color.setBlue(part); break;
        default: color.setAlpha(part); break;
        }
        return color;
    }
    QFont font = ownerData.value.value<QFont>();
    switch (channel) {
    case Family:
        // The channel holds an index, so the name comes from its "enumNames"; the list must still
        // be the one the index was chosen from.
        font.setFamily(attributeValue(ownerData.channels.at(Family), EnumNames).toStringList().value(channelValue.toInt()));
        break;
    case PointSize: font.setPointSize(channelValue.toInt()); break;
    case Bold: font.setBold(channelValue.toBool()); break;
    case Italic: font.setItalic(channelValue.toBool()); break;
    case Underline: font.setUnderline(channelValue.toBool()); break;
    case Strikeout: font.setStrikeOut(channelValue.toBool()); break;
    default: font.setKerning(channelValue.toBool()); break;
    }
    return font;
}

// Converts val to the property's type and tells whether it may be stored. accepted can be written
// even on refusal, so it counts only when the result is true. Groups take no value, as ok stays
// false for them.
bool QtVariantPropertyManager::acceptValue(const PropertyData &data, const QVariant &val, QVariant *accepted) const
{
    bool ok = false;
    switch (data.type) {
    case QMetaType::Bool:
        ok = val.canConvert<bool>();
        *accepted = val.toBool();
        break;
    case QMetaType::QString: {
        // A text past its longest is refused whole, never cut: a name cut short is
        // another name.
        const int longest = data.attributes.value(MaxLength).toInt();
        *accepted = val.toString();
        // initializeProperty sets no "maxLength", so longest is 0 and the length unlimited until a
        // program sets one.
        ok = val.canConvert<QString>() && (longest <= 0 || Velkor::characterCount(accepted->toString()) <= longest);
        break;
    }
    case QMetaType::Int: {
        // Numbers out of range are moved to the nearest limit, not refused: with limits 0 to 255,
        // 300 becomes 255. Only input that is not a number clears ok.
        const int number = val.toInt(&ok);
        *accepted = qBound(data.attributes.value(Minimum).toInt(), number, data.attributes.value(Maximum).toInt());
        break;
    }
    case QMetaType::Double: {
        const double number = val.toDouble(&ok);
        *accepted = qBound(data.attributes.value(Minimum).toDouble(), number, data.attributes.value(Maximum).toDouble());
        break;
    }
    case QMetaType::QColor: {
        const QColor color = val.value<QColor>();
        // A variant that yields no valid colour, such as an unknown colour name, is refused and
        // the old colour stays.
        ok = color.isValid();
        *accepted = color;
        break;
    }
    case QMetaType::QFont:
        ok = val.userType() == QMetaType::QFont || val.canConvert<QFont>();
        *accepted = val.value<QFont>();
        break;
    default:
        if (data.type == enumTypeId()) {
            const int index = val.toInt(&ok);
            // An index outside the list is refused, not moved to the nearest entry: with three
            // names, 0 to 2 are accepted and 3 is not.
            ok = ok && index >= 0 && index < data.attributes.value(EnumNames).toStringList().size();
            *accepted = index;
        }
        break;
    }
    return ok;
}

// Fits the stored value to changed attributes. Unlike acceptValue it cannot refuse, so it must
// always return something to store. setAttribute puts the limits in order first, as qBound expects
// a minimum no greater than the maximum.
QVariant QtVariantPropertyManager::valueWithinAttributes(const PropertyData &data) const
{
    if (data.type == QMetaType::Int)
        return qBound(data.attributes.value(Minimum).toInt(), data.value.toInt(), data.attributes.value(Maximum).toInt());
    if (data.type == QMetaType::Double)
        return qBound(data.attributes.value(Minimum).toDouble(), data.value.toDouble(),
                      data.attributes.value(Maximum).toDouble());
    if (data.type == enumTypeId()) {
        const int count = data.attributes.value(EnumNames).toStringList().size();
        const int index = data.value.toInt();
        // An index that still fits is kept, even if the name at that place is now another. Index 4
        // in a list cut to three names becomes 0, and an empty list gives -1.
        return count == 0 ? -1 : (index >= 0 && index < count ? index : 0);
    }
    return data.value;
}
