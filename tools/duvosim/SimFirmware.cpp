/*
 * Simulates a network module's firmware upload over datagrams: it checks each request, answers
 * with a 20-byte reply, and keeps the upload's progress in FStatus. handle() counts every request
 * that carries the marker, then applies the configured fault around answer(): no answer, busy,
 * lost acknowledgement or wrong identifier. answer() does the protocol work. A start request
 * resets the image. Data blocks fill the image in order up to the next wanted address. A finish
 * request compares a word sum of the held bytes against the request's value. Every multi-byte
 * field is a big-endian 32-bit word.
 */
#include "duvosim/SimFirmware.h"

#include <algorithm>
#include <cstring>

namespace duvosim {

namespace {

// Requests and replies share this head: the identifier at offset 8, the address at 12 and the
// value at 16.
constexpr size_t HeadSize = 20;
// The largest payload one data block may carry; a longer block is answered with 7.
constexpr uint32_t MaxBlock = 470;

// Big-endian: the bytes 01 02 03 04 give 0x01020304.
uint32_t getU32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void putU32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The zero-ended text at pos inside [0, size); false when it has no end there.
bool textAt(const uint8_t *data, size_t size, size_t pos, std::string &out, size_t &next)
{
    if (pos >= size)
        return false;
    // The zero must lie inside [pos, size), so a text that runs to the end of the datagram without
    // one is refused.
    const void *zero = std::memchr(data + pos, 0, size - pos);
    if (!zero)
        return false;
    const size_t end = size_t(static_cast<const uint8_t *>(zero) - data);
    out.assign(reinterpret_cast<const char *>(data + pos), end - pos);
    // next points past the zero, so a second call can read the text that follows, as the start
    // request does for user and password.
    next = end + 1;
    return true;
}

} // namespace

bool SimFirmwareReceiver::isUploadRequest(const uint8_t *data, size_t size)
{
    return size >= 5 && std::memcmp(data, "DVMQ", 4) == 0 && data[4] == 'A';
}

std::vector<uint8_t> SimFirmwareReceiver::reply(uint8_t type, uint32_t uploadId, uint32_t address)
{
    // Zero-filled, so bytes 6–7 and the value word at 16 stay zero.
    std::vector<uint8_t> r(HeadSize, 0);
    std::memcpy(r.data(), "DVMR", 4);
    r[4] = 'A';
    r[5] = type;
    putU32(&r[8], uploadId);
    putU32(&r[12], address);
    return r;
}

std::vector<uint8_t> SimFirmwareReceiver::handle(const SimUploadSettings &settings, const uint8_t *data,
                                                 size_t size)
{
    // A datagram without the marker or shorter than the head is not counted in requests and gets
    // no reply.
    if (!isUploadRequest(data, size) || size < HeadSize)
        return {};
    // The 0-based request number is taken before any fault applies, so faultAt and duplicateAt
    // count busy and unanswered requests too.
    const int index = FStatus.requests++;
    if (settings.fault == UploadFault::NoAnswer)
        return {};
    // faultCount -1 answers every request with busy; otherwise only the first faultCount requests.
    // A busy reply echoes the request's identifier and the current next address, and it skips
    // answer(), so the upload state does not change.
    if (settings.fault == UploadFault::Busy
        && (settings.faultCount < 0 || FBusyAnswers < settings.faultCount)) {
        ++FBusyAnswers;
        ++FStatus.replies;
        return reply(5, getU32(data + 8), FStatus.next);
    }
    // answer() runs before LoseAck takes effect, so a request whose reply is lost still changes
    // the state: for example, a block is stored, but the sender never hears about it.
    std::vector<uint8_t> out = answer(settings, data, size);
    if (settings.fault == UploadFault::LoseAck && index == settings.faultAt)
        return {};
    if (settings.fault == UploadFault::WrongId && !out.empty())
        putU32(&out[8], getU32(&out[8]) + 1);
    if (!out.empty())
        ++FStatus.replies;
    // Overwritten on every call, so a reply-less request or a later request clears a duplicate
    // that was never taken.
    FDuplicate = !out.empty() && index == settings.duplicateAt;
    return out;
}

std::vector<uint8_t> SimFirmwareReceiver::answer(const SimUploadSettings &settings, const uint8_t *data,
                                                 size_t size)
{
    const uint8_t type = data[5];
    const uint32_t id = getU32(data + 8);
    const uint32_t address = getU32(data + 12);
    const uint32_t value = getU32(data + 16);
    SimUploadStatus &s = FStatus;

    // Start request: the checks run in this order: credentials missing (1), credentials wrong or
    // refused (2), too large (3), shutdown refused (4).
    if (type == 1) {
        ++s.starts;
        // A start request carries credentials when more than its one zero byte follows.
        std::string user, password;
        size_t next = 0;
        const bool credentials = size > 24 && textAt(data, size, HeadSize, user, next)
                                 && textAt(data, size, next, password, next);
        const bool needed = !settings.user.empty() || !settings.password.empty();
        if (needed && !credentials)
            return reply(1, id, 0);
        if ((needed && (user != settings.user || password != settings.password))
            || settings.fault == UploadFault::RefuseCredentials)
            return reply(2, id, 0);
        // value is the image size and address its base. The image must fit both memory and the
        // 32-bit address space: base 0xFFFFFF00 with 0x100 bytes reaches 2^32 and is answered with
        // 3.
        if (value > settings.memory || uint64_t(address) + value >= 0x100000000ull)
            return reply(3, id, 0);
        if (settings.fault == UploadFault::RefuseShutdown)
            return reply(4, id, 0);
        // Accepting a start discards any earlier upload: next returns to the base, the image
        // becomes value zero bytes, the block list empties and CorruptBlock is armed again.
        s.started = true;
        s.completed = false;
        s.uploadId = id;
        s.base = address;
        s.size = value;
        s.next = address;
        s.image.assign(value, 0);
        s.blockAddresses.clear();
        FCorrupted = false;
        return reply(0, id, s.next);
    }
    // Requests of another or not-yet-started upload get no reply and are not counted as replies.
    if (!s.started || id != s.uploadId)
        return {}; // not this module's upload
    const uint64_t end = uint64_t(s.base) + s.size;

    // Data block: value is the payload length. The block is counted and its address recorded
    // before any check, so refused and repeated blocks appear in the status too.
    if (type == 2) {
        ++s.blocks;
        s.blockAddresses.push_back(address);
        const uint32_t length = value;
        const bool wellFormed = length > 0 && length <= MaxBlock && size == HeadSize + length
                                && address >= s.base && uint64_t(address) + length <= end;
        // A block beyond the next wanted address would leave a hole: send again from there.
        if (!wellFormed || address > s.next)
            return reply(7, id, s.next);
        // Blocks at or below next are stored even when they overlap earlier ones. With base 0x1000
        // and next 0x11D6, a repeated block at 0x1000 is written again. A block at 0x13AC is
        // refused with 7 and next 0x11D6.
        std::memcpy(s.image.data() + (address - s.base), data + HeadSize, length);
        if (settings.fault == UploadFault::CorruptBlock && !FCorrupted) {
            // Flips the lowest bit of the first byte of the first block stored after the start, so
            // the finish checksum no longer matches.
            s.image[address - s.base] ^= 0x01;
            FCorrupted = true;
        }
        // The max keeps next from moving back when an earlier block is sent again.
        s.next = std::max<uint32_t>(s.next, uint32_t(address + length));
        return reply(0, id, s.next);
    }
    if (type == 4) {
        ++s.finishes;
        // The finish address must equal the image end, and every byte must have been received up
        // to there.
        if (s.next < end || address != end)
            return reply(7, id, s.next);
        // A 32-bit wrapping sum of big-endian words. Trailing bytes that do not fill a word are
        // left out: a 6-byte image sums only its first four bytes.
        uint32_t sum = 0;
        for (size_t i = 0; i + 4 <= s.image.size(); i += 4)
            sum += getU32(&s.image[i]);
        if (sum != value)
            return reply(6, id, s.next);
        s.completed = true;
        return reply(0, id, s.next);
    }
    // Any other request type gets no reply.
    return {};
}

} // namespace duvosim
