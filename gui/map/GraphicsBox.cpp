/*
 * Implements a map box that acts as an action button or as a background picture. A button's look
 * lives in m_look until a real QPushButton is needed; from then on setters write both and getters
 * ask the widget. Once embedded through a proxy, the button shows in run mode and a label takes
 * its place in design mode. A click sends commandAction through the host, and setBtnState() brings
 * the target's state back to the button. A picture is kept whole beside the scaled copy on show,
 * and both kinds are written to and read from XML.
 */
#include "gui/map/GraphicsBox.h"

#include "base/comms/DataCenter.h"
#include "base/diagnostics/Diagnostics.h"
#include "base/model/Node.h"
#include "base/model/PictureReader.h"
#include "base/model/Utilities.h"
#include "gui/map/ButtonShadow.h"
#include "gui/map/MapItemHost.h"
#include "gui/map/MapItemType.h"

#include <QApplication>
#include <QBuffer>
#include <QDomDocument>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <utility>

namespace {
// writeXml() puts these out as itemType and readXml() tells the kinds apart by them, so changing
// one makes maps already saved unreadable as that kind.
const QString buttonType = QStringLiteral("Button");
const QString imageType = QStringLiteral("image");
// The picture sits this far inside the frame.
constexpr int pictureInset = 23;
// Widgets sit at (25, 25) and leave this much of the frame free.
constexpr int widgetOffset = 25;
constexpr int widgetShrink = 45;
// With the inset of 23, a picture scaled to the box less 40 ends 17 short of the right and bottom
// edges.
constexpr int pictureShrink = 40;
// Weights above this one are written as bold.
constexpr int boldThreshold = 57;

// One icon of each kind for every button: an icon scales its picture to the
// button's size once, and keeps it, for every button that shares it. An icon of
// each button's own scaled it again for every button the map drew.
const QIcon &bulbIcon()
{
    static const QIcon icon = [] {
        QIcon both;
        both.addFile(QStringLiteral(":/icons/lightbulb_off.png"), QSize(), QIcon::Normal, QIcon::Off);
        both.addFile(QStringLiteral(":/icons/lightbulb.png"), QSize(), QIcon::Normal, QIcon::On);
        return both;
    }();
    return icon;
}

const QIcon &bulbIcon(bool lit)
{
    static const QIcon on(QStringLiteral(":/icons/lightbulb.png"));
    static const QIcon off(QStringLiteral(":/icons/lightbulb_off.png"));
    return lit ? on : off;
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

bool readFlag(const QDomElement &element, const QString &name)
{
    return element.attribute(name).toInt() != 0;
}

// A number is tried first, so "12" becomes command 12 without a lookup; other text is taken as a
// name and goes through keyToValue().
Velkor::CommandSend readCommand(const QString &text)
{
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber)
        return Velkor::CommandSend(number);
    return Velkor::CommandSend(Velkor::keyToValue("CommandSend", text));
}
} // namespace

GraphicsBox::GraphicsBox(int kind)
{
    setGraphicsItem(this);
    setItemKind(kind);
    commandAction.eqType = 0;
    commandAction.devNo = 0;
    setZValue(10);

    if (kind == BackgroundPicture)
        pictureItem();
    // Box and node refer to each other from here on: the node carries the kind and a plain pointer
    // back to this item.
    node()->type = kind;
    node()->graphicsItem = this;

    // Only the look and the default command are set up here. The widget itself waits for
    // pushButton(), so a box can be built without paying for one.
    if (kind == ActionButton) {
        QFont font = QApplication::font();
        font.setWeight(QFont::Normal);
        font.setItalic(false);
        font.setUnderline(false);
        font.setPointSize(9);
        m_look.font = font;
        commandAction = CommandAction();
        commandAction.devNo = 1;
    }
    setAlarmVisible(1);
    resizeBy(0, 0);
    setAcceptHoverEvents(true);
    setDesignMode(false);
}

GraphicsBox::~GraphicsBox()
{
    // Widgets the scene never embedded have no proxy to delete them.
    if (!buttonProxy)
        delete m_button;
    if (!labelProxy)
        delete captionLabel;
}

