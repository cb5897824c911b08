/*
 * Edits an address in four fields held in order in m_fields; the position in that list decides
 * where the focus goes. The control filters the events of its fields and so sees a key before the
 * field does: it moves the focus first, and the key then still goes to the field being left.
 * Digits and other ordinary keys are announced by signalTextChanged, whose slot textChanged runs
 * within the emit and leaves a full field. Colours are written as style sheets from the
 * application palette.
 */
#include "gui/widgets/XYZ_IPCtrl.h"

#include "ui_XYZ_IPCtrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

// The branches of the pattern cover 0 to 99, 100 to 199, 200 to 249 and 250 to 255, so 256 and 01
// are refused. It binds typing only; a field's setText bypasses it.
XYZ_IPCtrl::XYZ_IPCtrl(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::XYZ_IPCtrl)
    , m_validator(new QRegularExpressionValidator(
          QRegularExpression(QStringLiteral("^(0|[1-9]|[1-9][0-9]|1[0-9][0-9]|2([0-4][0-9]|5[0-5]))$")), this))
{
    ui->setupUi(this);
    m_fields = {ui->edt1, ui->edt2, ui->edt3, ui->edt4};
    m_currentField = ui->edt1;
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields.at(i)->setWindowTitle(QStringLiteral("IP%1").arg(i + 1));
    ui->edt1->setReadOnly(true);

    QFont fieldFont = ui->edt1->font();
    fieldFont.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    fieldFont.setFixedPitch(true);
    for (QLineEdit *field : qAsConst(m_fields)) {
        field->setFont(fieldFont);
        field->setValidator(m_validator);
        field->installEventFilter(this);
    }
    setMinimumWidth(200);
    setMaximumWidth(200);
    connect(this, &XYZ_IPCtrl::signalTextChanged, this, &XYZ_IPCtrl::textChanged);
}

XYZ_IPCtrl::~XYZ_IPCtrl()
{
    delete ui;
}

QString XYZ_IPCtrl::text() const
{
    QStringList parts;
    for (const QLineEdit *field : m_fields)
        parts << field->text();
    return parts.join(QLatin1Char('.'));
}

void XYZ_IPCtrl::setText(const QString &ip)
{
    // "10.1" fills the first two fields; an empty text splits into one empty part, which clears
    // the first field.
    const QStringList parts = ip.split(QLatin1Char('.'));
    for (int i = 0; i < parts.size() && i < 4; ++i) {
        if (auto *field = findChild<QLineEdit *>(QStringLiteral("edt%1").arg(i + 1)))
            field->setText(parts.at(i));
    }
}

void XYZ_IPCtrl::setAddress(const QString &ip)
{
    setText(ip);
}

// index names the field being left: 0 moves to the second field, while 3 has no next one and does
// nothing.
void XYZ_IPCtrl::focusNextField(int index)
{
    if (index >= 0 && index < 3)
        nextField(index);
}

void XYZ_IPCtrl::focusCurrentField()
{
    m_currentField->setFocus(Qt::OtherFocusReason);
}

void XYZ_IPCtrl::clearFieldFocus()
{
    for (QLineEdit *field : qAsConst(m_fields)) {
        field->clearFocus();
        field->setCursorPosition(-1);
    }
    setFocus(Qt::OtherFocusReason);
}

void XYZ_IPCtrl::setMousePressHandler(const MousePressHandler &handler)
{
    m_mousePressHandler = handler;
}

void XYZ_IPCtrl::nextField(int index)
{
    if (index < 0 || index > 2)
        return;
    QLineEdit *next = m_fields.at(index + 1);
    next->setFocus(Qt::OtherFocusReason);
    next->setCursorPosition(0);
    // Selecting all lets typing replace the old number. It also puts the cursor at the end, so a
    // following Tab or Right moves on at once.
    next->selectAll();
    m_currentField = next;
}

void XYZ_IPCtrl::previousField(int index)
{
    if (index < 1 || index > 3)
        return;
    QLineEdit *previous = m_fields.at(index - 1);
    previous->setFocus(Qt::OtherFocusReason);
    previous->setCursorPosition(previous->text().size());
    m_currentField = previous;
}

void XYZ_IPCtrl::textChanged(QLineEdit *editor)
{
    const int index = m_fields.indexOf(editor);
    if (index < 0 || index == m_fields.size() - 1)
        return;
    const QString text = editor->text();
    // The text is the one before the key in hand: at the 2 of 192 the field still holds 19, so the
    // focus moves with the key after it.
    const bool full = text.size() == 3 && editor->cursorPosition() == text.size();
    if (full || text == QLatin1String("0")) {
        QLineEdit *next = m_fields.at(index + 1);
        next->setFocus(Qt::OtherFocusReason);
        next->selectAll();
    }
}

bool XYZ_IPCtrl::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    const int index = m_fields.indexOf(field);
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    m_currentField = field;
    const bool last = index == m_fields.size() - 1;

    if (event->type() == QEvent::MouseButtonPress) {
        if (m_mousePressHandler)
            m_mousePressHandler(watched, event);
        for (QLineEdit *each : qAsConst(m_fields))
            each->setReadOnly(true);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;

    const auto *key = static_cast<QKeyEvent *>(event);
    const QString text = field->text();
    const bool cursorAtEnd = field->cursorPosition() == text.size();
    switch (key->key()) {
    case Qt::Key_Period:
    case Qt::Key_Comma:
        if (!last)
            nextField(index);
        break;
    case Qt::Key_0:
        if (text.isEmpty() || text == QLatin1String("0")) {
            // The key still reaches this field afterwards, where a second 0 would make 00, which
            // the validator refuses. With 1 in the field this branch is skipped, and an editable
            // field makes 10 of it.
            field->setText(QStringLiteral("0"));
            if (!last)
                nextField(index);
        }
        emit signalTextChanged(field);
        break;
    case Qt::Key_Tab:
    case Qt::Key_Right:
        if ((text.isEmpty() || cursorAtEnd) && !last) {
            nextField(index);
            // Tab would move the focus once more along the focus chain, skipping a
            // field; Right still reaches the field, where it changes nothing.
            if (key->key() == Qt::Key_Tab)
                return true;
        }
        break;
    case Qt::Key_Left:
        if (field->cursorPosition() == 0)
            previousField(index);
        break;
    case Qt::Key_Backspace:
        // The key itself goes to the field being left, which has nothing before the cursor, so the
        // previous field loses no digit.
        if (text.isEmpty() || field->cursorPosition() == 0)
            previousField(index);
        break;
    default:
        emit signalTextChanged(field);
        break;
    }
    return false;
}

bool XYZ_IPCtrl::event(QEvent *event)
{
    // Qt sends the application's change to windows only; a child widget learns it
    // as the change of the palette it inherits.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        applyPalette();
    return QWidget::event(event);
}

void XYZ_IPCtrl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyPalette();
}

void XYZ_IPCtrl::applyPalette()
{
    const QPalette palette = QApplication::palette();
    const QString base = palette.color(QPalette::Base).name();
    const QString text = palette.color(QPalette::Text).name();
    // A style sheet overrides the inherited palette, so it has to be written anew after a palette
    // change. The QFrame selector also takes in labels within the frame, as QLabel derives from
    // QFrame.
    ui->frame->setStyleSheet(QStringLiteral("QFrame { background-color: %1; color: %2; }").arg(base, text));
    for (QLineEdit *field : qAsConst(m_fields))
        field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; }").arg(base, text));
}
