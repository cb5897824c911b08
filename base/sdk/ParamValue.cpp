/*
 * Converts a decoded device parameter to the number, flag or text a caller asks for, and names the
 * type it holds. Each conversion switches on the held alternative and reads it with std::get, so a
 * case label must match the type read beside it. A parameter without a value comes back as 0,
 * false or an empty string, and text that does not parse as a number comes back as 0.
 */
#include "base/sdk/ParamValue.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <typeinfo>

namespace {

struct UnexpectedIndex : std::bad_variant_access
{
    const char *what() const noexcept override { return "Unexpected index"; }
};

// Base-10 integer at the start of a text, as strtol reads it; 0 when there is none or
// it does not fit in 32 bits.
int textToInt(const std::string &text)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    // The 64-bit result lets the range test below work even where long has 32 bits. Trailing
    // characters are ignored: "12abc" gives 12, while "3000000000" gives 0.
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<int>(value);
}

template<typename Real>
Real textToReal(const std::string &text)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    // errno is cleared first because these functions set it on a range error but do not reset it
    // on success.
    const Real value = std::is_same<Real, float>::value ? Real(std::strtof(begin, &end)) : Real(std::strtod(begin, &end));
    if (end == begin || errno == ERANGE)
        return 0;
    return value;
}

template<typename Real>
Real toReal(const ParamValue::Storage &v)
{
    switch (v.index()) {
    case ParamValue::UInt8: return Real(std::get<uint8_t>(v));
    case ParamValue::Int32: return Real(std::get<int32_t>(v));
    case ParamValue::UInt32: return Real(std::get<uint32_t>(v));
    case ParamValue::Double: return Real(std::get<double>(v));
    case ParamValue::Text: return textToReal<Real>(std::get<std::string>(v));
    case ParamValue::Bool: return std::get<bool>(v) ? Real(1) : Real(0);
    default: return Real(0);
    }
}

} // namespace

int ParamValue::toInt() const
{
    switch (index()) {
    case UInt8: return std::get<uint8_t>(m_value);
    case Int32: return std::get<int32_t>(m_value);
    case UInt32: return static_cast<int32_t>(std::get<uint32_t>(m_value));
    case Double: {
        // Truncation toward zero; a double outside the int range would be undefined.
        const double d = std::get<double>(m_value);
        // The bounds lie one beyond the int range because the fraction is dropped afterwards:
        // 2147483647.9 still gives 2147483647, but 2147483648.0 gives 0.
        if (!std::isfinite(d) || d <= double(INT32_MIN) - 1.0 || d >= double(INT32_MAX) + 1.0)
            return 0;
        return static_cast<int>(d);
    }
    case Text: return textToInt(std::get<std::string>(m_value));
    case Bool: return std::get<bool>(m_value) ? 1 : 0;
    default: return 0;
    }
}

bool ParamValue::toBool() const
{
    switch (index()) {
    case UInt8: return std::get<uint8_t>(m_value) != 0;
    case Int32: return std::get<int32_t>(m_value) != 0;
    case UInt32: return std::get<uint32_t>(m_value) != 0;
    case Double: return std::get<double>(m_value) != 0.0;
    case Text: {
        std::string lower = std::get<std::string>(m_value);
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // Only these two texts count as true, so the text "2" is false although the int32 2 is
        // true.
        return lower == "true" || lower == "1";
    }
    case Bool: return std::get<bool>(m_value);
    default: return false;
    }
}

float ParamValue::toFloat() const
{
    return toReal<float>(m_value);
}

double ParamValue::toDouble() const
{
    return toReal<double>(m_value);
}

std::string ParamValue::toString() const
{
    char buffer[64];
    switch (index()) {
    case UInt8: std::snprintf(buffer, sizeof buffer, "%d", int(std::get<uint8_t>(m_value))); return buffer;
    case Int32: std::snprintf(buffer, sizeof buffer, "%" PRId32, std::get<int32_t>(m_value)); return buffer;
    case UInt32: std::snprintf(buffer, sizeof buffer, "%" PRIu32, std::get<uint32_t>(m_value)); return buffer;
    // %g keeps six significant digits, so 1234567.0 becomes "1.23457e+06".
    case Double: std::snprintf(buffer, sizeof buffer, "%g", std::get<double>(m_value)); return buffer;
    case Text: return std::get<std::string>(m_value);
    case Bool: return std::get<bool>(m_value) ? "true" : "false";
    default: return std::string();
    }
}

std::string ParamValue::typeName() const
{
    // An empty parameter still holds std::monostate and gets that type's name; only a valueless
    // variant throws.
    if (m_value.valueless_by_exception())
        throw UnexpectedIndex();
    return std::visit([](const auto &held) -> std::string { return typeid(held).name(); }, m_value);
}
