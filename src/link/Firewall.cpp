/*
 * Probes the host firewall (firewalld, ufw or nftables) without changing it, and puts a set of
 * HRESULT-returning functions in front of any FirewallBackend, each writing its outcome lines
 * through one replaceable output sink. WindowsFirewallInitialize must come first: it calls
 * OpenProfile, which picks the firewall in charge and caches its rules, and only then stores the
 * backend in the profile. Every later call needs that pointer and returns FW_E_OUTOFMEMORY without
 * it. Port queries go FindPort → the parser for the chosen kind over the cached text. Port
 * additions go FindPort first and then AddPort, which only prints the administrator's command and
 * answers access denied.
 */
#include "link/Firewall.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>

namespace {

// A function-local static, so the default sink exists on first use whatever the order of static
// initialisation. It is returned by reference, so SetFirewallOutput replaces it for every later
// out call. The default writes and flushes standard output.
std::function<void(const std::string &)> &sink()
{
    static std::function<void(const std::string &)> s = [](const std::string &line) {
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    };
    return s;
}

void out(const std::string &line)
{
    sink()(line);
}

template <typename... Args>
std::string format(const char *fmt, Args... args)
{
    // snprintf cuts anything past 2599 characters and always ends the text with a zero byte.
    // Arguments are not checked against the format, so each caller's types must match its
    // conversions.
    char buf[2600];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

bool failed(HRESULT hr)
{
    // Negative means failure. FW_E_ACCESSDENIED and FW_E_OUTOFMEMORY are negative because they
    // pass through int32_t; FW_S_OK (0) and any positive code count as success.
    return hr < 0;
}

} // namespace

namespace duvo {
void FirewallOut(const std::string &line)
{
    out(line);
}

void SetFirewallOutput(std::function<void(const std::string &)> s)
{
    // An empty function puts back a standard-output writer, so out never calls an empty
    // std::function.
    sink() = s ? std::move(s) : [](const std::string &line) { std::fputs(line.c_str(), stdout); };
}

std::string FirewallFailureLine(const char *name, HRESULT hr)
{
    // The mask keeps the low 32 bits, so a negative long on a 64-bit build still prints as eight
    // digits: FW_E_ACCESSDENIED becomes "0x80070005", not "0xffffffff80070005".
    return format("%s failed: 0x%08lx\n", name, static_cast<unsigned long>(hr) & 0xFFFFFFFFul);
}

// ---------------------------------------------------------------------------------------
// The host's firewall, read only

namespace {

const char *protocolName(int protocol)
{
    // Any protocol number other than UDP's 17 is treated as TCP.
    return protocol == NET_FW_IP_PROTOCOL_UDP ? "udp" : "tcp";
}

// One nftables ruleset, its chains and named sets by "family table name".
struct NftRuleset {
    // A chain's hook and policy are empty when only its rules, and not its declaration, appear in
    // the JSON.
    struct Chain {
        QString hook;
        QString policy;
        QList<QJsonArray> rules;  // each rule's expressions, in order
    };
    // Chains and sets are keyed by "family table name", so equal names in different tables stay
    // apart.
    QHash<QString, Chain> chains;
    QHash<QString, QJsonArray> sets;
    QStringList inputChains;  // base chains on the input hook

    // Rules name their chain in "chain" rather than "name", hence the field argument. For example,
    // family "inet", table "filter", name "input" gives "inet filter input".
    static QString key(const QJsonObject &o, const QString &nameField = QStringLiteral("name"))
    {
        return o.value(QLatin1String("family")).toString() + QLatin1Char(' ') + o.value(QLatin1String("table")).toString()
               + QLatin1Char(' ') + o.value(nameField).toString();
    }

