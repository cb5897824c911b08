/*
 * Carries the rows of one log table between memory, a JSON line and the database, all held
 * together by the column list given at construction. conform() repairs a row by force, while
 * line() and insert() take a row as it is and check nothing. read() refuses a line whose count or
 * value types differ and mends only surrogates. insert() binds by position, so the order of the
 * values has to stay that of the columns throughout.
 */
#include "base/logtables/RowShape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

const QChar replacement(0xFFFD);

// Errs on the side of true: a valid surrogate pair also answers true, and mended() then returns
// that text unchanged.
bool needsMending(const QString &text)
{
    for (const QChar c : text) {
        if (c.isNull() || c.isSurrogate())
            return true;
    }
    return false;
}

// A NUL, at which every reader of the table would stop, and a surrogate without its
// partner, which becomes no valid UTF-8 (the database pairs a lone high one with the
// next code unit and so loses that), each become U+FFFD; nothing else changes.
QString mended(QString text)
{
    const int size = text.size();
    for (int index = 0; index < size; ++index) {
        const QChar c = text.at(index);
        // Stepping over the low half keeps a valid pair whole. In the units D83D DE00 D83D the
        // first two stay and the last, with no partner, becomes U+FFFD.
        if (c.isHighSurrogate() && index + 1 < size && text.at(index + 1).isLowSurrogate())
            ++index;
        else if (c.isNull() || c.isSurrogate())
            text[index] = replacement;
    }
    return text;
}

// Has to hold before a cast to qint32, which is undefined for a double out of range: 2147483647
// passes, 2147483648 and 3.5 do not.
bool isWhole32(double value)
{
    return std::isfinite(value) && value == std::floor(value) && value >= std::numeric_limits<qint32>::min()
           && value <= std::numeric_limits<qint32>::max();
}

} // namespace

RowShape::RowShape(const QString &table, const QVector<Column> &columns)
    : m_table(table)
    , m_columns(columns)
{
    QStringList names;
    QStringList marks;
    for (const Column &column : columns) {
        names << QLatin1Char('"') + column.name + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    m_insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

QVariantList RowShape::conform(QVariantList row) const
{
    row.reserve(m_columns.size());
    // Padding first makes the erase below valid for a row of any length. With three columns, a row
    // of two gains a null, which its column's type then turns into an empty text or 0, and a row
    // of five loses its last two.
    while (row.size() < m_columns.size())
        row.append(QVariant());
    row.erase(row.begin() + m_columns.size(), row.end());
    for (int index = 0; index < m_columns.size(); ++index) {
        QVariant &value = row[index];
        switch (m_columns.at(index).type) {
        case Text:
            if (value.type() != QVariant::String || needsMending(value.toString()))
                value = mended(value.toString());
            break;
        case Integer:
            if (value.type() != QVariant::Int)
                value = value.toInt();
            break;
        case Real: {
            const double number = value.toDouble();
            // JSON has no NaN or infinity; such a value would be written as null, which read()
            // refuses as no number.
            value = std::isfinite(number) ? number : 0.0;
            break;
        }
        }
    }
    return row;
}

QByteArray RowShape::line(const QVariantList &row)
{
    // Compact JSON escapes a newline inside a text, so the one appended here is the only one in
    // the line and can end the row.
    return QJsonDocument(QJsonArray::fromVariantList(row)).toJson(QJsonDocument::Compact) + '\n';
}

bool RowShape::read(const QByteArray &line, QVariantList &row, QString &problem) const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        problem = QStringLiteral("no JSON (%1 at %2)").arg(error.errorString(), QString::number(error.offset));
        return false;
    }
    if (!document.isArray()) {
        problem = QStringLiteral("no JSON array");
        return false;
    }
    const QJsonArray values = document.array();
    if (values.size() != m_columns.size()) {
        problem = QStringLiteral("%1 values where %2 has %3 columns")
                      .arg(QString::number(values.size()), m_table, QString::number(m_columns.size()));
        return false;
    }
    // From here on a refusal leaves `row` partly filled, so the caller may use it only after true.
    row.clear();
    row.reserve(values.size());
    for (int index = 0; index < values.size(); ++index) {
        const QJsonValue value = values.at(index);
        const Column &column = m_columns.at(index);
        bool fits = false;
        switch (column.type) {
        case Text:
            fits = value.isString() && !value.toString().contains(QChar(0));
            row.append(mended(value.toString()));
            break;
        case Integer:
            fits = value.isDouble() && isWhole32(value.toDouble());
            row.append(qint32(fits ? value.toDouble() : 0));
            break;
        case Real:
            fits = value.isDouble();
            row.append(value.toDouble());
            break;
        }
        if (!fits) {
            // Indexed by the column's type, so the order here must follow the enum Type.
            static const char *const kinds[] = {"a text without NUL", "a whole number within 32 bits", "a number"};
            problem = QStringLiteral("%1 is not %2").arg(column.name, QLatin1String(kinds[column.type]));
            return false;
        }
    }
    return true;
}

bool RowShape::insert(QSqlDatabase &db, const QVector<QVariantList> &rows, QVector<qint64> *keys, QString &problem,
                      const AlsoStore &alsoStore) const
{
    // Returning before any rollback leaves a transaction the caller already had open untouched.
    if (!db.transaction()) {
        problem = db.lastError().text();
        return false;
    }
    bool stored = true;
    {
        // The block ends the query before the commit or rollback; its error is therefore read
        // inside.
        QSqlQuery insert(db);
        stored = insert.prepare(m_insert);
        if (keys)
            keys->reserve(rows.size());
        for (int index = 0; stored && index < rows.size(); ++index) {
            const QVariantList &row = rows.at(index);
            for (int column = 0; column < row.size(); ++column)
                insert.bindValue(column, row.at(column));
            stored = insert.exec();
            // Read straight after each row, as the next insert replaces it. The keys are added
            // behind what the vector holds, and stand for stored rows only when the whole call
            // returns true.
            if (keys)
                keys->append(insert.lastInsertId().toLongLong());
        }
        if (!stored)
            problem = insert.lastError().text();
    }
    // Runs after the rows and before the commit, so it can see them on this connection, and its
    // false undoes them too.
    if (stored && alsoStore)
        stored = alsoStore(db, problem);
    if (stored && !db.commit()) {
        problem = db.lastError().text();
        stored = false;
    }
    if (!stored)
        db.rollback();
    return stored;
}
