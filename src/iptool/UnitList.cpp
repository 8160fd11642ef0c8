/*
 * Keeps the discovered devices sorted by their node key and folds each discovery reply into that
 * tree. A reply becomes a new device, adds or replaces an interface under a known device, or is
 * ignored. A device with one node is split into two interface children when a second MAC appears.
 * The remaining functions format a node's label, choose its state image, and read, build and check
 * the wireless settings kept in the record's TFTP file text.
 */
#include "iptool/UnitList.h"

#include <cctype>
#include <cstdio>

namespace duvo::iptool {

namespace {

// A null parent marks a top-level device node.
std::unique_ptr<UnitNode> makeNode(const DiscoveryReply &reply, UnitNode *parent)
{
    auto node = std::make_unique<UnitNode>();
    node->parent = parent;
    node->source = reply.source;
    node->key = NodeKey(reply.record);
    node->application = reply.application;
    node->type = reply.type;
    node->passwordNeeded = reply.passwordNeeded;
    node->record = reply.record;
    return node;
}

// Refreshes the reply data but keeps the node's key, parent and children.
void takeReply(UnitNode &node, const DiscoveryReply &reply)
{
    node.record = reply.record;
    node.source = reply.source;
    node.application = reply.application;
    node.type = reply.type;
    node.passwordNeeded = reply.passwordNeeded;
}

} // namespace

InsertResult UnitList::InsertDeviceReply(const DiscoveryReply &reply)
{
    InsertResult result;
    // True only when this reply arrives to an empty list.
    result.first = FDevices.empty();
    const Mac key = NodeKey(reply.record);
    auto at = FDevices.begin();
    for (; at != FDevices.end(); ++at) {
        UnitNode &device = **at;
        // Devices are in ascending key order, compared byte by byte. The loop stops at the first
        // key not below the new one, which keeps that order on insert.
        if (device.key < key)
            continue;
        if (key < device.key)
            break;  // a new device goes before this one

        // The same device.
        const Mac mac = reply.record.mac();
        bool knownInterface = false;
        for (auto &child : device.children) {
            if (child->record.mac() != mac)
                continue;
            knownInterface = true;
            // A child whose stored reply already matched its address keeps it. A foreign-address
            // child is replaced only by a reply that does match.
            if (AddressMatches(child->record, child->source))
                return result;  // Ignored
            if (AddressMatches(reply.record, reply.source)) {
                takeReply(*child, reply);
                result.kind = InsertResult::Replaced;
                result.node = child.get();
                return result;
            }
        }
        // A known interface whose replies keep coming from a foreign address stays one node.
        if (knownInterface || device.record.mac() == mac)
            return result;  // Ignored
        // Split: the device's own data is copied into a first child and the new reply becomes the
        // second. The result points at the device, not at a child.
        if (device.children.empty()) {
            auto copy = std::make_unique<UnitNode>();
            copy->parent = &device;
            copy->source = device.source;
            copy->key = device.key;
            copy->application = device.application;
            copy->type = device.type;
            copy->passwordNeeded = device.passwordNeeded;
            copy->record = device.record;
            device.children.push_back(std::move(copy));
            device.children.push_back(makeNode(reply, &device));
            result.kind = InsertResult::Split;
            result.node = &device;
        } else {
            device.children.push_back(makeNode(reply, &device));
            result.kind = InsertResult::NewInterface;
            result.node = device.children.back().get();
        }
        return result;
    }
    // Inserts before the first larger key, or at the end.
    at = FDevices.insert(at, makeNode(reply, nullptr));
    result.kind = InsertResult::NewDevice;
    result.node = at->get();
    return result;
}

std::string InterfaceName(const UnitConfigRecord &record)
{
    static const char *const names[] = {"Ethernet", "WiFi", "Ethernet2"};
    // The kind is taken modulo 3, so any byte maps to a name. For example, 4 gives "WiFi".
    return names[record.interfaceKind() % 3];
}

Ipv4 ShownAddress(const UnitNode &node)
{
    // Prefers the address the reply came from, then a nonzero active IP, then the static IP.
    if (AddressMatches(node.record, node.source))
        return node.source;
    if (!IsZero(node.record.activeIp()))
        return node.record.activeIp();
    return node.record.staticIp();
}

std::string FormatNodeLabel(const UnitNode &node)
{
    // snprintf cuts a longer label at 511 characters.
    char text[512];
    if (node.hasInterfaces()) {
        // A node with interfaces shows its key and type but no address.
        const Mac &k = node.key;
        std::snprintf(text, sizeof text, "%s [%02X-%02X-%02X-%02X-%02X-%02X] running %s",
                      node.application.c_str(), k[0], k[1], k[2], k[3], k[4], k[5], node.type.c_str());
        return text;
    }
    const Mac m = node.record.mac();
    const Ipv4 a = ShownAddress(node);
    // A zero static IP is shown as DHCP.
    const char *at = IsZero(node.record.staticIp()) ? "DHCP at" : "at";
    if (node.isDevice()) {
        std::snprintf(text, sizeof text, "%s [%02X-%02X-%02X-%02X-%02X-%02X] %s %d.%d.%d.%d  Type: %s",
                      node.application.c_str(), m[0], m[1], m[2], m[3], m[4], m[5], at, a[0], a[1],
                      a[2], a[3], node.type.c_str());
    } else {
        std::snprintf(text, sizeof text, "%s [%02X-%02X-%02X-%02X-%02X-%02X] %s %d.%d.%d.%d",
                      InterfaceName(node.record).c_str(), m[0], m[1], m[2], m[3], m[4], m[5], at, a[0],
                      a[1], a[2], a[3]);
    }
    return text;
}

int NodeStateImage(const UnitNode &node)
{
    // Returns 1 for a node with interfaces, 2 or 4 for non-WiFi or WiFi, plus 1 on an address
    // mismatch. For example, a WiFi interface seen from a foreign address gives 5.
    if (node.hasInterfaces())
        return 1;
    const int base = node.record.interfaceKind() == WiFi ? 4 : 2;
    return base + (AddressMatches(node.record, node.source) ? 0 : 1);
}

WirelessSettings ReadWirelessSettings(const std::string &tftpFile)
{
    WirelessSettings w;
    // "SSID:home,WEP:0123456789" gives ssid "home" and wep "0123456789". The SSID ends at its
    // first comma; wep is everything after ",WEP:", commas included.
    const size_t ssid = tftpFile.find("SSID:");
    if (ssid == std::string::npos)
        return w;
    const size_t from = ssid + 5;
    const size_t comma = tftpFile.find(',', from);
    w.ssid = tftpFile.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const size_t wep = tftpFile.find(",WEP:", from);
    if (wep != std::string::npos)
        w.wep = tftpFile.substr(wep + 5);
    return w;
}

std::string WirelessText(const std::string &ssid, const std::string &wep)
{
    // Cut to 79 bytes to fit setTftpFile; the end of a long key is lost.
    return Utf8Prefix("SSID:" + ssid + ",WEP:" + wep, TftpFileRoom - 1);
}

WepCheck CheckWepKeyText(const std::string &text)
{
    // An empty key is accepted. Otherwise 10 or 26 characters, all hex digits, are required,
    // matching the 40- and 104-bit WEP key lengths.
    if (text.empty())
        return WepCheck::Ok;
    if (text.size() != 10 && text.size() != 26)
        return WepCheck::BadLength;
    // Reading each byte as unsigned char keeps isxdigit defined for bytes above 127.
    for (unsigned char c : text)
        if (!std::isxdigit(c))
            return WepCheck::BadCharacters;
    return WepCheck::Ok;
}

} // namespace duvo::iptool