    // JSON that does not parse, or has no "nftables" array, leaves everything empty. A rule seen
    // before its chain's declaration still lands in the same entry, because chains[] creates it. A
    // set's single element is wrapped in an array, so lookups always iterate.
    explicit NftRuleset(const QByteArray &json)
    {
        const QJsonArray items = QJsonDocument::fromJson(json).object().value(QLatin1String("nftables")).toArray();
        for (const QJsonValue &item : items) {
            const QJsonObject o = item.toObject();
            if (o.contains(QLatin1String("chain"))) {
                const QJsonObject c = o.value(QLatin1String("chain")).toObject();
                Chain &chain = chains[key(c)];
                chain.hook = c.value(QLatin1String("hook")).toString();
                chain.policy = c.value(QLatin1String("policy")).toString();
                if (chain.hook == QLatin1String("input"))
                    inputChains << key(c);
            } else if (o.contains(QLatin1String("rule"))) {
                const QJsonObject r = o.value(QLatin1String("rule")).toObject();
                chains[key(r, QStringLiteral("chain"))].rules << r.value(QLatin1String("expr")).toArray();
            } else if (o.contains(QLatin1String("set"))) {
                const QJsonObject st = o.value(QLatin1String("set")).toObject();
                const QJsonValue elem = st.value(QLatin1String("elem"));
                sets[key(st)] = elem.isArray() ? elem.toArray() : QJsonArray{elem};
            }
        }
    }

    static bool hasVerdict(const QJsonArray &expr, const char *verdict)
    {
        // Any expression object holding the verdict key counts, wherever it sits in the rule.
        for (const QJsonValue &e : expr)
            if (e.toObject().contains(QLatin1String(verdict)))
                return true;
        return false;
    }

    bool covers(const QJsonValue &right, int port, const QString &family, const QString &table, int depth = 0) const
    {
        // The depth cap stops named sets that refer to each other from recursing without end.
        if (depth > 4)
            return false;
        // Accepted shapes: a number equal to the port, an array or anonymous {"set":…} with any
        // covering member, "@name" for a named set in the same family and table, a numeric string,
        // an inclusive {"range":[from,to]}, or an {"elem":{"val":…}} wrapper. For example,
        // {"range":[20000,20100]} covers 20034. Anything else covers nothing.
        if (right.isDouble())
            return right.toInt() == port;
        if (right.isArray()) {
            for (const QJsonValue &v : right.toArray())
                if (covers(v, port, family, table, depth + 1))
                    return true;
            return false;
        }
        if (right.isString()) {
            const QString text = right.toString();
            if (text.startsWith(QLatin1Char('@'))) {
                const auto it = sets.find(family + QLatin1Char(' ') + table + QLatin1Char(' ') + text.mid(1));
                if (it == sets.end())
                    return false;
                for (const QJsonValue &v : *it)
                    if (covers(v, port, family, table, depth + 1))
                        return true;
                return false;
            }
            bool ok = false;
            // toInt runs before ok is read. "abc" yields 0 with ok false, so without the check a
            // non-numeric string would cover port 0.
            return text.toInt(&ok) == port && ok;
        }
        const QJsonObject o = right.toObject();
        if (o.contains(QLatin1String("set"))) {
            const QJsonValue inner = o.value(QLatin1String("set"));
            const QJsonArray elems = inner.isArray() ? inner.toArray() : QJsonArray{inner};
            for (const QJsonValue &v : elems)
                if (covers(v, port, family, table, depth + 1))
                    return true;
            return false;
        }
        if (o.contains(QLatin1String("range"))) {
            const QJsonArray r = o.value(QLatin1String("range")).toArray();
            return r.size() == 2 && r.at(0).toInt() <= port && port <= r.at(1).toInt();
        }
        if (o.contains(QLatin1String("elem")))
            return covers(o.value(QLatin1String("elem")).toObject().value(QLatin1String("val")), port, family, table, depth + 1);
        return false;
    }

    static bool textIn(const QJsonValue &right, const char *text)
    {
        // Matches a plain string, an array of strings, or an anonymous set. For example, l4proto
        // {"set":["tcp","udp"]} contains "udp".
        if (right.isString())
            return right.toString() == QLatin1String(text);
        if (right.isArray()) {
            for (const QJsonValue &v : right.toArray())
                if (v.toString() == QLatin1String(text))
                    return true;
            return false;
        }
        const QJsonValue inner = right.toObject().value(QLatin1String("set"));
        for (const QJsonValue &v : inner.isArray() ? inner.toArray() : QJsonArray{inner})
            if (v.toString() == QLatin1String(text))
                return true;
        return false;
    }

