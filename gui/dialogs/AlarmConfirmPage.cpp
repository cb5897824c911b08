#include "gui/dialogs/AlarmConfirmPage.h"

#include "base/diagnostics/Clock.h"
#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/sdk/TautWireDecoder.h"
#include "base/settings/Configuration.h"
#include "base/vocabulary/Velkor.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/ClearOfControls.h"
#include "gui/stationwindows/KeepInSight.h"
#include "gui/stationwindows/ModalKeyGuard.h"
#include "gui/stationwindows/PopupPlacement.h"
#include "gui/stationwindows/UnobtrusiveShow.h"

#include <QCheckBox>
#include <QMainWindow>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>

#include <algorithm>

namespace {

// Role of a line's item that names the state model its row belongs to, so that the
// line goes when the model goes.
const int lineModelRole = Qt::UserRole + 1;
// Role of a line's item that holds when the line was listed, on the monotonic clock.
const int lineListedRole = Qt::UserRole + 2;
// A line listed less than this before OK can hardly have been read: it stays for the
// next OK.
constexpr qint64 readingMs = 1000;

QString captionOf(const Node *node)
{
    return node ? node->data(0).toString() : QString();
}

// The line of the alarm pop-up for a state row: where, what kind of device, which
// row, its level and its status text as they are now. `color` is the colour the row
// shows for its level, invalid when the row is at OK: an alarm stands out from the
// return-to-normal lines listed with it.
QString alarmText(Node *row, QColor &color)
{
    // Read first: the I/O card's level below rewrites the status text.
    const QString status = row->statusText;
    const Node *parent = row->parent();
    QString name = captionOf(parent);
    QString sensor = captionOf(row);
    QString kind;
    QString level;
    auto sensorLook = [&](int state) {
        const AlarmStateInfo info = AlarmVisualizer::sensorStateInfo(state);
        if (info.level != AlarmStatus::OK)
            color = info.color;
        return info.texts.value(0);
    };
    const int twinType = row->twin ? row->twin->type : -1;
    if (twinType == NodeType::Energizer) {
        kind = QStringLiteral("Energizer");
        level = AlarmVisualizer::statusText(row->status());
        if (row->status() != AlarmStatus::OK)
            color = row->statusColor;
    } else if (twinType == NodeType::IOCard) {
        kind = QStringLiteral("IOCard");
        level = AlarmVisualizer::statusText(row->setStatusOk());
    } else if (row->type == NodeType::TWSensor && parent && parent->type == NodeType::TWNode) {
        name = captionOf(parent->parent()) + QStringLiteral(", ") + name;
        const unsigned char channels = row->outputState.empty() ? 0 : row->outputState[0];
        const bool channel1 = channels & 0x01;
        if (channel1)
            kind += QStringLiteral("Ch1");
        if (channels & 0x10)
            kind += QStringLiteral("Ch2");
        level = sensorLook(row->data(channel1 ? 1 : 2).toInt());
        // One channel changed: its own sensor's name, as the alarm log's row says.
        const bool oneChannel = channel1 != bool(channels & 0x10);
        if (const Node *channelSensor = oneChannel ? row->stateNodes.value(channel1 ? 0 : 1) : nullptr)
            sensor = captionOf(channelSensor);
    } else if (row->type == NodeType::TWSensor) {
        kind = QStringLiteral("Sensor");
        // A sensor that has sent nothing yet has no record to read a state from.
        const bool hasRecord = row->deviceData.size() >= 2;
        level = sensorLook(hasRecord ? int(twSensorState(row->deviceData)) : int(Velkor::SensorState::Undefinied));
    }
    return name + QStringLiteral(": ") + kind + QStringLiteral("(%1) status: %2 %3").arg(sensor, level, status);
}

// Text readable on a line's level colour, which may be dark (a failure) or light.
QColor textColourOn(const QColor &background)
{
    return background.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

// The state model whose tree holds the row, or null.
TreeModel *stateModelOf(const Node *row)
{
    const Node *top = row;
    while (top->parent())
        top = top->parent();
    for (TreeModel *model : {energizerStatesModel, twsStatesModel, twncStatesModel}) {
        if (model && model->rootNode() == top)
            return model;
    }
    return nullptr;
}

} // namespace

AlarmConfirmPage::AlarmConfirmPage(QWidget *window, const Widgets &widgets)
    : QObject(window)
    , m_window(window)
    , m_widgets(widgets)
{
    // However a line leaves the table, an equal alarm may be listed again.
    connect(m_widgets.lines->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &AlarmConfirmPage::forgetLineTexts);
    // What the operator sets on the page stays as set until OK.
    connect(m_widgets.soundBox, &QAbstractButton::clicked, this, [this] { m_soundSetByOperator = true; });
}

void AlarmConfirmPage::addAlarm(Node *stateRow)
{
    if (!stateRow)
        return;
    QColor color;
    const QString text = alarmText(stateRow, color);
    queueLine(text, color, stateRow);
}

void AlarmConfirmPage::addLinkAlarm(const QString &text)
{
    queueLine(text, AlarmVisualizer::alarmColor(Velkor::ECommsFail), nullptr);
}

void AlarmConfirmPage::queueLine(const QString &text, const QColor &color, Node *stateRow)
{
    // Every line, repeated or new, brings the page to view.
    show();
    if (theConfiguration && !m_soundSetByOperator)
        m_widgets.soundBox->setChecked(theConfiguration->soundAlarmActive);

    // When every site reports at once, as after a restart, thousands of lines
    // arrive in one go: an equal line is found by its text's hash, and the new lines
    // enter the table together once the reports in hand are handled. Running the
    // event loop here instead would handle further reports inside this call, each
    // nesting the next, and hold the station up for as long as the burst lasts.
    if (m_lineTexts.contains(text))
        return;
    m_lineTexts.insert(text);
    PendingLine line{text, color, nullptr, nullptr};
    // Only a row that a state model holds is kept with its line: the model tells
    // when the row goes (watchStateModels). Any other row is shown but never touched.
    if (TreeModel *model = stateRow ? stateModelOf(stateRow) : nullptr) {
        watchStateModels();
        line.row = stateRow;
        line.model = model;
    }
    m_pendingLines.append(line);
    // Posted to the window, the one object its owner knows: handling the window's
    // posted events lists the lines.
    if (m_pendingLines.size() == 1)
        QMetaObject::invokeMethod(m_window, [this] { listPendingLines(); }, Qt::QueuedConnection);
}

// The page comes up above the station's windows without taking the operator's keys
// from wherever they are (UnobtrusiveShow), beside the window being worked in, or
// where the operator put it (PopupPlacement); over the main window, at the top of
// the station's working area: dialogs and message boxes open in the window's middle
// and do not cover its list, and the docks beside the maps stay in view.
void AlarmConfirmPage::show()
{
    m_widgets.pages->setCurrentWidget(m_widgets.page);
    makeShowingParts();
    if (m_window->isVisible()) {
        bringUp();
        return;
    }
    m_window->setWindowTitle(tr("Alarm confirm"));
    m_window->setFixedWidth(600);
    if (!m_window->testAttribute(Qt::WA_Resized))
        m_window->adjustSize();
    // The page comes up with the station's sound switch as it is now.
    m_soundSetByOperator = false;
    if (theConfiguration)
        m_widgets.soundBox->setChecked(theConfiguration->soundAlarmActive);
    m_placement->place();
    m_show->show();
    // A window that stays on top (the lock's login) made way as it could once shown.
    m_placement->clearTheWay();
}

void AlarmConfirmPage::makeShowingParts()
{
    if (m_show)
        return;
    // The list holds the focus while the operator is elsewhere: Return, Enter and
    // Space there press nothing. Only a button the operator moved to answers them.
    m_show = new UnobtrusiveShow(m_window, m_widgets.lines);
    m_placement =
        new PopupPlacement(m_window, [this](const QVector<QRect> &avoid) { return placeAtTopOfWorkingArea(avoid); });
    new ModalKeyGuard(m_window);
    new KeepInSight(
        m_window, [this] { return m_widgets.lines->rowCount() > 0 || !m_pendingLines.isEmpty(); },
        [this] { bringUp(); });
}

void AlarmConfirmPage::bringUp()
{
    // Above a window that came since, the page moves beside it, or off its controls.
    m_placement->clearTheWay();
    m_show->bringUp();
}

QPoint AlarmConfirmPage::placeAtTopOfWorkingArea(const QVector<QRect> &avoid) const
{
    const QWidget *owner = m_window->parentWidget() ? m_window->parentWidget()->window() : nullptr;
    if (!owner)
        return m_window->pos();
    // The maps' area, below the owner's menus and tool bars and between its docks.
    QRect area = owner->geometry();
    if (const auto *mainWindow = qobject_cast<const QMainWindow *>(owner); mainWindow && mainWindow->centralWidget()) {
        const QWidget *central = mainWindow->centralWidget();
        area = QRect(central->mapToGlobal(QPoint(0, 0)), central->size());
    }
    QRect placed(QPoint(), m_window->size());
    placed.moveCenter(area.center());
    placed.moveTop(area.top());
    // The frame is part of what covers the windows beneath.
    placed.setSize(m_window->frameGeometry().size());
    if (const QScreen *screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        placed.moveLeft(std::max(available.left(), std::min(placed.left(), available.right() - placed.width())));
        placed.moveTop(std::max(placed.top(), available.top()));
        // Over a window that stands above the maps (a print preview, maximised, at a
        // locked station) the page keeps off that window's tool bar and buttons.
        placed = ClearOfControls::place(placed, avoid, available);
    }
    return placed.topLeft();
}

void AlarmConfirmPage::listPendingLines()
{
    if (m_pendingLines.isEmpty())
        return;
    const QVector<PendingLine> lines = std::exchange(m_pendingLines, {});
    // Lines that came in while a confirmation hid the page are new to the operator.
    show();
    QTableWidget *table = m_widgets.lines;
    const int first = table->rowCount();
    const qint64 listed = Clock::monotonicMsecs();
    table->setRowCount(first + lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        auto *item = new QTableWidgetItem(lines[i].text);
        item->setData(lineListedRole, listed);
        if (lines[i].color.isValid()) {
            item->setBackground(lines[i].color);
            item->setForeground(textColourOn(lines[i].color));
        }
        if (lines[i].row) {
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(lines[i].row)));
            item->setData(lineModelRole, QVariant::fromValue(static_cast<void *>(lines[i].model)));
        }
        table->setItem(first + i, 0, item);
    }
    // The newest line is the one the operator has not seen; scrolling takes no focus.
    table->scrollToBottom();
}