// A background picture's only; an action button has none.
QGraphicsPixmapItem &GraphicsBox::pictureItem()
{
    // Made on the first call as a child of the box, which therefore deletes it. Code that only
    // wants to know whether there is a picture must test m_pictureItem, as storedPicture() does,
    // since calling this creates one.
    if (!m_pictureItem) {
        m_pictureItem = new QGraphicsPixmapItem(this);
        m_pictureItem->setZValue(0);
        m_pictureItem->setFlag(ItemIsMovable, false);
        m_pictureItem->setFlag(ItemIsSelectable, false);
        m_pictureItem->setPos(pictureInset, pictureInset);
        // Mouse presses pass through the picture to the box beneath it.
        m_pictureItem->setAcceptedMouseButtons(Qt::NoButton);
    }
    return *m_pictureItem;
}

// Builds the button on first call; null for a box that is not an action button and has no widget.
// Every call after that returns the same one.
QPushButton *GraphicsBox::pushButton()
{
    if (!m_button && itemKind() == ActionButton)
        m_button = newPushButton();
    return m_button;
}

// Asks the widget if there is one and m_look otherwise, so that reading never builds a button.
// buttonFont() and isCheckable() work the same way.
QString GraphicsBox::caption() const
{
    return m_button ? m_button->text() : m_look.caption;
}

QFont GraphicsBox::buttonFont() const
{
    return m_button ? m_button->font() : m_look.font;
}

bool GraphicsBox::isCheckable() const
{
    return m_button ? m_button->isCheckable() : m_look.checkable;
}

// m_look is written even when the widget exists, because a button made again after dropWidgets()
// takes its look from there.
void GraphicsBox::setButtonFont(const QFont &font)
{
    m_look.font = font;
    if (m_button)
        m_button->setFont(font);
}

void GraphicsBox::setCheckable(bool on)
{
    m_look.checkable = on;
    if (m_button)
        m_button->setCheckable(on);
}

// Made as the box looks, on first need. Clicks reach the box whether or not the
// button is embedded yet.
QPushButton *GraphicsBox::newPushButton()
{
    auto *button = new QPushButton(m_look.caption);
    button->setAttribute(Qt::WA_TranslucentBackground);
    button->setCheckable(m_look.checkable);
    button->setFont(m_look.font);
    button->setGeometry(widgetGeometry());
    button->setIcon(bulbIcon());
    connect(button, &QPushButton::clicked, this, &GraphicsBox::actionButtonClick);
    connect(button, &QPushButton::toggled, button, [button](bool checked) {
        button->setIcon(bulbIcon(checked));
    });
    // Comes after setCheckable(), since Qt ignores setChecked() on a button that is not checkable,
    // and after the connections, so that the toggled handler sets the matching icon. It emits
    // toggled but not clicked, so restoring the state sends no command.
    button->setChecked(m_look.checked);
    return button;
}

QRect GraphicsBox::widgetGeometry() const
{
    // A box of 200 by 100 gives a widget of 155 by 55 at (25, 25), which leaves 20 free on the
    // right and at the bottom.
    return QRect(widgetOffset, widgetOffset, int(m_width - widgetShrink),
                 int(m_height - widgetShrink));
}

int GraphicsBox::type() const
{
    return MapItemType::Box;
}

void GraphicsBox::createWidgets()
{
    if (itemKind() != ActionButton)
        return;
    QPushButton *button = pushButton();
    // Without a scene the button is made but not embedded, and a later call can still do that.
    // Once a proxy exists, a repeated call only refreshes geometry and mode.
    if (!buttonProxy && scene()) {
        buttonProxy = scene()->addWidget(button);
        buttonProxy->setFiltersChildEvents(true);
        buttonProxy->setParentItem(this);
        // Set before followButtonGeometry() below, which finds the shadow through graphicsEffect()
        // and tells it where the button is. The item owns the effect.
        setGraphicsEffect(new ButtonShadow);
    }
    button->setGeometry(widgetGeometry());
    followButtonGeometry();
    showModeWidget(designMode());
}

// The pointers are cleared with the proxies, so caption() and its like fall back to m_look and
// createWidgets() can start afresh.
void GraphicsBox::dropWidgets()
{
    // Each proxy deletes its widget.
    delete labelProxy;
    delete buttonProxy;
    labelProxy = nullptr;
    buttonProxy = nullptr;
    captionLabel = nullptr;
    m_button = nullptr;
}

