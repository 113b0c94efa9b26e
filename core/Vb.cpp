#include "core/Vb.h"

#include "platform/Cp1252.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace vb {

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

int HexDigitValue(QChar c)
{
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    return -1;
}

// The digits of a "&H" / "&O" number as the runtime reads them: values that
// fit 16 bits are Integer, those that fit 32 bits are Long, so "&HFFFF" is -1
// and "&HFFFFFFFF" is -1 as well. Larger values (an overflow for the runtime)
// are given as they stand, up to 64 bits; beyond that the result is 0.
double RadixValue(uint64_t v)
{
    if (v <= 0xFFFFu) return static_cast<int16_t>(static_cast<uint16_t>(v));
    if (v <= 0xFFFFFFFFu) return static_cast<int32_t>(static_cast<uint32_t>(v));
    return static_cast<double>(v);
}

// Reads "&H..." or "&O..." (or "&" followed by octal digits) starting at `pos`
// (which points at '&'). On success `pos` is after the last digit, `digits`
// counts the digits taken and `overflow` tells that the value passed 64 bits.
bool ReadRadix(const QString& s, qsizetype& pos, uint64_t& value, int& digits, bool& overflow)
{
    qsizetype i = pos + 1;
    int radix = 8;
    if (i < s.size() && (s[i] == u'H' || s[i] == u'h')) {
        radix = 16;
        ++i;
    } else if (i < s.size() && (s[i] == u'O' || s[i] == u'o')) {
        ++i;
    } else if (!(i < s.size() && s[i] >= u'0' && s[i] <= u'7')) {
        return false;
    }
    value = 0;
    digits = 0;
    overflow = false;
    for (; i < s.size(); ++i) {
        int d = HexDigitValue(s[i]);
        if (d < 0 || d >= radix) break;
        if (value > (std::numeric_limits<uint64_t>::max() - d) / radix) overflow = true;
        value = value * radix + d;
        ++digits;
    }
    pos = i;
    return true;
}

// The pieces of a decimal number in the runtime's form: optional sign,
// digits with one optional decimal point, optional exponent (E or D).
struct DecimalParts {
    bool negative = false;
    std::string intDigits;
    std::string fracDigits;
    bool hasExponent = false;
    bool expNegative = false;
    std::string expDigits;
};

// Parses a decimal number from `s` at `pos`; on success `pos` is after the
// last character taken. False when there is no mantissa digit at all.
bool ReadDecimal(const QString& s, qsizetype& pos, DecimalParts& p)
{
    qsizetype i = pos;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        p.negative = s[i] == u'-';
        ++i;
    }
    while (i < s.size() && IsDigit(s[i])) p.intDigits += char(s[i++].unicode());
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) p.fracDigits += char(s[i++].unicode());
    }
    if (p.intDigits.empty() && p.fracDigits.empty()) return false;
    // The exponent counts only when digits follow it.
    if (i < s.size() && (s[i] == u'E' || s[i] == u'e' || s[i] == u'D' || s[i] == u'd')) {
        qsizetype j = i + 1;
        bool neg = false;
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) {
            neg = s[j] == u'-';
            ++j;
        }
        std::string digits;
        while (j < s.size() && IsDigit(s[j])) digits += char(s[j++].unicode());
        if (!digits.empty()) {
            p.hasExponent = true;
            p.expNegative = neg;
            p.expDigits = digits;
            i = j;
        }
    }
    pos = i;
    return true;
}

double DecimalValue(const DecimalParts& p)
{
    std::string text = p.intDigits.empty() ? std::string("0") : p.intDigits;
    if (!p.fracDigits.empty()) text += "." + p.fracDigits;
    // Exponents with absurdly many digits are capped; the result is then 0 or
    // infinite either way.
    std::string exp = p.expDigits;
    if (exp.size() > 6) exp = "999999";
    if (p.hasExponent) text += (p.expNegative ? "e-" : "e") + exp;

    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                     std::chars_format::general);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Decide between underflow and overflow by the decimal magnitude.
        long long magnitude = p.hasExponent ? std::stoll(exp) * (p.expNegative ? -1 : 1) : 0;
        size_t firstNonZero = p.intDigits.find_first_not_of('0');
        if (firstNonZero != std::string::npos) {
            magnitude += static_cast<long long>(p.intDigits.size() - firstNonZero);
        } else {
            size_t fracNonZero = p.fracDigits.find_first_not_of('0');
            magnitude -= static_cast<long long>(fracNonZero == std::string::npos ? 0 : fracNonZero);
        }
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return p.negative ? -value : value;
}

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Decimal digits alone, at most 15 of them (exact in a double), those of
// [begin, end) of `text` that `skipped` does not pass over: nearly every
// value the live display and its history files read. Their value, without
// the copies of the general reading; nothing for any other text.
template <typename Skipped>
std::optional<double> PlainDigits(const QString& text, qsizetype begin, qsizetype end, Skipped skipped)
{
    int64_t value = 0;
    int digits = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text[i];
        if (skipped(c))
            continue;
        if (!IsDigit(c) || ++digits > 15)
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (digits == 0)
        return std::nullopt;
    return double(value);
}

} // namespace