    // 1: accepted, 0: dropped, -1: the chain ends without a decision.
    int decide(const QString &chainKey, int port, int protocol, int depth) const
    {
        // Rules are tried in order and the first one that applies and has a verdict decides. An
        // unknown chain, or a jump chain deeper than 8, gives -1 so the caller falls back to the
        // policy.
        const auto it = chains.find(chainKey);
        if (it == chains.end() || depth > 8)
            return -1;
        // Jump targets and "@set" references resolve within the same family and table as the
        // current chain.
        const QStringList parts = chainKey.split(QLatin1Char(' '));
        const QString family = parts.value(0), table = parts.value(1);
        const char *proto = protocolName(protocol);
        for (const QJsonArray &expr : it->rules) {
            // A rule applies only when every match in it is "==" or "in" on the destination port,
            // on l4proto, or on a ct state that includes "new". Any other match makes the whole
            // rule not apply, so an accept limited to some hosts or interfaces never counts as
            // opening the port. Expressions that are not matches, such as counters, are ignored.
            bool applies = true;
            for (const QJsonValue &e : expr) {
                const QJsonObject o = e.toObject();
                if (!o.contains(QLatin1String("match")))
                    continue;
                const QJsonObject m = o.value(QLatin1String("match")).toObject();
                const QString op = m.value(QLatin1String("op")).toString();
                const QJsonObject left = m.value(QLatin1String("left")).toObject();
                const QJsonValue right = m.value(QLatin1String("right"));
                if (op != QLatin1String("==") && op != QLatin1String("in")) {
                    applies = false;
                    break;
                }
                if (left.contains(QLatin1String("payload"))) {
                    const QJsonObject p = left.value(QLatin1String("payload")).toObject();
                    const QString field = p.value(QLatin1String("field")).toString();
                    const QString pp = p.value(QLatin1String("protocol")).toString();
                    // "th" is the transport header of any protocol, so a th dport match serves
                    // both TCP and UDP.
                    if (field != QLatin1String("dport")
                        || (pp != QLatin1String(proto) && pp != QLatin1String("th"))
                        || !covers(right, port, family, table)) {
                        applies = false;
                        break;
                    }
                } else if (left.value(QLatin1String("meta")).toObject().value(QLatin1String("key")).toString()
                           == QLatin1String("l4proto")) {
                    if (!textIn(right, proto)) {
                        applies = false;
                        break;
                    }
                } else if (left.value(QLatin1String("ct")).toObject().value(QLatin1String("key")).toString()
                           == QLatin1String("state")) {
                    // "ct state established,related accept" says nothing about new connections.
                    if (!textIn(right, "new")) {
                        applies = false;
                        break;
                    }
                } else {
                    applies = false;  // addresses, interfaces...: not a rule for everybody
                    break;
                }
            }
            if (!applies)
                continue;
            // A rule that applies and accepts settles the port before any drop or jump in it is
            // considered.
            if (hasVerdict(expr, "accept"))
                return 1;
            if (hasVerdict(expr, "drop") || hasVerdict(expr, "reject"))
                return 0;
            // A jump returns to this chain when the target decides nothing, so the following rules
            // still run. A goto does not return, so an undecided goto ends this chain with -1 and
            // the policy decides.
            for (const QJsonValue &e : expr) {
                const QJsonObject o = e.toObject();
                for (const char *jump : {"jump", "goto"}) {
                    if (!o.contains(QLatin1String(jump)))
                        continue;
                    const QString target = family + QLatin1Char(' ') + table + QLatin1Char(' ')
                                           + o.value(QLatin1String(jump)).toObject().value(QLatin1String("target")).toString();
                    const int r = decide(target, port, protocol, depth + 1);
                    if (r >= 0)
                        return r;
                    if (QLatin1String(jump) == QLatin1String("goto"))
                        return -1;
                }
            }
        }
        return -1;
    }
};

// The port ranges of "--dport 62751", "--dports 20000:20100,30000".
bool portListCovers(const QByteArray &list, int port)
{
    // Each comma part is one port or a "from:to" range. ok2 starts true so a lone port needs only
    // one number, and a part that does not parse is skipped. For example, "20000:20100,30000"
    // covers 20050 through its first part.
    for (const QByteArray &part : list.split(',')) {
        const QList<QByteArray> ends = part.split(':');
        bool ok1 = false, ok2 = true;
        const int from = ends.value(0).toInt(&ok1);
        const int to = ends.size() > 1 ? ends.value(1).toInt(&ok2) : from;
        if (ok1 && ok2 && from <= port && port <= to)
            return true;
    }
    return false;
}

} // namespace

bool HostFirewall::NftDropsInput(const QByteArray &json)
{
    // Counts as filtering when any input-hook chain has a drop policy or ends in a drop or reject
    // rule, whatever that last rule matches.
    const NftRuleset set(json);
    for (const QString &name : set.inputChains) {
        const NftRuleset::Chain &chain = set.chains[name];
        if (chain.policy == QLatin1String("drop"))
            return true;
        if (!chain.rules.isEmpty()
            && (NftRuleset::hasVerdict(chain.rules.last(), "drop") || NftRuleset::hasVerdict(chain.rules.last(), "reject")))
            return true;
    }
    return false;
}

bool HostFirewall::NftAcceptsPort(const QByteArray &json, int port, int protocol)
{
    const NftRuleset set(json);
    // With no input-hook chain nothing filters incoming packets, so every port is open.
    if (set.inputChains.isEmpty())
        return true;
    // Every input chain must let the packet through: a drop in any of them stops it.
    for (const QString &name : set.inputChains) {
        const int r = set.decide(name, port, protocol, 0);
        // An undecided chain falls through to its policy, and a drop policy closes the port.
        if (r == 0 || (r < 0 && set.chains[name].policy == QLatin1String("drop")))
            return false;
        // The same closing test NftDropsInput uses: an undecided packet reaching a final drop or
        // reject rule is treated as stopped by it.
        if (r < 0 && !set.chains[name].rules.isEmpty()
            && (NftRuleset::hasVerdict(set.chains[name].rules.last(), "drop")
                || NftRuleset::hasVerdict(set.chains[name].rules.last(), "reject")))
            return false;
    }
    return true;
}

bool HostFirewall::UfwAcceptsPort(const QByteArray &rules, int port, int protocol)
{
    // Only "-A ufw-user-input" lines are read, in file order, and the first rule that applies and
    // has a known target decides. When none decides, the port is closed. For example, "-A
    // ufw-user-input -p tcp --dport 62751 -j ACCEPT" opens TCP port 62751.
    const QByteArray proto(protocolName(protocol));
    for (const QByteArray &raw : rules.split('\n')) {
        const QList<QByteArray> t = raw.simplified().split(' ');
        if (t.size() < 2 || t.at(0) != "-A" || t.at(1) != "ufw-user-input")
            continue;
        QByteArray p, ports, target;
        bool other = false;
        for (qsizetype i = 2; i < t.size(); ++i) {
            const QByteArray &w = t.at(i);
            const QByteArray next = i + 1 < t.size() ? t.at(i + 1) : QByteArray();
            // Each option consumes the token after it. For "-m" that token is the module name,
            // which does not affect the match.
            if (w == "-p") { p = next; ++i; }
            else if (w == "--dport" || w == "--dports") { ports = next; ++i; }
            else if (w == "-j") { target = next; ++i; }
            else if (w == "-m") { ++i; }
            else if (w == "-s" || w == "-d" || w == "-i" || w == "--sport" || w == "--sports") { other = true; ++i; }
        }
        // A rule naming a source, destination, interface or source port is not for every sender. A
        // rule without destination ports is skipped too, so a protocol-wide accept does not count.
        // A missing "-p", or "all", serves both protocols.
        if (other || (!p.isEmpty() && p != proto && p != "all") || ports.isEmpty() || !portListCovers(ports, port))
            continue;
        // ufw-user-limit-accept lets the connection through, while ufw-user-limit is the chain
        // that refuses over the limit, so it counts as closed.
        if (target == "ACCEPT" || target == "ufw-user-limit-accept")
            return true;
        if (target == "DROP" || target == "REJECT" || target == "ufw-user-limit")
            return false;
    }
    return false;
}

bool HostFirewall::FirewalldListsPort(const QByteArray &ports, int port, int protocol)
{
    // Entries are "port/proto" or "from-to/proto", and one without a slash is skipped. For
    // example, "20000-20100/udp" holds UDP port 20034 but not TCP port 20034.
    for (const QByteArray &entry : ports.simplified().split(' ')) {
        const qsizetype slash = entry.indexOf('/');
        if (slash < 0 || entry.mid(slash + 1) != protocolName(protocol))
            continue;
        const QList<QByteArray> ends = entry.left(slash).split('-');
        bool ok1 = false, ok2 = true;
        const int from = ends.value(0).toInt(&ok1);
        const int to = ends.size() > 1 ? ends.value(1).toInt(&ok2) : from;
        if (ok1 && ok2 && from <= port && port <= to)
            return true;
    }
    return false;
}

HostFirewall::HostFirewall()
{
    // DUVO_FIREWALL_PATH and DUVO_UFW_ROOT move the probe away from this machine's tools (tests).
    const QString path = qEnvironmentVariableIsSet("DUVO_FIREWALL_PATH") ? qEnvironmentVariable("DUVO_FIREWALL_PATH")
                                                                         : qEnvironmentVariable("PATH");
    // Empty parts, such as from a leading or doubled ':', are dropped from the search path.
    FSearchPath = path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (qEnvironmentVariableIsSet("DUVO_UFW_ROOT"))
        FUfwRoot = qEnvironmentVariable("DUVO_UFW_ROOT");
}

HostFirewall::ToolResult HostFirewall::runTool(const QString &tool, const QStringList &arguments) const
{
    // ran stays false when the tool is not on the search path, does not start, runs past the
    // time-out or the output cap, or crashes.
    ToolResult result;
    const QString program = QStandardPaths::findExecutable(tool, FSearchPath);
    if (program.isEmpty())
        return result;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(FToolTimeoutMs))
        return result;
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    // Standard output is read while the tool runs, so a large ruleset cannot fill the pipe and
    // stall the tool until the time-out. Reading stops once more than 16 MiB has arrived.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < FToolTimeoutMs) {
        // At least 1 ms, so a nearly spent budget never turns into a zero wait that returns at
        // once.
        process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, FToolTimeoutMs - clock.elapsed())));
        output += process.readAllStandardOutput();
        if (output.size() > (16 << 20))
            break;
    }
    // A tool still running here has timed out or passed the output cap; it is killed and reported
    // as not run.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    // Picks up whatever arrived between the last read and the exit.
    output += process.readAllStandardOutput();
    result.ran = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = output;
    return result;
}

