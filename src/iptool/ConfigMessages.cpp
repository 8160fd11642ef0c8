/*
 * Builds the tool's outgoing module messages as byte vectors and reads the incoming discovery
 * reply. VerifyPairs walks the device list and turns each leaf node into a pair of MAC bytes,
 * which VerifyList then frames between a header and zero bytes. ConfigRequestWithLogin starts from
 * the bytes ConfigRequest builds and appends fixed-width credential fields to them.
 * ParseDiscoveryReply copies the record and then scans the zero-ended texts that follow it,
 * checking each index against the datagram length.
 */
#include "iptool/ConfigMessages.h"

#include "common/ModuleFrame.h"
#include "iptool/UnitList.h"

#include <algorithm>
#include <cstring>

namespace duvo::iptool {

namespace {

// Writes at most room - 1 bytes of text, then zero bytes up to room, so there is always at least
// one zero. With room 20 and a 25-byte ASCII password, the field is 19 bytes of text and one zero.
void appendField(std::vector<uint8_t> &out, const std::string &text, size_t room)
{
    // Cut after a whole character: a byte of a character split in two would reach the module.
    const std::string cut = Utf8Prefix(text, room - 1);
    out.insert(out.end(), cut.begin(), cut.end());
    out.insert(out.end(), room - cut.size(), 0);
}

// Byte 4 has its top bit flipped when the node's stored reply came from a foreign address. For
// example, 0x12 becomes 0x92.
VerifyPair pairOf(const UnitNode &node)
{
    const Mac mac = node.record.mac();
    VerifyPair p{mac[4], mac[5]};
    if (!AddressMatches(node.record, node.source))
        p.mac4 ^= 0x80;
    return p;
}

// Length of the text from pos up to its zero byte, at most room characters and never past n.
size_t textLength(const uint8_t *data, size_t n, size_t pos, size_t room)
{
    size_t len = 0;
    while (pos + len < n && len < room && data[pos + len] != 0)
        ++len;
    return len;
}

} // namespace

std::vector<uint8_t> VerifyList(const std::vector<VerifyPair> &pairs)
{
    std::vector<uint8_t> out(VerifyMagic, VerifyMagic + 4);
    out.push_back(uint8_t(VerifyLetter));
    for (const VerifyPair &p : pairs) {
        out.push_back(p.mac4);
        out.push_back(p.mac5);
    }
    // Header 4 + letter 1 + 2n + 5 trailing zeros; three pairs give 16 bytes.
    out.insert(out.end(), 5, 0);
    return out;
}

std::vector<VerifyPair> VerifyPairs(const UnitList &list)
{
    std::vector<VerifyPair> pairs;
    // A device with children contributes only its children, never itself.
    for (const auto &device : list.devices()) {
        if (device->children.empty())
            pairs.push_back(pairOf(*device));
        for (const auto &child : device->children)
            pairs.push_back(pairOf(*child));
    }
    return pairs;
}

std::vector<uint8_t> ConfigRequest(const UnitConfigRecord &record)
{
    std::vector<uint8_t> out(module::RequestMagic, module::RequestMagic + 4);
    out.push_back(uint8_t(ConfigLetter));
    // 4 + 1 + 148 = 153 bytes.
    out.insert(out.end(), record.bytes.begin(), record.bytes.end());
    return out;
}

std::vector<uint8_t> ConfigRequestWithLogin(const UnitConfigRecord &record, const std::string &password,
                                            const std::string &userName)
{
    std::vector<uint8_t> out = ConfigRequest(record);
    // 153 + 4 + 20 + 20 = 197 bytes.
    out.insert(out.end(), CredentialsMark, CredentialsMark + 4);
    appendField(out, password, CredentialRoom);
    appendField(out, userName, CredentialRoom);
    return out;
}

std::optional<DiscoveryReply> ParseDiscoveryReply(const uint8_t *data, size_t n, const Ipv4 &source)
{
    constexpr size_t textsAt = 5 + RecordSize;  // 153
    // A reply of exactly 153 bytes is accepted with empty texts and passwordNeeded false.
    if (!data || n < textsAt || std::memcmp(data, module::ReplyMagic, 4) != 0)
        return std::nullopt;

    DiscoveryReply reply;
    reply.source = source;
    reply.record = UnitConfigRecord::fromBytes(data + 5);
    if (n > textsAt) {
        const size_t nameLen = textLength(data, n, textsAt, ApplicationRoom);
        reply.application.assign(reinterpret_cast<const char *>(data + textsAt), nameLen);
        // The type text starts after the name's zero byte; the name itself may run on past
        // its room, so find its real end first.
        size_t nameEnd = textsAt;
        while (nameEnd < n && data[nameEnd] != 0)
            ++nameEnd;
        // Needs the name's zero byte and at least one more byte in the datagram before a type can
        // exist.
        if (nameEnd + 2 <= n) {
            const size_t typeAt = nameEnd + 1;
            const size_t typeLen = textLength(data, n, typeAt, TypeRoom);
            reply.type.assign(reinterpret_cast<const char *>(data + typeAt), typeLen);
            size_t typeEnd = typeAt;
            while (typeEnd < n && data[typeEnd] != 0)
                ++typeEnd;
            // The match includes the zero byte, so a longer word that begins with PASSNEEDED does
            // not count. The scan starts at the type's zero byte and stops at the first hit.
            static const char pass[] = "PASSNEEDED";
            constexpr size_t passLen = sizeof pass;  // with its zero byte
            for (size_t p = typeEnd; p + passLen <= n && !reply.passwordNeeded; ++p)
                reply.passwordNeeded = std::memcmp(data + p, pass, passLen) == 0;
            if (reply.type == ":Unknown")
                reply.type.clear();
        }
    }
    return reply;
}

} // namespace duvo::iptool