void AlarmConfirmPage::keepOnTop(bool onTop)
{
    makeShowingParts();
    m_show->setStaysOnTop(onTop);
}

void AlarmConfirmPage::forgetLineTexts(const QModelIndex &, int first, int last)
{
    for (int line = first; line <= last; ++line) {
        if (const QTableWidgetItem *item = m_widgets.lines->item(line, 0))
            m_lineTexts.remove(item->text());
    }
}

void AlarmConfirmPage::confirm()
{
    ActionMsgList messages;
    // The box is the station's master switch for every alarm sound: a change is on
    // record. A box the operator left alone leaves the switch as it is now.
    const bool soundOn = m_widgets.soundBox->isChecked();
    if (theConfiguration && m_soundSetByOperator && theConfiguration->soundAlarmActive != soundOn) {
        theConfiguration->soundAlarmActive = soundOn;
        messages.append({QStringLiteral("Workplace"), tr("SoundAlarmActive set to %1")
                                                          .arg(soundOn ? QStringLiteral("true") : QStringLiteral("false"))});
        emit soundSwitched(soundOn);
    }
    m_soundSetByOperator = false;
    // A line listed a moment ago came under the pointer as OK was pressed: it stays,
    // as do lines still on their way to the table. Neither was seen. Lines are listed
    // in order, so the lines seen are the first ones.
    const qint64 seenBefore = Clock::monotonicMsecs() - readingMs;
    QTableWidget *table = m_widgets.lines;
    int seen = 0;
    for (; seen < table->rowCount(); ++seen) {
        const QTableWidgetItem *item = table->item(seen, 0);
        if (item->data(lineListedRole).toLongLong() > seenBefore)
            break;
        messages.append({QStringLiteral("ConfirmAlarm"), tr("Alarm %1 is confirmed").arg(item->text())});
        if (auto *row = static_cast<Node *>(item->data(Qt::UserRole).value<void *>()))
            row->clearAlarmLatches();
    }
    table->model()->removeRows(0, seen);
    const int kept = table->rowCount();
    emit writeUserActionLogList(messages);
    if (kept == 0 && m_pendingLines.isEmpty()) {
        m_window->close();
        m_window->hide();
    }
}