HRESULT HostFirewall::OpenProfile()
{
    // Clears the cached state so a second OpenProfile probes again from scratch. It always returns
    // FW_S_OK, even when no firewall is found and the kind stays None.
    FKind = Kind::None;
    FRules.clear();
    FRulesRead = false;
    FPortsFetched = false;

    const ToolResult state = runTool(QStringLiteral("firewall-cmd"), {QStringLiteral("--state")});
    // Firewalld is tried first and needs "running" exactly, after trimming. Its port list is
    // fetched later, on the first FindPort.
    if (state.ran && state.exitCode == 0 && state.output.trimmed() == "running") {
        FKind = Kind::Firewalld;
        return FW_S_OK;
    }
    QFile conf(FUfwRoot + QStringLiteral("/ufw.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        // At most 1 MiB of ufw.conf is read, and both the plain and the quoted form of the flag
        // count. When user.rules cannot be read, usually for lack of rights, FRulesRead stays
        // false and FindPort reports ports as open. FPortsFetched is set so FindPort never calls
        // firewall-cmd for ufw.
        for (const QByteArray &line : conf.read(1 << 20).split('\n')) {
            const QByteArray l = line.trimmed();
            if (l == "ENABLED=yes" || l == "ENABLED=\"yes\"") {
                FKind = Kind::Ufw;
                QFile rules(FUfwRoot + QStringLiteral("/user.rules"));
                if (rules.open(QIODevice::ReadOnly)) {
                    FRules = rules.read(16 << 20);
                    FRulesRead = true;
                }
                FPortsFetched = true;
                return FW_S_OK;
            }
        }
    }
    const ToolResult nft = runTool(QStringLiteral("nft"), {QStringLiteral("-j"), QStringLiteral("list"), QStringLiteral("ruleset")});
    // nftables counts only when an input chain actually drops. A ruleset that accepts everything
    // leaves the kind None, so every port counts as open.
    if (nft.ran && nft.exitCode == 0 && NftDropsInput(nft.output)) {
        FKind = Kind::Nftables;
        FRules = nft.output;
        FRulesRead = true;
        FPortsFetched = true;
    }
    return FW_S_OK;
}

HRESULT HostFirewall::FirewallEnabled(bool &on)
{
    // The off message is written here; the on message comes from WindowsFirewallIsOn.
    on = FKind != Kind::None;
    if (!on)
        out("No host firewall filters incoming connections here; if one is added, let UDP port 20034 and "
            "TCP port 62751 through it.\n");
    return FW_S_OK;
}

HRESULT HostFirewall::FindPort(int port, int protocol, bool &listed, bool &enabled)
{
    listed = enabled = false;
    // With no firewall in charge, every port counts as open.
    if (FKind == Kind::None) {
        listed = enabled = true;
        return FW_S_OK;
    }
    if (FKind == Kind::Firewalld && !FPortsFetched) {
        // Fetched once per profile. A failed firewall-cmd leaves FRulesRead false, so every port
        // counts as open until OpenProfile runs again.
        FPortsFetched = true;
        const ToolResult ports = runTool(QStringLiteral("firewall-cmd"), {QStringLiteral("--list-ports")});
        FRulesRead = ports.ran && ports.exitCode == 0;
        FRules = FRulesRead ? ports.output : QByteArray();
    }
    if (!FRulesRead) {
        out(format("Port %ld counts as open: the firewall's rules cannot be read without administrator rights.\n",
                   static_cast<long>(port)));
        listed = enabled = true;
        return FW_S_OK;
    }
    bool open = false;
    switch (FKind) {
    case Kind::Firewalld: open = FirewalldListsPort(FRules, port, protocol); break;
    case Kind::Ufw: open = UfwAcceptsPort(FRules, port, protocol); break;
    case Kind::Nftables: open = NftAcceptsPort(FRules, port, protocol); break;
    case Kind::None: open = true; break;
    }
    // A host firewall has no separate listed and enabled states, so both take the same answer.
    listed = enabled = open;
    return FW_S_OK;
}

HRESULT HostFirewall::AddPort(int port, int protocol, const QString &name)
{
    // Runs nothing. The default branch serves nftables and also None, although FindPort reports
    // every port open for None, so WindowsFirewallPortAdd never gets here then. The fixed
    // access-denied answer makes the caller write "Add failed: 0x80070005".
    const char *proto = protocolName(protocol);
    std::string command;
    switch (FKind) {
    case Kind::Firewalld:
        command = format("sudo firewall-cmd --permanent --add-port=%d/%s && sudo firewall-cmd --reload", port, proto);
        break;
    case Kind::Ufw:
        command = format("sudo ufw allow %d/%s", port, proto);
        break;
    default:
        command = format("sudo nft insert rule inet filter input %s dport %d accept", proto, port);
        break;
    }
    out(format("To open port %d (%s) an administrator runs: %s\n", port, name.toStdString().c_str(), command.c_str()));
    return FW_E_ACCESSDENIED;
}
} // namespace duvo

