/*
 * Gives typed, big-endian access to the fixed 148-byte record array. It also holds the helpers
 * built on that record: matching a reply's address, choosing a device key, and formatting and
 * reading IPv4 text. Every accessor reads or writes the array in place at a fixed offset. Text
 * written into the record is cut with Utf8Prefix, so a character is never split.
 */
#include "iptool/UnitConfigRecord.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace duvo::iptool {

UnitConfigRecord UnitConfigRecord::fromBytes(const uint8_t *data)
{
    UnitConfigRecord r;
    // The caller must supply at least 148 readable bytes.
    std::memcpy(r.bytes.data(), data, RecordSize);
    return r;
}

uint32_t UnitConfigRecord::u32(size_t off) const
{
    // Big-endian. For example, bytes 00 01 C2 00 read as 115200.
    return uint32_t(bytes[off]) << 24 | uint32_t(bytes[off + 1]) << 16 | uint32_t(bytes[off + 2]) << 8
        | uint32_t(bytes[off + 3]);
}

void UnitConfigRecord::setU32(size_t off, uint32_t v)
{
    bytes[off] = uint8_t(v >> 24);
    bytes[off + 1] = uint8_t(v >> 16);
    bytes[off + 2] = uint8_t(v >> 8);
    bytes[off + 3] = uint8_t(v);
}

Ipv4 UnitConfigRecord::ip(size_t off) const
{
    Ipv4 a;
    std::copy_n(bytes.begin() + long(off), 4, a.begin());
    return a;
}

void UnitConfigRecord::setIp(size_t off, const Ipv4 &a)
{
    std::copy(a.begin(), a.end(), bytes.begin() + long(off));
}

Mac UnitConfigRecord::macAt(size_t off) const
{
    Mac m;
    std::copy_n(bytes.begin() + long(off), 6, m.begin());
    return m;
}

void UnitConfigRecord::setMacAt(size_t off, const Mac &m)
{
    std::copy(m.begin(), m.end(), bytes.begin() + long(off));
}

std::string UnitConfigRecord::tftpFile() const
{
    const char *p = reinterpret_cast<const char *>(bytes.data() + OffTftpFile);
    // Only the first 79 bytes are searched; with no zero among them, all 79 are returned.
    const void *zero = std::memchr(p, 0, TftpFileRoom - 1);
    return std::string(p, zero ? static_cast<const char *>(zero) - p : long(TftpFileRoom - 1));
}

void UnitConfigRecord::setTftpFile(const std::string &text)
{
    const std::string cut = Utf8Prefix(text, TftpFileRoom - 1);
    // The whole 80-byte field is cleared before the copy, which leaves at most 79 text bytes and a
    // final zero.
    std::fill_n(bytes.begin() + long(OffTftpFile), TftpFileRoom, 0);
    std::memcpy(bytes.data() + OffTftpFile, cut.data(), cut.size());
}

bool AddressMatches(const UnitConfigRecord &record, const Ipv4 &source)
{
    // A record without the 0xAA marker counts as matching whatever the source.
    return record.marker() != ExtensionMarker || source == record.activeIp()
        || source == record.staticIp();
}

Mac NodeKey(const UnitConfigRecord &record)
{
    const Mac base = record.baseMac();
    const bool any = std::any_of(base.begin(), base.end(), [](uint8_t b) { return b != 0; });
    return record.marker() == ExtensionMarker && any ? base : record.mac();
}

bool IsZero(const Ipv4 &a)
{
    return a == Ipv4{};
}

std::string FormatIpv4(const Ipv4 &a)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    return text;
}

namespace {

bool allDigits(const std::string &part)
{
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The decimal value of a part made of digits, held at 1000 once it is past 255.
unsigned partValue(const std::string &part)
{
    unsigned value = 0;
    for (char c : part)
        value = std::min(value * 10 + unsigned(c - '0'), 1000u);
    return value;
}

} // namespace

Ipv4Text ReadIpv4Text(const std::string &text)
{
    Ipv4Text result;
    const size_t first = text.find_first_not_of(" \t");
    // Empty or all-blank text stays Empty.
    if (first == std::string::npos)
        return result;
    const size_t last = text.find_last_not_of(" \t");
    const std::string address = text.substr(first, last - first + 1);

    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at every dot and keeps empty pieces, so "1..2." gives "1", "", "2", "".
    for (;;) {
        const size_t dot = address.find('.', start);
        parts.push_back(address.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // This check runs before any structure check, so "300.1" reports "300" rather than Malformed.
    for (const std::string &part : parts) {
        if (!part.empty() && allDigits(part) && partValue(part) > 255) {
            result.kind = Ipv4Text::PartTooLarge;
            result.part = part;
            return result;
        }
    }
    result.kind = Ipv4Text::Malformed;
    if (parts.size() != 4)
        return result;
    for (size_t i = 0; i < 4; ++i) {
        // More than three digits is Malformed even when the value is small: "0001" fails, while
        // "010" reads as 10.
        if (parts[i].empty() || parts[i].size() > 3 || !allDigits(parts[i]))
            return result;
        result.address[i] = uint8_t(partValue(parts[i]));
    }
    result.kind = Ipv4Text::Valid;
    return result;
}

std::string Utf8Prefix(const std::string &text, size_t maxBytes)
{
    // A text that fits is returned as is, without the Qt round trip.
    if (text.size() <= maxBytes)
        return text;
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, s);
    qsizetype end = 0;
    size_t bytes = 0;
    // Adds the UTF-8 size of each grapheme cluster and stops before the first one that would pass
    // maxBytes. With maxBytes 2, "e" plus a combining accent (3 bytes) is dropped whole.
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        const size_t grown = bytes + size_t(QStringView(s).mid(end, next - end).toUtf8().size());
        if (grown > maxBytes)
            break;
        end = next;
        bytes = grown;
    }
    const QByteArray cut = QStringView(s).left(end).toUtf8();
    return std::string(cut.constData(), size_t(cut.size()));
}

} // namespace duvo::iptool