// Made when design mode first shows it: a station mostly runs, and never needs it.
void GraphicsBox::createCaptionLabel()
{
    // Needs both m_button and a scene to embed into; showModeWidget() calls this only after it has
    // found the button and its proxy.
    captionLabel = new QLabel(m_button->text());
    captionLabel->setWordWrap(true);
    captionLabel->setFrameShape(QFrame::Box);
    captionLabel->setFrameShadow(QFrame::Plain);
    captionLabel->setAlignment(Qt::AlignCenter);
    captionLabel->setMinimumHeight(5);
    captionLabel->setMinimumWidth(10);
    captionLabel->setFont(m_button->font());
    captionLabel->hide();
    captionLabel->setGeometry(widgetGeometry());
    labelProxy = scene()->addWidget(captionLabel);
    labelProxy->setFiltersChildEvents(true);
    labelProxy->setParentItem(this);
}

void GraphicsBox::setCaption(const QString &caption)
{
    m_look.caption = caption;
    if (m_button)
        m_button->setText(caption);
    node()->setData(0, caption);
}

// Forgets the full-size picture and any undecoded data. From then on storedPicture(), and with it
// the next save, gives the picture shown here, and resizeBy() no longer rescales it.
void GraphicsBox::showPicture(const QPixmap &shown)
{
    picture = QPixmap();
    unshownPicture.clear();
    pictureItem().setPixmap(shown);
}

// Prefers the full-size picture to the scaled copy on show, so saving does not lose detail. The
// result is null when the box has neither.
QPixmap GraphicsBox::storedPicture() const
{
    if (!picture.isNull())
        return picture;
    return m_pictureItem ? m_pictureItem->pixmap() : QPixmap();
}