using namespace duvo;

HRESULT WindowsFirewallInitialize(FirewallBackend &backend, FirewallProfile &profile)
{
    // The profile holds only a pointer, so the backend must outlive it. Until OpenProfile succeeds
    // the pointer stays null, and every later call on this profile returns FW_E_OUTOFMEMORY.
    profile.backend = nullptr;
    const HRESULT hr = backend.OpenProfile();
    if (failed(hr)) {
        out(FirewallFailureLine("get_CurrentProfile", hr));
        return hr;
    }
    profile.backend = &backend;
    return hr;
}

void ReleaseFirewallProfile(FirewallProfile &profile)
{
    // Clearing the pointer makes a second release do nothing.
    if (profile.backend) {
        profile.backend->ReleaseProfile();
        profile.backend = nullptr;
    }
}

HRESULT WindowsFirewallIsOn(FirewallProfile &profile, bool &on)
{
    on = false;
    if (!profile.backend)
        return FW_E_OUTOFMEMORY;
    bool enabled = false;
    const HRESULT hr = profile.backend->FirewallEnabled(enabled);
    if (failed(hr)) {
        out(FirewallFailureLine("get_FirewallEnabled", hr));
        return hr;
    }
    on = enabled;
    if (on)
        out("The firewall is on.\n");
    return hr;
}