void AlarmConfirmPage::watchStateModels()
{
    for (TreeModel *model : {energizerStatesModel, twsStatesModel, twncStatesModel}) {
        if (!model)
            continue;
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &AlarmConfirmPage::dropLinesUnder,
                Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &AlarmConfirmPage::dropLinesOfSender,
                Qt::UniqueConnection);
        connect(model, &QObject::destroyed, this, &AlarmConfirmPage::dropLinesOf, Qt::UniqueConnection);
    }
}

void AlarmConfirmPage::dropLinesOfSender()
{
    dropLinesOf(sender());
}

void AlarmConfirmPage::dropLinesOf(const QObject *model)
{
    dropLines([model](const void *lineModel, const Node *) { return lineModel == model; });
}

void AlarmConfirmPage::dropLinesUnder(const QModelIndex &parent, int first, int last)
{
    const auto *model = qobject_cast<const TreeModel *>(sender());
    if (!model)
        return;
    QVector<const Node *> leaving;
    for (int row = first; row <= last; ++row)
        leaving.append(model->nodeFromIndex(model->index(row, 0, parent)));
    dropLines([model, &leaving](const void *lineModel, const Node *row) {
        return row && lineModel == model && std::any_of(leaving.cbegin(), leaving.cend(), [row](const Node *node) {
                   return node == row || node->isAncestorOf(row);
               });
    });
}

void AlarmConfirmPage::dropLines(const std::function<bool(const void *model, const Node *row)> &goes)
{
    for (int line = m_pendingLines.size() - 1; line >= 0; --line) {
        if (goes(m_pendingLines[line].model, m_pendingLines[line].row)) {
            m_lineTexts.remove(m_pendingLines[line].text);
            m_pendingLines.remove(line);
        }
    }
    QTableWidget *table = m_widgets.lines;
    for (int line = table->rowCount() - 1; line >= 0; --line) {
        const QTableWidgetItem *item = table->item(line, 0);
        if (goes(item->data(lineModelRole).value<void *>(), static_cast<const Node *>(item->data(Qt::UserRole).value<void *>())))
            table->removeRow(line);
    }
}