// The runtime skips blanks, tabs and line feeds wherever they stand, so
// " 1 2" is 12 and "- 3" is -3; any other character ends the number.
double Val(const QString& text)
{
    if (const std::optional<double> plain =
            PlainDigits(text, 0, text.size(), [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }))
        return *plain;
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n') s += c;

    qsizetype pos = 0;
    if (pos < s.size() && s[pos] == u'&') {
        uint64_t v = 0;
        int digits = 0;
        bool overflow = false;
        if (ReadRadix(s, pos, v, digits, overflow) && !overflow) return RadixValue(v);
        return 0;
    }
    DecimalParts p;
    if (!ReadDecimal(s, pos, p)) return 0;
    return DecimalValue(p);
}

// The whole text, blanks around it aside, must be one number: an optional
// sign, digits with at most one decimal point (at least one digit), an
// optional exponent with digits, or "&H"/"&O" digits that fit 32 bits.
bool IsNumeric(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    if (begin == end) return false;
    if (PlainDigits(text, begin, end, [](QChar) { return false; }))
        return true;
    const QString s = text.mid(begin, end - begin);

    qsizetype pos = 0;
    if (s[0] == u'&') {
        uint64_t v = 0;
        int digits = 0;
        bool overflow = false;
        if (!ReadRadix(s, pos, v, digits, overflow)) return false;
        return digits > 0 && pos == s.size() && !overflow && v <= 0xFFFFFFFFu;
    }
    DecimalParts p;
    if (!ReadDecimal(s, pos, p)) return false;
    return pos == s.size();
}

// Exact halves go to the even neighbour. NaN gives 0 and values beyond the
// 64-bit range are clamped; the callers check ranges before converting.
int64_t RoundHalfEven(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    double lower = std::floor(value);
    double diff = value - lower;
    double result = lower;
    if (diff > 0.5) {
        result = lower + 1;
    } else if (diff == 0.5) {
        result = std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
    }
    return static_cast<int64_t>(result);
}

QString FormatInt(double value)
{
    if (std::isnan(value) || std::isinf(value)) return QString::number(value);
    double r = std::round(value); // halves away from zero
    if (r == 0) return QStringLiteral("0"); // never "-0"
    return QString::number(r, 'f', 0);
}

QString FixedLength(const QString& text, int length)
{
    if (length <= 0) return {};
    return text.leftJustified(length, u' ', true);
}

QString RightAlign(const QString& text, int length)
{
    if (length <= 0) return {};
    return (QString(length, u' ') + text).right(length);
}

QString HexBytes(uint32_t value, int byteCount)
{
    if (byteCount <= 0) return {};
    QString out;
    out.reserve(byteCount * 2);
    for (int i = byteCount - 1; i >= 0; --i) {
        uint32_t byte = i < 4 ? (value >> (8 * i)) & 0xFFu : 0;
        out += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// Negative values come out in two's complement of the width the runtime
// would hold them in: -32768..-1 as an Integer (16 bits, Hex(-1) = "FFFF"),
// the rest of the 32-bit range as a Long ("FFFF7FFF" for -32769), anything
// below that in 64 bits.
QString Hex(int64_t value)
{
    uint64_t bits;
    if (value >= 0) {
        bits = static_cast<uint64_t>(value);
    } else if (value >= -32768) {
        bits = static_cast<uint16_t>(value);
    } else if (value >= std::numeric_limits<int32_t>::min()) {
        bits = static_cast<uint32_t>(value);
    } else {
        bits = static_cast<uint64_t>(value);
    }
    return QString::number(bits, 16).toUpper();
}

int16_t ToInt16Wrapped(int64_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFFu));
}

QString Trim(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ') ++begin;
    while (end > begin && text[end - 1] == u' ') --end;
    return text.mid(begin, end - begin);
}

QByteArray ToCp1252(const QString& text)
{
    return EncodeCp1252(text);
}

QString FromCp1252(const QByteArray& bytes)
{
    return DecodeCp1252(bytes);
}

} // namespace vb
