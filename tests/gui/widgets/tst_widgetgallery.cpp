/*
 * Builds a sample of each widget with typical content, grabs it and stacks the pictures under
 * captions in one image file. Every picture passes a check that something was drawn before it
 * joins a shared list, and the list is laid out and saved once all samples are done. Pop-ups are
 * separate windows, so they are grabbed on their own and laid over the picture of their owner.
 * Beyond a few waits and visibility checks, the look itself is left to the reader of the image.
 */
#include "gui/widgets/XYZ_ColorSelector.h"
#include "gui/widgets/XYZ_ComboWidget.h"
#include "gui/widgets/XYZ_Drawer.h"
#include "gui/widgets/XYZ_Dropdown.h"
#include "gui/widgets/XYZ_IPCtrl.h"
#include "gui/widgets/XYZ_Label.h"
#include "gui/widgets/XYZ_ParamTree.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// Renders every widget of the set offscreen into one picture, widget_gallery.png beside
// the test program, for a person to look at after a change of the widgets or images.
class TestWidgetGallery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rendersEveryWidget();

private:
    void add(const QString &caption, const QImage &image);
    // Shows the widget in a window of its own and grabs it; pop-ups that belong to it
    // are windows of their own and are grabbed separately.
    QImage shot(QWidget *window);

    // Caption and picture in the order of the add() calls, which is also their order from top to
    // bottom in the gallery.
    QList<QPair<QString, QImage>> m_shots;
};

namespace {

// Tells a picture with content from an empty one: one sampled pixel that differs from the top left
// corner is enough. Looking at every second pixel both ways means at most 170 * 130 = 22100 reads
// for a 340 x 260 window. A null image counts as empty.
bool hasDrawing(const QImage &image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

// A window with one of its pop-up windows laid over it where it hangs on screen.
QImage withPopup(QWidget *window, QWidget *popup)
{
    const QImage base = window->grab().toImage();
    const QImage over = popup->grab().toImage();
    // A pop-up's position is in screen coordinates, so the window's own origin on screen is
    // subtracted to place it within the picture.
    const QPoint at = popup->pos() - window->mapToGlobal(QPoint(0, 0));
    // Grows to the right and downwards where the pop-up sticks out. A 40 pixel high window with a
    // 100 pixel high list at y 35 needs max(40, 135) = 135 rows.
    QImage image(qMax(base.width(), at.x() + over.width()), qMax(base.height(), at.y() + over.height()),
                 QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and what neither window covers would show them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawImage(0, 0, base);
    painter.drawImage(at, over);
    return image;
}

QPixmap itemIcon(const QColor &color)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(4, 4, 24, 24), 5, 5);
    return pixmap;
}

} // namespace

void TestWidgetGallery::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves. Doing it here,
    // before the first widget exists, makes the images available to all of them.
    Q_INIT_RESOURCE(xyz_images);
}

void TestWidgetGallery::add(const QString &caption, const QImage &image)
{
    // On failure the macro returns from add() only. The test is marked as failed and the picture
    // is left out, but the caller goes on, so the gallery is still written with the remaining
    // samples.
    QVERIFY2(hasDrawing(image), qPrintable(caption));
    m_shots.append({caption, image});
}

QImage TestWidgetGallery::shot(QWidget *window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return QImage();
    return window->grab().toImage();
}