// Returns FW_S_OK on success even if the backend answered with a positive code, and writes exactly
// one enabled or disabled line.
HRESULT WindowsFirewallAppIsEnabled(FirewallProfile &profile, const QString &imagePath, bool &enabled)
{
    enabled = false;
    if (!profile.backend)
        return FW_E_OUTOFMEMORY;
    bool listed = false, on = false;
    const HRESULT hr = profile.backend->FindApp(imagePath, listed, on);
    if (failed(hr)) {
        out(FirewallFailureLine("get_AuthorizedApplications", hr));
        return hr;
    }
    enabled = listed && on;
    const std::string path = imagePath.toStdString();
    if (enabled)
        out(format("Authorized application %s is enabled in the firewall.\n", path.c_str()));
    else
        out(format("Authorized application %s is disabled in the firewall.\n", path.c_str()));
    return FW_S_OK;
}

HRESULT WindowsFirewallAddApp(FirewallProfile &profile, const QString &imagePath, const QString &name)
{
    bool enabled = false;
    HRESULT hr = WindowsFirewallAppIsEnabled(profile, imagePath, enabled);
    if (failed(hr)) {
        out(FirewallFailureLine("WindowsFirewallAppIsEnabled", hr));
        return hr;
    }
    // Already enabled: nothing is added and no further line is written.
    if (enabled)
        return hr;
    if (imagePath.isEmpty() || name.isEmpty()) {
        out(FirewallFailureLine("SysAllocString", FW_E_OUTOFMEMORY));
        return FW_E_OUTOFMEMORY;
    }
    // The backend is not null here: WindowsFirewallAppIsEnabled fails on a null backend, and that
    // failure returned above.
    hr = profile.backend->AddApp(imagePath, name);
    if (failed(hr)) {
        out(FirewallFailureLine("Add", hr));
        return hr;
    }
    out(format("Authorized application %s is now enabled in the firewall.\n", imagePath.toStdString().c_str()));
    return hr;
}

