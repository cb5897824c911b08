#pragma once

#include <cstdint>
#include <string>
#include <variant>

// One decoded device parameter. It holds exactly one alternative and converts to
// whatever a caller asks for, so callers read any parameter as a number, a flag or
// a text without knowing which alternative the decoder chose.
class ParamValue
{
public:
    // Alternatives in the order that index() reports them.
    using Storage = std::variant<std::monostate, uint8_t, int32_t, uint32_t, double, std::string, bool>;
    enum Index { Nothing = 0, UInt8 = 1, Int32 = 2, UInt32 = 3, Double = 4, Text = 5, Bool = 6 };

    ParamValue() = default;
    ParamValue(uint8_t v) : m_value(v) {}
    ParamValue(int32_t v) : m_value(v) {}
    ParamValue(uint32_t v) : m_value(v) {}
    ParamValue(double v) : m_value(v) {}
    ParamValue(std::string v) : m_value(std::move(v)) {}
    ParamValue(const char *v) : m_value(std::string(v)) {}
    ParamValue(bool v) : m_value(v) {}

    bool hasValue() const { return index() > 0; }
    // 0..6 as in Index; -1 when an interrupted assignment left no alternative.
    int index() const { return m_value.valueless_by_exception() ? -1 : int(m_value.index()); }

    int toInt() const;
    uint8_t toUInt8() const { return static_cast<uint8_t>(toInt()); }
    bool toBool() const;
    float toFloat() const;
    double toDouble() const;
    std::string toString() const;
    // The run-time type name of the held alternative; throws std::bad_variant_access
    // ("Unexpected index") when there is none.
    std::string typeName() const;

    const Storage &storage() const { return m_value; }
    bool operator==(const ParamValue &other) const { return m_value == other.m_value; }
    bool operator!=(const ParamValue &other) const { return !(*this == other); }

private:
    Storage m_value;
};
