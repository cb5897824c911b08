#pragma once

// Hand-built device records and ParamValue checks shared by the codec tests.

#include "base/sdk/DeviceData.h"
#include "base/sdk/ParamValue.h"

#include <QMetaType>
#include <QString>
#include <QtTest>

#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <utility>

Q_DECLARE_METATYPE(DeviceData)
Q_DECLARE_METATYPE(ParamValue)

namespace CodecTest {

// A zeroed record of `size` bytes with the given (position, value) bytes set.
inline DeviceData record(std::initializer_list<std::pair<int, int>> bytes, int size = 32)
{
    DeviceData data(size_t(size), 0);
    for (const auto &byte : bytes)
        data.at(size_t(byte.first)) = static_cast<unsigned char>(byte.second);
    return data;
}

// The same fields in the framed layout: a device type code and a spare byte in front.
inline DeviceData framed(const DeviceData &plain, unsigned char typeCode)
{
    DeviceData data{typeCode, 0};
    data.insert(data.end(), plain.begin(), plain.end());
    return data;
}

// Encoder checks: the bytes of `after` that changed outside the bits `owned` allows
// (a record-sized mask), described for a failure message; empty when none did.
inline QString unownedChanges(const DeviceData &before, const DeviceData &after, const DeviceData &owned)
{
    if (before.size() != after.size())
        return QStringLiteral("the record's size changed");
    QString changes;
    for (size_t i = 0; i < before.size(); ++i) {
        const int stray = (before[i] ^ after[i]) & ~(i < owned.size() ? owned[i] : 0);
        if (stray)
            changes += QStringLiteral("byte %1: bits 0x%2 changed; ").arg(i).arg(stray, 2, 16, QLatin1Char('0'));
    }
    return changes;
}

inline QString describe(const ParamValue &value)
{
    return QStringLiteral("%1 (alternative %2)").arg(QString::fromStdString(value.toString())).arg(value.index());
}

// Short-record tables: a record of `size` bytes either answers `key` with a value or
// raises std::out_of_range; it is never read past its end.
inline void addShortRecordColumns()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("answers");
}

// `decode(record, key, layout)` is the decoder under test.
template<typename Decode>
void verifyShortRecord(Decode decode)
{
    QFETCH(int, size);
    QFETCH(int, layout);
    QFETCH(int, key);
    QFETCH(bool, answers);
    const DeviceData data(size_t(size), 0x11);
    if (answers)
        QVERIFY(decode(data, key, layout).hasValue());
    else
        QVERIFY_EXCEPTION_THROWN(decode(data, key, layout), std::out_of_range);
}

} // namespace CodecTest

// Same alternative and same content.
#define COMPARE_PARAM(actualExpr, expectedExpr)                                                                        \
    do {                                                                                                               \
        const ParamValue actual_ = (actualExpr);                                                                       \
        const ParamValue expected_ = (expectedExpr);                                                                   \
        QVERIFY2(actual_ == expected_, qPrintable(QStringLiteral("got %1, expected %2")                                \
                                                      .arg(CodecTest::describe(actual_), CodecTest::describe(expected_)))); \
    } while (false)

// Throws std::runtime_error with exactly this text.
#define VERIFY_SWITCH_ERROR(expression, text)                                                                          \
    do {                                                                                                               \
        try {                                                                                                          \
            (void)(expression);                                                                                        \
            QFAIL("no exception thrown");                                                                              \
        } catch (const std::runtime_error &error) {                                                                    \
            QCOMPARE(QString::fromLatin1(error.what()), QString(text));                                                \
        }                                                                                                              \
    } while (false)

// Same alternative; doubles compared as numbers (as QCOMPARE does, the sign of a
// zero included), so that products such as 13 x 3.9 need not be spelt bit for bit.
#define COMPARE_PARAM_APPROX(actualExpr, expectedExpr)                                                                 \
    do {                                                                                                               \
        const ParamValue actualApprox_ = (actualExpr);                                                                 \
        const ParamValue expectedApprox_ = (expectedExpr);                                                             \
        if (expectedApprox_.index() == ParamValue::Double) {                                                           \
            QCOMPARE(actualApprox_.index(), int(ParamValue::Double));                                                  \
            QCOMPARE(actualApprox_.toDouble(), expectedApprox_.toDouble());                                            \
            QCOMPARE(std::signbit(actualApprox_.toDouble()), std::signbit(expectedApprox_.toDouble()));                \
        } else {                                                                                                       \
            COMPARE_PARAM(actualApprox_, expectedApprox_);                                                             \
        }                                                                                                              \
    } while (false)
