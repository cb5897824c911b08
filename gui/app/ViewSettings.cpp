#include "gui/app/ViewSettings.h"

#include "base/comms/TimerUnit.h"
#include "base/files/AppPaths.h"
#include "base/settings/Configuration.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/dialogs/TimerDlg.h"
#include "gui/map/GraphicsScene.h"
#include "gui/session/PrivilegedWindows.h"
#include "gui/session/RightsGate.h"
#include "gui/siteviews/ConnectionStatus.h"
#include "gui/stationwindows/Prompt.h"
#include "gui/widgets/Themes.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QLabel>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUndoStack>
#include <QUrl>

ViewSettings::ViewSettings(QMainWindow *window, Ui::MainWindow *ui, VelkorPalisor::Configuration *configuration,
                           const RightsGate &rights, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , ui(ui)
    , m_configuration(configuration)
    , m_rights(rights)
    , m_defaultPalette(QApplication::palette())
{
    // The platform's own keys for the file and history commands, as every desktop
    // program has them.
    const std::pair<QAction *, QKeySequence::StandardKey> keys[] = {
        {ui->actNew, QKeySequence::New},   {ui->actOpen, QKeySequence::Open}, {ui->actSave, QKeySequence::Save},
        {ui->actUndo, QKeySequence::Undo}, {ui->actRedo, QKeySequence::Redo},
    };
    for (const auto &[action, key] : keys)
        action->setShortcuts(key);
}

QStringList ViewSettings::zoomLevels()
{
    return {tr("50%"), tr("75%"), tr("100%"), tr("125%"), tr("150%"), tr("175%"), tr("200%")};
}

QDockWidget *ViewSettings::dockOfNumber(int number) const
{
    switch (number) {
    case LogsDock:
        return ui->dockLogs;
    case AllListDock:
        return ui->dockAllList;
    case PropertiesDock:
        return ui->dockProperties;
    case TwsStateDock:
        return ui->dockTWSState;
    case AlarmStatesDock:
        return ui->dockAlarmStates;
    case TwncStateDock:
        return ui->dockTWNCState;
    default:
        return nullptr;
    }
}

QList<QAction *> ViewSettings::installDockToggles()
{
    QList<QAction *> toggles;
    for (int number : {PropertiesDock, AllListDock, AlarmStatesDock, LogsDock, TwsStateDock, TwncStateDock}) {
        QAction *toggle = dockOfNumber(number)->toggleViewAction();
        toggle->setData(number);
        ui->menuDockableWindows->addAction(toggle);
        toggles.append(toggle);
    }
    return toggles;
}

void ViewSettings::connectActions()
{
    connect(m_zoomCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { changeScale(m_zoomCombo); });
    for (QAction *action : {ui->actZoomIn, ui->actZoomOut, ui->actScaleToHeight, ui->actScaleToWidth})
        connect(action, &QAction::triggered, this, [this, action] { changeScale(action); });
    for (QAction *action : ui->menuApplication_look->actions())
        connect(action, &QAction::triggered, this, [this, action] { setPalitte(action); });
    for (QAction *toggle : installDockToggles())
        connect(toggle, &QAction::triggered, this, [this, toggle] { setDockVisible(toggle); });
    for (QAction *action : {ui->actUndo, ui->actRedo})
        connect(action, &QAction::triggered, this, [this, action] { undoRedo(action); });
    connect(ui->actSnapToGrid, &QAction::triggered, this, &ViewSettings::toggleSnapToGrid);
    connect(ui->actTimers, &QAction::triggered, this, [this] { showTimers(theTimerUnit); });
    connect(ui->actPalisorReadme, &QAction::triggered, this, [this] { showReadme(m_window); });
}

void ViewSettings::restore()
{
    setPalitte(nullptr);
    ui->dockTWNCState->setVisible(m_configuration->dockTWNC);
    ui->dockTWSState->setVisible(m_configuration->dockTWS);
    ui->dockAlarmStates->setVisible(m_configuration->dockTalvik);
    ui->dockLogs->setVisible(m_configuration->dockAlarmLog);
    ui->dockAllList->setVisible(m_configuration->dockTree);
    ui->dockProperties->setVisible(m_configuration->dockProperty);
    // Bytes the settings do not hold leave the window as it is.
    if (!m_configuration->windowGeometry.isEmpty()) {
        m_window->restoreGeometry(m_configuration->windowGeometry);
        if (m_window->isMaximized())
            keepFillingTheScreen();
    }
    if (!m_configuration->windowState.isEmpty())
        m_window->restoreState(m_configuration->windowState, VelkorPalisor::Configuration::windowStateVersion);
}

void ViewSettings::fillScreenWithoutStoredGeometry()
{
    if (m_configuration->windowGeometry.isEmpty())
        m_window->setGeometry(m_window->screen()->availableGeometry());
}

// Restoring puts a maximised window's normal geometry below the title bar a window
// manager would draw. A window that took the whole screen (as at the first start)
// would then hang off the screen's foot where there is none, since its normal
// geometry is all such a window shows: it takes the screen again. A size the
// operator gave it stays.
void ViewSettings::keepFillingTheScreen()
{
    const QRect area = m_window->screen()->availableGeometry();
    if (m_window->normalGeometry().size() != area.size() || m_window->normalGeometry() == area)
        return;
    const Qt::WindowStates states = m_window->windowState();
    m_window->setWindowState(states & ~Qt::WindowMaximized);
    m_window->setGeometry(area);
    m_window->setWindowState(states);
}

void ViewSettings::saveSettings()
{
    m_configuration->windowGeometry = m_window->saveGeometry();
    m_configuration->windowState = m_window->saveState(VelkorPalisor::Configuration::windowStateVersion);
    m_configuration->saveSettings();
}

void ViewSettings::applyStoredScale()
{
    if (!m_zoomCombo)
        return;
    const int scale = m_configuration->scale;
    if (scale == -1) {
        changeScale(ui->actScaleToHeight);
        return;
    }
    if (scale == -2) {
        changeScale(ui->actScaleToWidth);
        return;
    }
    // Anything else than a level (an edited file) shows "100%".
    const int level = scale >= 0 && scale < m_zoomCombo->count() ? scale : 2;
    if (m_zoomCombo->currentIndex() != level)
        m_zoomCombo->setCurrentIndex(level); // the combo's own change applies it
    else
        changeScale(nullptr);
}

QGraphicsView *ViewSettings::currentView() const
{
    return WorkspaceTabs::viewIn(ui->tabWidget, ui->tabWidget->currentIndex());
}

GraphicsScene *ViewSettings::currentScene() const
{
    return WorkspaceTabs::sceneIn(ui->tabWidget, ui->tabWidget->currentIndex());
}

void ViewSettings::changeScale(QObject *trigger)
{
    if (!m_zoomCombo)
        return;
    QGraphicsView *view = currentView();
    GraphicsScene *scene = currentScene();
    int index = m_zoomCombo->currentIndex();
    m_configuration->scale = index;
    if (trigger == ui->actZoomIn) {
        if (index >= m_zoomCombo->count() - 1)
            return;
        index = m_zoomCombo->currentIndex() + 1;
    } else if (trigger == ui->actZoomOut) {
        if (index <= 0)
            return;
        index = m_zoomCombo->currentIndex() - 1;
    } else if (trigger == ui->actScaleToHeight) {
        if (view && scene) {
            const qreal height = scene->itemsBoundingRect().height();
            view->fitInView(QRectF(0, 0, height / 2, height), Qt::KeepAspectRatio);
        }
        m_configuration->scale = -1;
        return;
    } else if (trigger == ui->actScaleToWidth) {
        if (view && scene) {
            const qreal width = scene->itemsBoundingRect().width();
            view->fitInView(QRectF(0, 0, width, width / 3), Qt::KeepAspectRatio);
        }
        m_configuration->scale = -2;
        return;
    }
    // Zoom in and out select the level; the combo's change runs this once more,
    // which applies it.
    m_zoomCombo->setCurrentIndex(index);
    const QString text = m_zoomCombo->currentText();
    const qreal factor = text.left(text.indexOf(tr("%"))).toDouble() / 100;
    if (view) {
        // Absolute: from the unscaled scene, keeping the view's translation.
        const QTransform transform = view->transform();
        view->resetTransform();
        view->translate(transform.dx(), transform.dy());
        view->scale(factor, factor);
    }
    saveSettings();
}

void ViewSettings::setPalitte(QObject *trigger)
{
    const QList<QAction *> themeActions = ui->menuApplication_look->actions();
    if (auto *action = qobject_cast<QAction *>(trigger); action && themeActions.contains(action))
        m_configuration->palette = action->text();
    for (QAction *action : themeActions)
        action->setChecked(action->text() == m_configuration->palette);
    QApplication::setPalette(m_defaultPalette);
    qApp->setStyleSheet(QString());
    Themes themes(m_window);
    themes.setTheme(m_configuration->palette);
}

void ViewSettings::setDockVisible(QObject *trigger)
{
    auto *action = qobject_cast<QAction *>(trigger);
    const int number = action ? action->data().toInt() : 0;
    // The taut-wire panels stay where they are in their tab group.
    if (number != TwsStateDock && number != TwncStateDock) {
        if (QDockWidget *dock = dockOfNumber(number))
            dock->raise();
    }
    saveDockVisibility();
}

void ViewSettings::saveDockVisibility()
{
    m_configuration->dockTWNC = ui->dockTWNCState->isVisible();
    m_configuration->dockTWS = ui->dockTWSState->isVisible();
    m_configuration->dockTalvik = ui->dockAlarmStates->isVisible();
    m_configuration->dockAlarmLog = ui->dockLogs->isVisible();
    m_configuration->dockTree = ui->dockAllList->isVisible();
    m_configuration->dockProperty = ui->dockProperties->isVisible();
    saveSettings();
}

void ViewSettings::mousePos(QPointF pos)
{
    if (m_mousePosLabel)
        m_mousePosLabel->setText(QStringLiteral("X: %1 Y: %2").arg(pos.x()).arg(pos.y()));
}

void ViewSettings::undoRedo(QObject *trigger)
{
    GraphicsScene *scene = currentScene();
    if (!scene || (m_mayEdit && !m_mayEdit(tr("edit the map"))))
        return;
    if (trigger == ui->actUndo)
        scene->undoStack()->undo();
    else if (trigger == ui->actRedo)
        scene->undoStack()->redo();
}

void ViewSettings::toggleSnapToGrid()
{
    if (GraphicsScene *scene = currentScene())
        scene->setSnapToGrid(ui->actSnapToGrid->isChecked());
}

void ViewSettings::showTimers(TimerUnit *timerUnit)
{
    if (!timerUnit || !m_rights.authorize(TimersSetup, tr("set up the schedule"), m_window))
        return;
    TimerDlg dialog(m_window);
    if (m_privilegedWindows)
        m_privilegedWindows->add(&dialog, tr("schedule"));
    // The dialog stays open while the station runs: the right may have gone meanwhile.
    if (dialog.editTimers(timerUnit->timers()) != QDialog::Accepted
        || !m_rights.authorize(TimersSetup, tr("set up the schedule"), m_window))
        return;
    // The schedule belongs to the workspace file: an edited copy is a change of it;
    // one only viewed changes nothing.
    const QStringList changes = dialog.changes();
    if (changes.isEmpty())
        return;
    if (dialog.applyTo(*timerUnit)) {
        ui->actSave->setEnabled(true);
        for (const QString &change : changes)
            emit writeUserActionLog(QStringLiteral("Schedule"), change);
        return;
    }
    Prompt::warning(m_window, tr("Warning"),
                    tr("The schedule was replaced while the dialog was open: the changes were not applied."));
}

namespace {

// The desktop's opener starts whatever the desktop names for a file and fails
// quietly when nothing takes a PDF; the desktop's lists of which program takes which
// kind of file tell it beforehand.
bool desktopShowsPdf()
{
    QStringList lists;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        lists << folder + QStringLiteral("/mimeinfo.cache") << folder + QStringLiteral("/mimeapps.list");
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << folder + QStringLiteral("/mimeapps.list");
    for (const QString &path : qAsConst(lists)) {
        QFile list(path);
        if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!list.atEnd()) {
            if (list.readLine(4096).startsWith("application/pdf="))
                return true;
        }
    }
    return false;
}

// A message box wraps its text where a line may break, and a path may break after
// any "/": the path goes on a line of its own that is never broken.
QString withWholePath(const QString &sentence, const QString &path)
{
    return QStringLiteral("<p>%1</p><p style=\"white-space:pre\">%2</p>")
        .arg(sentence.toHtmlEscaped(), path.toHtmlEscaped());
}

} // namespace

