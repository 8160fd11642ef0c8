#pragma once
// The one rule for folder and protocol names that come from outside (a protocol file, a
// virtual data file's row, an instrument's listing or reply, a typed field) before they go
// into a command. After the folder text is normalised (everything up to the first "/"
// dropped) and the secure mark "!" cut off, a name is plain when it is not empty, is not "."
// and holds neither "..", "/", "\" nor a control character. A name such as
// "SYSTEM/../SYSTEM" or ".." would otherwise pass the reserved-name rules and reach another
// folder, or the folder itself.
//
// A protocol name is also held to the instruments' width (MaxFileNameLength): a longer one is
// no protocol name, wherever it comes from.
//
// The operations refuse a name that is not plain as they refuse a reserved one: no command
// goes out. Readers of files also hold names to the instruments' widths.

#include <string>

namespace duvo {

constexpr int MaxFolderNameLength = 12;
constexpr int MaxFileNameLength = 8;

// The name up to its first "!" (a secure folder is listed as "NAME!").
std::string CutSecureMark(const std::string &name);
// The rule above (any length).
bool IsPlainName(const std::string &name);
// A plain name of at most maxLength bytes.
bool IsPlainInstrumentName(const std::string &name, int maxLength);
// A protocol (file) name that may go into a command: plain, at most MaxFileNameLength bytes.
inline bool IsPlainProtocolName(const std::string &name) { return IsPlainInstrumentName(name, MaxFileNameLength); }

} // namespace duvo