HRESULT WindowsFirewallPortIsEnabled(FirewallProfile &profile, int port, int protocol, bool &enabled)
{
    enabled = false;
    if (!profile.backend)
        return FW_E_OUTOFMEMORY;
    bool listed = false, on = false;
    const HRESULT hr = profile.backend->FindPort(port, protocol, listed, on);
    if (failed(hr)) {
        out(FirewallFailureLine("get_GloballyOpenPorts", hr));
        return hr;
    }
    // Writes exactly one open or not-open line. With HostFirewall, unreadable rules report open,
    // after the backend's own line explaining why.
    enabled = listed && on;
    if (enabled)
        out(format("Port %ld is open in the firewall.\n", static_cast<long>(port)));
    else
        out(format("Port %ld is not open in the firewall.\n", static_cast<long>(port)));
    return FW_S_OK;
}

HRESULT WindowsFirewallPortAdd(FirewallProfile &profile, int port, int protocol, const QString &name)
{
    bool enabled = false;
    HRESULT hr = WindowsFirewallPortIsEnabled(profile, port, protocol, enabled);
    if (failed(hr)) {
        out(FirewallFailureLine("WindowsFirewallPortIsEnabled", hr));
        return hr;
    }
    if (enabled)
        return hr;
    // The check is made only after the port is found closed, so an open port with an empty name
    // still succeeds.
    if (name.isEmpty()) {
        out(FirewallFailureLine("SysAllocString", FW_E_OUTOFMEMORY));
        return FW_E_OUTOFMEMORY;
    }
    // With HostFirewall this always fails with FW_E_ACCESSDENIED after printing the command, so
    // the success line below is written only by backends that really add the port.
    hr = profile.backend->AddPort(port, protocol, name);
    if (failed(hr)) {
        out(FirewallFailureLine("Add", hr));
        return hr;
    }
    out(format("Port %ld is now open in the firewall.\n", static_cast<long>(port)));
    return hr;
}
