#pragma once

#include "base/comms/CommandAction.h"
#include "gui/map/AbstractGraphics.h"
#include "gui/map/GraphicsHelperClass.h"

#include <QGraphicsPixmapItem>
#include <QList>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QPixmap>

class QDomDocument;
class QDomElement;
class QGraphicsProxyWidget;
class QLabel;
class QPushButton;

// Two map items that share one frame, told apart by their kind:
// - the action button (kind 4): a push button on the map that, in run mode, sends the
//   command it holds through the scene's btnCmdClick and shows its device's output
//   state as its checked state; in design mode a caption label stands in for it;
// - the background picture (kind 14): a picture under every other item that takes
//   no mouse buttons.
//
// The button never keeps its target: the router resolves the site uuid and device
// number on every click, and a device's state refresh is matched the same way, so a
// site deleted in the meantime leaves the button harmless.
class GraphicsBox : public AbstractGraphics, public GraphicsHelperClass
{
    Q_OBJECT
public:
    enum Kind { ActionButton = 4, BackgroundPicture = 14 };

    explicit GraphicsBox(int kind);
    ~GraphicsBox() override;

    void setItemSelected(bool on) override { AbstractGraphics::setItemSelected(on); }
    // A button or picture looks the same whatever the alarm state.
    bool showsBlinking() const override { return false; }

    // Embeds the action button's push button in the scene, with the design-mode
    // caption while design mode shows it. The scene calls it when the box joins it, or
    // when it is first shown if it defers its widgets until then.
    void createWidgets();
    // Deletes the embedded widgets ahead of the box, as its scene is about to delete
    // every item: a widget that went with its box would leave it for the scene's top
    // level first, which Qt renumbers whole each time, once for every box (seconds
    // for thousands of buttons).
    void dropWidgets();
    void resizeBy(int dx, int dy) override;
    int type() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setCaption(const QString &caption);
    // Shows a picture placed by the scene as it is; it is also what the workspace file
    // stores, at its own resolution.
    void showPicture(const QPixmap &picture);
    // The picture the workspace file stores: the one read from the file or placed by
    // the scene, never the scaled copy on show.
    QPixmap storedPicture() const;
    // A background picture's (an action button has none).
    const QGraphicsPixmapItem &pictureChild() const { return *m_pictureItem; }

    // Sets the button's command as the action chooser gives it. A target given as
    // a node is kept as the site uuid and device number that name it (the button
    // resolves them on every click), never as the node itself, which a workspace
    // change may delete.
    void setCommandAction(const CommandAction &action);

    QList<QGraphicsProxyWidget *> proxyWidgets() const;
    GraphicsBox *clone() const override;
    QDomElement writeXml(QDomDocument &document) const override;
    void readXml(const QDomElement &element) override;
    // A background picture's data as its element holds it, decoded: the decoding
    // of a large picture takes seconds, so a reader may do it on a thread of its own
    // (it touches no item) and hand the result to readXml below.
    struct DecodedPicture
    {
        // Converted already to the form the screen shows, so that making it a pixmap
        // costs no copy.
        QImage image;
        // The copy the map shows, at the size the element gives the box: made beside
        // the decoding, so that the window's thread never scales a picture of
        // millions of pixels. Null when there is none to show.
        QImage shown;
        QByteArray data;
        QString format;
        // Why the picture is not shown; empty when it is.
        QString problem;
    };
    static DecodedPicture decodePicture(const QDomElement &element);
    // readXml with the picture already decoded (the element's "picture" attribute is
    // not read again, and may have gone).
    void readXml(const QDomElement &element, DecodedPicture picture);
    QString namePattern() const override;
    // The button embeds its widgets on joining its first scene, unless the scene
    // defers them.
    void joinScene(MapItemHost &scene, bool connect) override;

    // The action button's push button, made on first need (embedding it, or a call
    // here): a box of a workspace not shown keeps its look without one. Null for a
    // background picture.
    QPushButton *pushButton();
    // The look the push button has, or will have when it is made.
    QString caption() const;
    QFont buttonFont() const;
    void setButtonFont(const QFont &font);
    bool isCheckable() const;
    void setCheckable(bool on);
    // Null until design mode first shows it.
    QLabel *captionLabel = nullptr;
    CommandAction commandAction;

public slots:
    void setBtnState(void *obj);

private slots:
    void actionButtonClick();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    static QSize boxSizeOf(const QDomElement &element, const QSize &picture);
    // What the push button shows, kept while there is none.
    struct ButtonLook
    {
        QString caption = QStringLiteral("ActionButton");
        QFont font;
        bool checkable = true;
        bool checked = false;
    };
    ButtonLook m_look;
    QPushButton *m_button = nullptr;
    // A child item; made for a background picture only.
    QGraphicsPixmapItem *m_pictureItem = nullptr;
    QPixmap picture;
    // The workspace file's picture data when it could not be shown (too large or not
    // decodable), with its format: saved again as it was read, so nothing is lost.
    QByteArray unshownPicture;
    QString unshownPictureFormat;
    QGraphicsProxyWidget *labelProxy = nullptr;
    QGraphicsProxyWidget *buttonProxy = nullptr;

    QGraphicsPixmapItem &pictureItem();
    QPushButton *newPushButton();
    void createCaptionLabel();
    QRect widgetGeometry() const;
    // Tells the shadow where the button now is.
    void followButtonGeometry();
    void showModeWidget(bool designMode);
    // The action's target as the registry resolves it now; null when it is gone.
    Node *resolvedTarget() const;
    bool checkedFor(const Node &target) const;
    void readAction(const QDomElement &element);
};