void TestWidgetGallery::rendersEveryWidget()
{
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *plain = new XYZ_Label(QStringLiteral("Clickable label"), &window);
        auto *hovered = new XYZ_Label(QStringLiteral("Underlined while the pointer is over it"), &window);
        hovered->setUnderlineOnHover(true);
        // No real pointer moves over the label, so the event that would start the underlining is
        // sent by hand.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(hovered, &enter);
        auto *selector = new XYZ_ColorSelector(&window, QStringLiteral("rgba(40,120,200,255)"));
        selector->setFixedSize(120, 24);
        layout->addWidget(plain);
        layout->addWidget(hovered);
        layout->addWidget(selector);
        add(QStringLiteral("XYZ_Label, XYZ_ColorSelector"), shot(&window));
    }
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *combo = new XYZ_ComboWidget(&window);
        for (const char *text : {"North fence", "South gate", "East fence", "Gate house"})
            combo->addItem(QString::fromLatin1(text), QString::fromLatin1(text));
        layout->addWidget(combo);
        window.resize(260, 40);
        add(QStringLiteral("XYZ_ComboWidget"), shot(&window));
        // Typing comes after shot(), because the list can only take its place on screen once the
        // window is there. "fen" occurs in two of the four entries.
        auto *edit = combo->findChild<QLineEdit *>();
        QTest::keyClicks(edit, QStringLiteral("fen"));
        auto *list = combo->findChild<QListView *>();
        QVERIFY(list->isVisible());
        add(QStringLiteral("XYZ_ComboWidget, list open after typing \"fen\""), withPopup(&window, list));
    }
    {
        XYZ_IPCtrl control;
        control.setText(QStringLiteral("127.0.0.20"));
        add(QStringLiteral("XYZ_IPCtrl"), shot(&control));
    }
    {
        QWidget window;
        window.resize(340, 260);
        auto *narrow = new XYZ_Drawer(&window);
        auto *wide = new XYZ_Drawer(&window);
        for (XYZ_Drawer *drawer : {narrow, wide}) {
            drawer->addMenuItem(itemIcon(QColor(200, 60, 50)), QStringLiteral("Alarms"));
            drawer->addMenuItem(itemIcon(QColor(60, 160, 80)), QStringLiteral("Sites"));
            drawer->addMenuItem(itemIcon(QColor(50, 100, 200)), QStringLiteral("Settings"));
        }
        // No layout is used, so the two widths stay as given: the narrow one covers x 0 to 69, the
        // wide one starts at 90, and both fit the 340 pixel window.
        narrow->setGeometry(0, 0, 70, 260);
        wide->setGeometry(90, 0, 150, 260);
        add(QStringLiteral("XYZ_Drawer, narrow and wide"), shot(&window));
    }
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *dropdown = new XYZ_Dropdown(&window);
        layout->addWidget(dropdown);
        layout->addStretch();
        window.resize(420, 260);
        // Lives on the stack and is declared after the window, so it is destroyed first. In the
        // other order, a parent that had adopted it would delete it once and the end of the scope
        // a second time.
        QWidget panel;
        auto *panelLayout = new QVBoxLayout(&panel);
        panelLayout->addWidget(new QLabel(QStringLiteral("Panel given by the owner")));
        auto *tree = new XYZ_ParamTree;
        tree->setParam(XYZ_ParamTree::PARAM_TEXT, QStringLiteral("Caption"), QStringLiteral("North"));
        panelLayout->addWidget(tree);
        dropdown->setDropdownWidget(&panel, 0);
        dropdown->setDuration(30);
        add(QStringLiteral("XYZ_Dropdown, closed"), shot(&window));
        dropdown->showDropdown(true);
        // The opening takes time, so the full height and the checked button are awaited; grabbing
        // earlier would catch the panel half open.
        QTRY_COMPARE(panel.height(), 200);
        QTRY_VERIFY(dropdown->findChild<QToolButton *>()->isChecked());
        add(QStringLiteral("XYZ_Dropdown, open"), withPopup(&window, &panel));
    }
    {
        XYZ_ParamTree tree;
        // Registered under the same name, "Power", as the list parameter added further down.
        tree.addChoices(QStringLiteral("Power"), {"High", "Low", "Off"});
        // The returned item becomes the parent of the parameters that follow, one for each of the
        // other kinds used here.
        QTreeWidgetItem *site = tree.setParam(XYZ_ParamTree::PARAM_TEXT, QStringLiteral("Site"), QStringLiteral("North"));
        tree.setParam(XYZ_ParamTree::PARAM_INT, QStringLiteral("Delay"), 30, site);
        tree.setParam(XYZ_ParamTree::PARAM_COLOR, QStringLiteral("Colour"), QStringLiteral("#2e8b57"), site);
        tree.setParam(XYZ_ParamTree::PARAM_FONT, QStringLiteral("Font"), QFont(QStringLiteral("DejaVu Sans"), 10), site);
        tree.setParam(XYZ_ParamTree::PARAM_BOOL, QStringLiteral("Armed"), true, site);
        tree.setParam(XYZ_ParamTree::PARAM_LIST, QStringLiteral("Power"), 1, site);
        tree.setParam(XYZ_ParamTree::PARAM_BUTTON, QStringLiteral("Test"), QStringLiteral("Run"), site);
        tree.setParam(XYZ_ParamTree::PARAM_TEXT, QStringLiteral("Serial"), QStringLiteral("QX-0001"), site, true);
        // Tree items start collapsed, and the picture would otherwise show only the top row.
        tree.expandAll();
        tree.resize(300, 230);
        add(QStringLiteral("XYZ_ParamTree"), shot(&tree));
    }

    const int margin = 12;
    int width = 0;
    // Starts with the top margin; each entry then adds its caption, its picture and the margin
    // below. One 260 x 40 picture with a 20 pixel caption gives 12 + 20 + 40 + 12 = 84 rows and
    // 260 + 24 = 284 columns.
    int height = margin;
    const int captionHeight = QFontMetrics(QApplication::font()).height() + 4;
    for (const auto &entry : qAsConst(m_shots)) {
        width = qMax(width, entry.second.width());
        height += captionHeight + entry.second.height() + margin;
    }
    QImage gallery(width + 2 * margin, height, QImage::Format_ARGB32);
    gallery.fill(QColor(235, 235, 235));
    QPainter painter(&gallery);
    int y = margin;
    // Advances y by the same amounts as the loop that summed the height. A change of spacing has
    // to be made in both, or the last picture is cut off or leaves a gap.
    for (const auto &entry : qAsConst(m_shots)) {
        painter.setPen(Qt::black);
        painter.drawText(QRect(margin, y, width, captionHeight), Qt::AlignLeft | Qt::AlignVCenter, entry.first);
        y += captionHeight;
        painter.drawImage(margin, y, entry.second);
        y += entry.second.height() + margin;
    }
    // Finishes the drawing before the image is saved.
    painter.end();
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/widget_gallery.png");
    QVERIFY(gallery.save(path));
    qInfo("Widget gallery: %s", qPrintable(path));
}

QTEST_MAIN(TestWidgetGallery)
#include "tst_widgetgallery.moc"
