/*
 * Applies the plain-name rule to names from outside: cuts a name at its first "!", refuses empty,
 * ".", any "..", slashes, backslashes and control characters, and bounds a name's length in bytes.
 */
#include "link/InstrumentNames.h"

namespace duvo {

std::string CutSecureMark(const std::string &name)
{
    const size_t bang = name.find('!');
    // Without a "!" the name comes back whole; "NAME!" gives "NAME", and "!X" gives an empty name,
    // which IsPlainName refuses.
    return bang == std::string::npos ? name : name.substr(0, bang);
}

bool IsPlainName(const std::string &name)
{
    // ".." is refused anywhere, so "a..b" fails too.
    if (name.empty() || name == "." || name.find("..") != std::string::npos)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto u = static_cast<unsigned char>(name[i]);
        if (u == '/' || u == '\\' || u < 0x20 || u == 0x7f)
            return false;
        // U+0080 to U+009F, the control characters above ASCII, in UTF-8.
        if (u == 0xc2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9f)
                return false;
        }
    }
    return true;
}

bool IsPlainInstrumentName(const std::string &name, int maxLength)
{
    // Length counts bytes, so a two-byte UTF-8 character uses two.
    return name.size() <= static_cast<size_t>(maxLength) && IsPlainName(name);
}

} // namespace duvo
