/*
 * Checks the About box by finding its widgets by name: the form and its version line, the two
 * links, and closing with OK. For the whole run the desktop's handlers for http, https and mailto
 * point at one shared catcher, so a followed link lands in its list of URLs and starts no program.
 * The link tests read the target out of the label's own rich text, empty the list, emit the
 * label's signal and compare what was caught. The application version has to be set before a box
 * is built.
 */
#include "gui/app/AboutDlg.h"
#include "gui/stationwindows/Prompt.h"

#include "FormParts.h"
#include "UrlCatcher.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtTest>

namespace {

// The target and the shown text of the one link of a label.
struct Link
{
    QString target;
    QString text;
};

// Takes the first anchor only. Without a match both strings are empty, which the callers notice as
// an empty text or as no caught URL.
Link linkOf(const QLabel *label)
{
    // Matches only an anchor whose single attribute is a double-quoted href and whose text holds
    // no nested tag; another attribute in the label would make the link tests fail.
    const QRegularExpression anchor(QStringLiteral("<a href=\"([^\"]*)\">([^<]*)</a>"));
    const QRegularExpressionMatch match = anchor.match(label->text());
    return match.hasMatch() ? Link{match.captured(1), match.captured(2)} : Link{};
}

} // namespace

class TestAboutDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void form();
    void nameShowsTheVersion();
    void linksReachTheDesktop_data();
    void linksReachTheDesktop();
    void linksWaitWhileTheScreenIsLocked_data();
    void linksWaitWhileTheScreenIsLocked();
    void okClosesAndOtherWindowsStayUsable();

private:
    // Registered by address with QDesktopServices, so the handlers must be unset before it is
    // destroyed.
    UrlCatcher m_catcher;
};

void TestAboutDlg::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves; without this the
    // picture could not be loaded.
    Q_INIT_RESOURCE(icons);
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6.9"));
    for (const char *scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_catcher, "open");
}

void TestAboutDlg::cleanupTestCase()
{
    for (const char *scheme : {"http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void TestAboutDlg::form()
{
    QWidget window;
    AboutDlg dialog(&window);
    QCOMPARE(dialog.parentWidget(), &window);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About"));
    QCOMPARE(dialog.size(), QSize(396, 234));
    QCOMPARE(part<QGroupBox>(dialog, "groupBox")->title(), QStringLiteral("About program"));
    QCOMPARE(part<QPushButton>(dialog, "btnClose")->text(), QStringLiteral("OK"));
    const QLabel *picture = part<QLabel>(dialog, "label");
    const QPixmap shown = picture->pixmap(Qt::ReturnByValue);
    // Must come before the comparison: if the icon were missing on both sides, two null images
    // would compare equal.
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.toImage(), QPixmap(QStringLiteral(":/icons/logoVelkor.png")).toImage());
    // The group box holds the three texts, one under the other.
    const QLabel *name = part<QLabel>(dialog, "lblName");
    const QLabel *website = part<QLabel>(dialog, "lblWebsite");
    const QLabel *email = part<QLabel>(dialog, "lblEmail");
    for (const QLabel *label : {name, website, email})
        QCOMPARE(label->parentWidget(), part(dialog, "groupBox"));
    // The layout places the labels only when the box is shown; before that their geometries say
    // nothing about the order.
    dialog.show();
    QVERIFY(name->geometry().bottom() <= website->geometry().top());
    QVERIFY(website->geometry().bottom() <= email->geometry().top());
    QVERIFY(picture->geometry().right() < part(dialog, "groupBox")->geometry().left());
}

void TestAboutDlg::nameShowsTheVersion()
{
    AboutDlg dialog;
    QCOMPARE(part<QLabel>(dialog, "lblName")->text(), QStringLiteral("Velkor-palisor 2.6.9"));
}

void TestAboutDlg::linksReachTheDesktop_data()
{
    QTest::addColumn<QString>("labelName");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("subject");

    QTest::newRow("web site") << "lblWebsite" << "Website: " << "https" << QString();
    QTest::newRow("e-mail") << "lblEmail" << "Email: " << "mailto" << "Hello Velkor";
}

void TestAboutDlg::linksReachTheDesktop()
{
    QFETCH(QString, labelName);
    QFETCH(QString, prefix);
    QFETCH(QString, scheme);
    QFETCH(QString, subject);

    AboutDlg dialog;
    QLabel *label = part<QLabel>(dialog, labelName.toLatin1().constData());
    QVERIFY(label->text().startsWith(prefix + QStringLiteral("<a ")));
    QCOMPARE(label->textFormat(), Qt::RichText);
    // With external links opened by the label itself, QLabel would not emit linkActivated and the
    // box could not decide about the click.
    QVERIFY(!label->openExternalLinks());
    const Link link = linkOf(label);
    QVERIFY(!link.text.isEmpty());

    m_catcher.urls.clear();
    // A click on the anchor makes the label report its target.
    emit label->linkActivated(link.target);
    // Exactly one: a signal connected twice would open the link twice.
    QCOMPARE(m_catcher.urls.size(), 1);
    const QUrl url = m_catcher.urls.first();
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), scheme);
    if (scheme == QLatin1String("mailto")) {
        // A new message to the address shown, with the subject filled in.
        QCOMPARE(url.path(), link.text);
        // Full decoding turns an encoded space, %20, back into a blank, so the subject compares as
        // plain text.
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
    } else {
        // The browser opens the address the label shows.
        QCOMPARE(url.toString(), link.text);
        QVERIFY(!url.host().isEmpty());
    }
}

void TestAboutDlg::linksWaitWhileTheScreenIsLocked_data()
{
    QTest::addColumn<QString>("labelName");
    QTest::newRow("web site") << "lblWebsite";
    QTest::newRow("e-mail") << "lblEmail";
}

// A browser or mail program started at a locked station would be a way out of the
// lock: while it holds, a link starts nothing and says why. The box asks at each
// click, for it may have been opened before the lock.
void TestAboutDlg::linksWaitWhileTheScreenIsLocked()
{
    QFETCH(QString, labelName);
    AboutDlg dialog;
    bool locked = false;
    // The callback reads the flag by reference, so changing it later changes the answer for the
    // box already open.
    dialog.setLinksAllowed([&locked] { return !locked; });
    QLabel *label = part<QLabel>(dialog, labelName.toLatin1().constData());
    m_catcher.urls.clear();
    locked = true;
    Prompt::Script script;
    emit label->linkActivated(linkOf(label).target);
    QVERIFY(m_catcher.urls.isEmpty());
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().text, QStringLiteral("While the screen is locked no other program is started."));

    locked = false;
    emit label->linkActivated(linkOf(label).target);
    QCOMPARE(m_catcher.urls.size(), 1);
}

void TestAboutDlg::okClosesAndOtherWindowsStayUsable()
{
    QWidget window;
    auto *dialog = new AboutDlg(&window);
    bool wasNonModal = false;
    // Runs inside the loop of exec(), the only moment when the box is open. QDialog::exec()
    // normally makes a dialog application-modal, hence the check there.
    QTimer::singleShot(0, dialog, [dialog, &wasNonModal] {
        wasNonModal = dialog->isVisible() && dialog->windowModality() == Qt::NonModal;
        part<QPushButton>(*dialog, "btnClose")->click();
    });
    dialog->exec();
    QVERIFY(wasNonModal);
    QVERIFY(!dialog->isVisible());
    delete dialog;
}

QTEST_MAIN(TestAboutDlg)
#include "tst_aboutdlg.moc"
