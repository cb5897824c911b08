#pragma once

#include "gui/session/WindowRight.h"

#include <QDialog>

class Node;
class QTableWidget;

namespace Ui {
class MappingDlg;
}

// Edits the mapping of one device of an energizer-controller site, two pages:
// - relay page: which conditions of an energizer (or, on the site node, of any
//   energizer of the site) switch which relays of which I/O card, and which of those
//   conditions do not latch (the node's relay list);
// - input page: which input of an I/O card switches which zone of which energizer,
//   and the two inputs that switch every energizer at once (the card's input list).
// Each mapping entry is a block of rows; every click writes the node's list at once,
// there is no cancel. Entries with the same id are one mapping: a click stores the
// same value into all of them. A double click on a block's header opens the other
// end of the mapping in a nested dialog. Every change asks for `orn_setup` again
// (a refusal closes the dialog) and is audited once applied.
class MappingDlg : public QDialog
{
    Q_OBJECT

public:
    explicit MappingDlg(const RightsGate &rights, QWidget *parent = nullptr);
    ~MappingDlg() override;

    // Page 0 for an energizer node or the site node; runs modally, returns the result.
    int showEnergizerMapping(Node *node);
    // Page 1 for an I/O-card node; runs modally, returns the result.
    int showIoCardMapping(Node *node);

    // Keeps the mapping within what the export files can hold: one I/O card per
    // energizer, one energizer per I/O card and only the fixed input wiring. Set by
    // the opener before a page is shown.
    bool textMode = false;
    // The text mode of a page of the other kind opened from this one: each kind of
    // page has its own export file and so its own mode.
    bool otherPageTextMode = false;

signals:
    // An audit line of an applied change; a nested page's lines come through here too.
    void writeUserActionLog(QString subject, QString message);

private slots:
    void showMapping(int row);
    void addMapping();
    void removeMapping();
    void itemClicked();

private:
    void buildEnergizerPage();
    void buildIoCardPage();
    void relayBoxClicked(int row, int column);
    void inputBoxClicked(int row, int column);
    void updateLatchCells();
    void setInputColumnEnabled(int column, bool enable);
    quint16 latchingCodeOfRow(int row) const;
    // Clears the bit of an input box that was unchecked by the program, so the
    // stored entries always equal the boxes shown.
    void clearInputBit(int row, int column);
    bool globalBoxChecked(int row) const;
    QTableWidget *currentTable() const;

    Ui::MappingDlg *ui;
    // The site node, whose child i is the device at address i + 1.
    Node *parentNode = nullptr;
    // The node whose list the page edits.
    Node *mappedNode = nullptr;
    const WindowRight m_right;

    void audit(const QString &change);
};