void GraphicsBox::resizeBy(int dx, int dy)
{
    AbstractGraphics::resizeBy(dx, dy);
    // Each resize scales from the full-size picture, not from the last scaled copy, so shrinking
    // and growing again does not wear it down. Bounds of 640 by 480 give a picture of 600 by 440.
    if (itemKind() == BackgroundPicture && !picture.isNull()) {
        const QRectF bounds = boundingRect();
        pictureItem().setPixmap(picture.scaled(int(bounds.width() - pictureShrink),
                                             int(bounds.height() - pictureShrink),
                                             Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    if (itemKind() == ActionButton) {
        if (m_button) {
            m_button->setGeometry(widgetGeometry());
            m_button->resize(widgetGeometry().size());
        }
        if (captionLabel)
            captionLabel->setGeometry(widgetGeometry());
        followButtonGeometry();
    }
    update();
}

// Does nothing until createWidgets() has set the shadow effect, as the cast then gives null.
void GraphicsBox::followButtonGeometry()
{
    // The shadow is cast where the button is.
    if (auto *shadow = qobject_cast<ButtonShadow *>(graphicsEffect()))
        shadow->setShadowedRect(widgetGeometry());
}

// Draws nothing of its own: the picture and the embedded widgets are child items, which the scene
// paints separately.
void GraphicsBox::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setBrush(m_backgroundColor);
}

QVariant GraphicsBox::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // The scene switches design mode by enabling the item; the button swaps its widget
    // as the item's enabled state settles.
    if (change == ItemEnabledHasChanged)
        showModeWidget(value.toBool());
    return AbstractGraphics::itemChange(change, value);
}

void GraphicsBox::showModeWidget(bool designMode)
{
    // Only embedded widgets are shown: one of its own would open a window.
    if (itemKind() != ActionButton || !m_button || !buttonProxy)
        return;
    if (designMode) {
        if (!captionLabel)
            createCaptionLabel();
        // Text and font are copied at every switch, so the label catches up with changes made to
        // the button since it was last shown.
        captionLabel->setText(m_button->text());
        captionLabel->setFont(m_button->font());
        captionLabel->show();
        m_button->hide();
        m_button->setEnabled(false);
    } else {
        if (captionLabel)
            captionLabel->hide();
        m_button->show();
        m_button->setEnabled(true);
        // The item itself is disabled in run mode; the button alone takes clicks.
        if (buttonProxy)
            buttonProxy->setEnabled(true);
    }
}

// Either entry may be null: the label has no proxy until design mode first shows it, and a
// background picture has neither.
QList<QGraphicsProxyWidget *> GraphicsBox::proxyWidgets() const
{
    return {labelProxy, buttonProxy};
}

// Looked up anew on each call, by site and device number, so no pointer to a node that may since
// have been deleted is kept. Null when no site is named or there is no data center.
Node *GraphicsBox::resolvedTarget() const
{
    if (commandAction.siteUuid.isNull() || !theDataCenter)
        return nullptr;
    return theDataCenter->findNode(commandAction.siteUuid, commandAction.devNo);
}

// An action that names its target by node alone is turned into an address, site uuid and device
// number, and the pointer is dropped. An action that already has a site uuid keeps its own
// address.
void GraphicsBox::setCommandAction(const CommandAction &action)
{
    commandAction = action;
    commandAction.node = nullptr;
    if (action.node && action.siteUuid.isNull() && theDataCenter)
        theDataCenter->addressOf(action.node, commandAction.siteUuid, commandAction.devNo);
}

void GraphicsBox::actionButtonClick()
{
    // A target named by node alone cannot be checked for life; only a site uuid
    // can be resolved afresh.
    if (commandAction.siteUuid.isNull())
        return;
    commandAction.node = nullptr;
    // Stays false for a plain push button. For a checkable one it is the state after the click,
    // since Qt toggles the button before it emits clicked.
    commandAction.value = false;
    if (m_button && m_button->isCheckable())
        commandAction.value = m_button->isChecked();
    if (MapItemHost *map = host())
        map->sendButtonCommand(commandAction);
    // What the router resolved may be deleted with its site before the next click.
    commandAction.node = nullptr;
}

bool GraphicsBox::checkedFor(const Node &target) const
{
    const Node *row = target.twin;
    if (!row)
        return false;
    const std::vector<unsigned char> &outputs = row->outputState;
    // An output that is missing from the state counts as not set.
    const auto isSet = [](const QVariant &bit) { return bit.isValid() && bit.toInt() != 0; };
    const int command = commandAction.command;
    switch (command) {
    case Velkor::ActivateEnergZone1:
    case Velkor::ActivateEnerg:
        return isSet(energizerOutputParam(outputs, Velkor::FenceOnOff_1));
    case Velkor::ActivateEnergZone2:
        return isSet(energizerOutputParam(outputs, Velkor::FenceOnOff_2));
    // The low-voltage commands read their output the other way round: the button is down while the
    // zone's ZoneHiLo output is not set.
    case Velkor::LowVoltageZone1:
        return !isSet(energizerOutputParam(outputs, Velkor::ZoneHiLo_1));
    case Velkor::LowVoltageZone2:
        return !isSet(energizerOutputParam(outputs, Velkor::ZoneHiLo_2));
    default:
        // Relies on both sets of values running in step without gaps: the command two above
        // ActivateRelay1 reads the output two above Relay1.
        if (command >= Velkor::ActivateRelay1 && command <= Velkor::ActivateRelay8)
            return isSet(ioCardOutputParam(outputs, Velkor::Relay1 + command - Velkor::ActivateRelay1));
        return false;
    }
}

void GraphicsBox::setBtnState(void *obj)
{
    if (itemKind() != ActionButton || !obj)
        return;
    // obj is only compared by address, never read through. As it is not null here, a match also
    // proves that target is not null before it is dereferenced below.
    Node *target = resolvedTarget();
    if (obj != target)
        return;
    // Kept in m_look as well, so a button made later starts in the right state. Setting the widget
    // emits toggled, which changes its icon, but not clicked, so a state report never sends a
    // command back.
    m_look.checked = checkedFor(*target);
    if (m_button)
        m_button->setChecked(m_look.checked);
}

QString GraphicsBox::namePattern() const
{
    return QStringLiteral("box%1");
}

void GraphicsBox::joinScene(MapItemHost &scene, bool connect)
{
    if (connect) {
        // While the scene defers widgets the box joins without them; the caption for the node
        // below then comes from m_look.
        if (!scene.widgetsDeferred())
            createWidgets();
        if (itemKind() == ActionButton)
            node()->setData(scene.nameColumn(), caption());
        follow(scene);
    } else if (!scene.widgetsDeferred() && !buttonProxy) {
        // Back from undo: it may have left before its scene embedded its widgets.
        createWidgets();
    }
    setDesignMode(scene.isDesignMode());
}

GraphicsBox *GraphicsBox::clone() const
{
    auto *copy = new GraphicsBox(itemKind());
    if (itemKind() == ActionButton) {
        copy->setCaption(caption());
        copy->setCheckable(isCheckable());
    }
    copy->setBackgroundColor(m_backgroundColor);
    copy->setBorderColor(m_borderColor);
    // The copy lies 25 to the right and below, clear of the original: a box at (100, 40) is copied
    // to (125, 65).
    copy->setPositionXY(int(x()) + 25, int(y()) + 25);
    copy->setWidth(m_width);
    copy->setHeight(m_height);
    if (itemKind() == ActionButton)
        copy->setButtonFont(buttonFont());
    return copy;
}

QDomElement GraphicsBox::writeXml(QDomDocument &document) const
{
    QDomElement element = document.createElement(QStringLiteral("Item"));
    if (itemKind() == ActionButton) {
        const QFont font = buttonFont();
        // An oblique font counts as italic too.
        element.setAttribute(QStringLiteral("fontItalic"), flag(font.style() != QFont::StyleNormal));
        // Only a flag is saved, so a weight between the two comes back from readXml() as plain
        // Bold or Normal.
        element.setAttribute(QStringLiteral("fontBold"), flag(font.weight() > boldThreshold));
        element.setAttribute(QStringLiteral("fontUnderline"), flag(font.underline()));
        element.setAttribute(QStringLiteral("fontSize"), QString::number(font.pointSize()));
        element.setAttribute(QStringLiteral("itemType"), buttonType);
        element.setAttribute(QStringLiteral("ButtonCaption"), caption());
        element.setAttribute(QStringLiteral("ButtonCheckable"), flag(isCheckable()));
        QDomElement action = document.createElement(QStringLiteral("Action"));
        action.setAttribute(QStringLiteral("command"), DataCenter::commandName(commandAction.command));
        // Without a site uuid only the command is written. readAction() then gets empty texts,
        // which give a null uuid, and actionButtonClick() does nothing for such a button.
        if (!commandAction.siteUuid.isNull()) {
            action.setAttribute(QStringLiteral("siteUuid"), commandAction.siteUuid.toString());
            action.setAttribute(QStringLiteral("objectID"), QString::number(commandAction.devNo));
            action.setAttribute(QStringLiteral("eqType"), byteToHex(commandAction.eqType));
        }
        element.appendChild(action);
    } else if (itemKind() == BackgroundPicture) {
        element.setAttribute(QStringLiteral("itemType"), imageType);
        // A picture that could not be decoded goes back as the bytes and format it was read with.
        if (storedPicture().isNull() && !unshownPicture.isEmpty()) {
            element.setAttribute(QStringLiteral("imgFormat"), unshownPictureFormat);
            element.setAttribute(QStringLiteral("picture"), QString::fromLatin1(unshownPicture.toBase64()));
        } else {
            // Anything else is encoded as PNG, whatever format it was read from, so imgFormat has
            // to say PNG and not the old format.
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            storedPicture().save(&buffer, "PNG");
            element.setAttribute(QStringLiteral("imgFormat"), QStringLiteral("PNG"));
            element.setAttribute(QStringLiteral("picture"), QString::fromLatin1(png.toBase64()));
        }
    }
    writeCommonAttributes(element);
    element.setAttribute(QStringLiteral("width"), QString::number(m_width));
    element.setAttribute(QStringLiteral("height"), QString::number(m_height));
    element.setAttribute(QStringLiteral("backgroundColor"), colorToText(m_backgroundColor));
    element.setAttribute(QStringLiteral("borderColor"), colorToText(m_borderColor));
    return element;
}

// A null element is fine: its attributes read as empty, which leaves the button without a target.
void GraphicsBox::readAction(const QDomElement &action)
{
    commandAction.command = readCommand(action.attribute(QStringLiteral("command")));
    commandAction.siteUuid = QUuid::fromString(action.attribute(QStringLiteral("siteUuid")));
    commandAction.devNo = action.attribute(QStringLiteral("objectID")).toInt();
    commandAction.eqType = quint8(hexToInt(action.attribute(QStringLiteral("eqType"))));
    commandAction.node = nullptr;
}

void GraphicsBox::readXml(const QDomElement &element)
{
    // Decoding happens here only for pictures; a caller that has decoded already can use the
    // overload that takes the result.
    const bool picture = element.attribute(QStringLiteral("itemType")) == imageType;
    readXml(element, picture ? decodePicture(element) : DecodedPicture());
}

// Works with QImage alone and reads nothing of the box. Turning the result into a QPixmap, which
// Qt ties to the GUI thread, is left to readXml().
GraphicsBox::DecodedPicture GraphicsBox::decodePicture(const QDomElement &element)
{
    DecodedPicture decoded;
    decoded.data = QByteArray::fromBase64(element.attribute(QStringLiteral("picture")).toLatin1());
    decoded.format = element.attribute(QStringLiteral("imgFormat"), QStringLiteral("PNG"));
    const QImage image = PictureReader::read(decoded.data, decoded.format.toLatin1(), &decoded.problem);
    // The raw data, its format and the problem still go back to the caller, which needs them to
    // keep an unreadable picture.
    if (image.isNull())
        return decoded;
    decoded.image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                   : QImage::Format_RGB32);
    const QSize box = boxSizeOf(element, decoded.image.size());
    const QSize shown(box.width() - pictureShrink, box.height() - pictureShrink);
    // A box of 640 by 480 gets a copy of 600 by 440. With a side of 40 or less nothing is left to
    // show, and decoded.shown stays null.
    if (!shown.isEmpty())
        decoded.shown = decoded.image.scaled(shown, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return decoded;
}

// The box of a background picture: the element's size, or the picture's where it gives none.
QSize GraphicsBox::boxSizeOf(const QDomElement &element, const QSize &picture)
{
    // Each side falls back by itself: width 800 with no height, for a picture of 640 by 480, gives
    // 800 by 480.
    return {element.attribute(QStringLiteral("width"), QString::number(picture.width())).toInt(),
            element.attribute(QStringLiteral("height"), QString::number(picture.height())).toInt()};
}

void GraphicsBox::readXml(const QDomElement &element, DecodedPicture decoded)
{
    readCommonAttributes(element);
    // A missing size reads as 0 here; for a picture it is set again below from boxSizeOf().
    setWidth(element.attribute(QStringLiteral("width")).toInt());
    setHeight(element.attribute(QStringLiteral("height")).toInt());
    const QString itemType = element.attribute(QStringLiteral("itemType"));
    if (itemType == buttonType) {
        setItemKind(ActionButton);
        node()->type = ActionButton;
        QFont font = QApplication::font();
        font.setWeight(readFlag(element, QStringLiteral("fontBold")) ? QFont::Bold : QFont::Normal);
        font.setItalic(readFlag(element, QStringLiteral("fontItalic")));
        font.setUnderline(readFlag(element, QStringLiteral("fontUnderline")));
        const int size = element.attribute(QStringLiteral("fontSize")).toInt();
        // A missing or unreadable size gives 0, and the application font's own size then stays.
        if (size > 0)
            font.setPointSize(size);
        setCaption(element.attribute(QStringLiteral("ButtonCaption")));
        setCheckable(readFlag(element, QStringLiteral("ButtonCheckable")));
        readAction(element.firstChildElement());
        setButtonFont(font);
    } else if (itemType == imageType) {
        // The full-size picture comes first, since the box size below may depend on it. Data kept
        // from an earlier read is cleared, or the next save could write that in place of this
        // picture.
        picture = QPixmap::fromImage(std::move(decoded.image));
        unshownPicture.clear();
        if (!decoded.problem.isEmpty()) {
            // Shown as nothing, but kept: the next save must not delete the picture.
            unshownPicture = decoded.data;
            unshownPictureFormat = decoded.format;
            reportWarning(QStringLiteral("Map"), QStringLiteral("The background picture %1; it is not shown, "
                                                                "and saved again as it was read")
                                                     .arg(decoded.problem));
        }
        pictureItem().setPixmap(picture);
        // Without a stored position the box goes to -23, which puts the picture, 23 inside the
        // frame, exactly at 0.
        setPositionXY(element.attribute(QStringLiteral("x"), QStringLiteral("-23")).toInt(),
                      element.attribute(QStringLiteral("y"), QStringLiteral("-23")).toInt());
        // Must be worked out before the exchange below empties picture, whose size is the
        // fallback.
        const QSize box = boxSizeOf(element, picture.size());
        // Sized without the picture, which would be scaled here at each edge, when
        // the copy to show is made already.
        QPixmap whole = decoded.shown.isNull() ? QPixmap() : std::exchange(picture, QPixmap());
        setWidth(box.width());
        setHeight(box.height());
        if (!whole.isNull()) {
            // The full-size picture returns as the source for later resizes and saves, while the
            // item shows the copy scaled during decoding.
            picture = std::move(whole);
            pictureItem().setPixmap(QPixmap::fromImage(std::move(decoded.shown)));
        }
    }
    setBackgroundColor(textToColor(element.attribute(QStringLiteral("backgroundColor"))));
}
