/*
 * Builds the markup texts for browse list items and tree nodes, each an icon tag followed by an
 * escaped name, and matches file names against search patterns. Folder names listed with a '!'
 * mark split into a name and a secure flag, which picks the folder icon. BrowseSearch scans a
 * record list in slices through step(), keeping the positions of files whose name matches the
 * search text in either of its two cased forms.
 */
#include "protocols/BrowseItems.h"
#include "protocols/DeviceFileOperations.h"
#include "protocols/ProtocolPane.h"

#include <algorithm>
#include <cctype>

namespace duvo {

namespace {
// A name or address from an instrument inside item markup: its "<", ">", "&" and '"' are
// written as entities, so the item shows them and its plain text gives the name back.
QString q(const std::string &s) { return EscapeItemText(QString::fromStdString(s)); }

// ASCII letters only; every other byte is kept as it is.
std::string lowerName(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}
} // namespace

// Only the first '!' counts and everything from it on is dropped: "RUNS!x" gives name "RUNS",
// secure.
ListedFolder SplitListedFolder(const std::string &listed)
{
    const size_t bang = listed.find('!');
    if (bang == std::string::npos)
        return {listed, false};
    return {listed.substr(0, bang), true};
}

QString FolderListItem(const ListedFolder &folder)
{
    return (folder.secure ? QStringLiteral("<IMG src=\"folder_information_ico\" align=\"bottom\"><ind x=\"24\">")
                          : QStringLiteral("<IMG src=\"folder_ico\" align=\"bottom\"><ind x=\"24\">")) +
           q(folder.name);
}

QString DocumentListItem(const std::string &file)
{
    return QStringLiteral("<IMG src=\"document_ico\" align=\"bottom\"><ind x=\"24\">") + q(file);
}

BrowseNodeKind BrowseNodeKindOf(const std::string &typeText)
{
    if (typeText == "SV cycler")
        return BrowseNodeKind::InstrumentOnly;
    if (typeText == "DUVO 24" || typeText == "DUVO 96")
        return BrowseNodeKind::InstrumentWithFolders;
    return BrowseNodeKind::None;
}

// Picture 13, 14 or 15 by instrument type; an unknown type gives an empty text. Both names go in
// one arg() call, so a '%' sequence in the address is not replaced again.
QString InstrumentNodeText(const std::string &ip, const std::string &id, const std::string &typeText)
{
    int picture = 0;
    if (typeText == "SV cycler")
        picture = 13;
    else if (typeText == "DUVO 24")
        picture = 14;
    else if (typeText == "DUVO 96")
        picture = 15;
    else
        return {};
    return QStringLiteral("<IMG SRC=\"idx:%1\" align=\"bottom\"> <B><FONT SIZE=\"10\">%2</FONT></B>"
                          "<FONT SIZE=\"8\"><B>  ID</B>: %3")
        .arg(picture)
        .arg(q(ip), q(id));
}

QString FolderNodeText(const ListedFolder &folder)
{
    return QStringLiteral("<IMG src=\"idx:%1\" align=\"bottom\"><ind x=\"24\">").arg(folder.secure ? 16 : 1) +
           q(folder.name);
}

QString FileNodeText(const std::string &file)
{
    return QStringLiteral("<IMG src=\"idx:17\" align=\"bottom\"><ind x=\"24\">") + q(file);
}

// Case-sensitive match of the whole name, '*' taking any run of characters and '?' exactly one.
// Example "a*c" against "abc": 'a' matches, the star sets the retry point to pattern 2 and name 2,
// 'c' fails on 'b', the retry moves to name 2 where 'c' matches, so the result is true.
bool WildcardMatch(const std::string &pattern, const std::string &name)
{
    size_t p = 0, n = 0;
    // Up to the first "*": every character equal or "?".
    while (n < name.size() && (p >= pattern.size() || pattern[p] != '*')) {
        if (p >= pattern.size() || (pattern[p] != name[n] && pattern[p] != '?'))
            return false;
        ++p;
        ++n;
    }
    // The name ran out before any star: only stars may remain in the pattern.
    if (n == name.size()) {
        while (p < pattern.size() && pattern[p] == '*')
            ++p;
        return p == pattern.size();
    }
    // From a "*": remember where to retry.
    size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            ++p;
            if (p == pattern.size())
                return true;  // a trailing "*" takes the rest
            starP = p;
            starN = n + 1;
        } else if (p < pattern.size() && (pattern[p] == name[n] || pattern[p] == '?')) {
            ++p;
            ++n;
        } else {
            // A mismatch after a star: the star takes one more character and the rest of the
            // pattern is tried from there.
            p = starP;
            n = starN++;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

BrowseSearch::BrowseSearch(const std::vector<VLMGRFILES_T> &records, const std::string &text)
    : FRecords(records), FUpper(UpperName(text)), FLower(lowerName(text))
{
}

// Resumable: each call tests at most count more records from FNext on, and FMatches gets the
// record positions in order.
void BrowseSearch::step(size_t count)
{
    const size_t end = std::min(FRecords.size(), FNext + count);
    for (; FNext < end; ++FNext) {
        const std::string &file = FRecords[FNext].file;
        if (WildcardMatch(FUpper, file) || WildcardMatch(FLower, file))
            FMatches.push_back(FNext);
    }
}

} // namespace duvo