void ViewSettings::showReadme(QWidget *parent)
{
    // A viewer started at a locked station would be a way out of the lock.
    if (m_configuration->lockScreen) {
        Prompt::information(parent, tr("Palisor readme"), tr("While the screen is locked no other program is started."));
        return;
    }
    const QString path = AppPaths::appDir() + QLatin1Char('/') + helpDocumentName();
    if (!QFileInfo::exists(path)) {
        Prompt::warning(parent, tr("Palisor readme"), withWholePath(tr("The operator's guide is missing:"), path));
        return;
    }
    // Without a program for it nothing would show: the operator is told where the
    // guide lies.
    if (!desktopShowsPdf() || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        Prompt::information(parent, tr("Palisor readme"),
                            withWholePath(tr("No program to show PDF documents was found. The operator's guide is:"),
                                          path));
}

QComboBox *ViewSettings::buildZoomCombo()
{
    m_zoomCombo = new QComboBox(ui->zoomToolBar);
    m_zoomCombo->setEditable(false);
    m_zoomCombo->addItems(zoomLevels());
    m_zoomCombo->setCurrentIndex(2);
    ui->zoomToolBar->insertWidget(ui->actScaleToWidth, m_zoomCombo);
    return m_zoomCombo;
}

ConnectionStatus *ViewSettings::buildStatusBar()
{
    m_mousePosLabel = new QLabel(QStringLiteral("X: %1 Y: %2").arg(0).arg(0), m_window);
    m_mousePosLabel->setFixedWidth(100);
    m_mousePosLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *firstLabel = new QLabel(m_window);
    firstLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    firstLabel->setFixedWidth(300);
    auto *secondLabel = new QLabel(m_window);
    secondLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *connectionStatus = new ConnectionStatus(m_window);
    m_window->statusBar()->addPermanentWidget(m_mousePosLabel, 0);
    m_window->statusBar()->addPermanentWidget(connectionStatus, 2);
    m_window->statusBar()->addPermanentWidget(firstLabel, 3);
    m_window->statusBar()->addPermanentWidget(secondLabel, 4);
    return connectionStatus;
}
