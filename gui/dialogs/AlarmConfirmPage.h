#pragma once

#include "base/vocabulary/ActionMessages.h"

#include <QColor>
#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QVector>

#include <functional>

class Node;
class PopupPlacement;
class QCheckBox;
class QStackedWidget;
class QTableWidget;
class TreeModel;
class UnobtrusiveShow;

// The alarm confirmation pop-up: a modeless window, owned by the main window for the
// whole run, that lists each state row's alarm and the sites' lost links until the
// operator confirms them. It runs on a page of a window it does not own: it brings
// that page to the front, shows the window beside the one being worked in without
// taking the operator's keys, and hides it once every line is confirmed.
//
// A line listed less than a second before OK stays for the next OK: it can hardly
// have been read. A line never reaches a row that has left its state model.
class AlarmConfirmPage : public QObject
{
    Q_OBJECT

public:
    // The page's widgets, which live in the window's form.
    struct Widgets
    {
        // The window's pages and, among them, this one.
        QStackedWidget *pages;
        QWidget *page;
        // One column, one line an alarm, the oldest first.
        QTableWidget *lines;
        // The station's master switch for every alarm sound.
        QCheckBox *soundBox;
    };

    // `window` owns this object; its owner's window is the one the page stands over.
    AlarmConfirmPage(QWidget *window, const Widgets &widgets);

    // Shows the page and lists the state row's alarm unless the same text is listed
    // already.
    void addAlarm(Node *stateRow);
    // Lists a line that belongs to no row, such as a site's lost link, in the colour
    // of a link failure; an equal line is not listed twice.
    void addLinkAlarm(const QString &text);
    // The pop-up over a locked window, which stays above every other: the pop-up stays
    // above it too while `onTop`, and goes above the window again either way.
    void keepOnTop(bool onTop);
    // The operator's OK: audits and takes off the lines seen, clears their rows'
    // latches, stores a sound switch the operator changed, and hides the window once
    // no line is left.
    void confirm();

signals:
    // The confirmed alarms and the sound switch, stored together.
    void writeUserActionLogList(ActionMsgList messageList);
    // The operator switched the station's alarm sound on the page.
    void soundSwitched(bool on);

private:
    void queueLine(const QString &text, const QColor &color, Node *stateRow);
    void listPendingLines();
    void show();
    // The objects that show the window, guard its keys and keep it in sight.
    void makeShowingParts();
    void bringUp();
    // Over the maps, at the top of their area, covering none of `avoid` where it can:
    // the top left of the frame there.
    QPoint placeAtTopOfWorkingArea(const QVector<QRect> &avoid) const;
    void forgetLineTexts(const QModelIndex &parent, int first, int last);
    // A line must never reach a row that has gone: the lines of rows that leave a
    // state model are dropped as the model announces it.
    void watchStateModels();
    void dropLinesOfSender();
    void dropLinesOf(const QObject *model);
    void dropLinesUnder(const QModelIndex &parent, int first, int last);
    // Drops every line, listed or on its way, whose state model and row `goes` names.
    void dropLines(const std::function<bool(const void *model, const Node *row)> &goes);

    QWidget *m_window;
    Widgets m_widgets;
    // Lines on their way to the table, in the order they were added; the table
    // takes them in one insertion when the events in hand are handled.
    struct PendingLine
    {
        QString text;
        // The line's level colour; invalid for a line at OK.
        QColor color;
        Node *row;
        TreeModel *model;
    };
    QVector<PendingLine> m_pendingLines;
    // The texts of the lines listed or on their way: an equal line is not added.
    QSet<QString> m_lineTexts;
    // How the window comes up; made when the page is first shown.
    UnobtrusiveShow *m_show = nullptr;
    PopupPlacement *m_placement = nullptr;
    // The operator changed the sound box since the page came up.
    bool m_soundSetByOperator = false;
};
