/*
 * Implements the folder and protocol file operations that windows run on an instrument, plus the
 * name helpers they share. Every operation first normalises and checks its folder and file texts,
 * answers reserved names with success and no command, and only then sends through the window's
 * client with SendInstrumentCommand and parses the reply with the matching *_Ret_Doc reader.
 * FetchProtocol fills the object's FetchedProtocol, and the fetched-protocol LoadProtocolToDevice
 * overloads send and release it, so a fetch must come before such a load. Deletes and folder
 * removal go through passwordCheck, which prompts until the right password or a cancel.
 */
#include "protocols/DeviceFileOperations.h"

#include "common/Prompts.h"
#include "link/CommandDocs.h"
#include "link/NetCommand.h"
#include "protocols/CyclerStepList.h"

#include <algorithm>
#include <climits>

namespace duvo {

namespace {

// The upper-cased file names IsServiceProtocol matches exactly; a service protocol is reserved
// only inside SYSTEM.
const char *const ServiceProtocols[] = {"VALIDAT", "SERV1", "SERV2", "SERV3", "CALIBR", "BURNIN", "LIFETES"};

// Attribute name under which GetAttr and SetAttr read and write a folder's password.
const char *const PasswordAttribute = "password";

// A file name that names one file of the folder: a "/" or "\" in it would point the
// instrument at another folder, past the reserved names, and ".." at the folder itself; a
// name longer than the instruments' file names is no protocol of theirs.
bool plainFileName(const std::string &file)
{
    return IsPlainProtocolName(file);
}

// A folder text that is sent as it stands (the clone's and the virtual data file's loads):
// its normalised name must be plain, and the text may only add one leading "/" to it.
bool plainWholeFolder(const std::string &folder)
{
    // Example: "/DATA" gives "DATA" and passes as "/" + name; "X/DATA" also normalises to "DATA"
    // but equals neither form, so it is refused.
    const std::string name = NormalFolderName(folder);
    return IsPlainFolderName(name) && (folder == name || folder == "/" + name);
}

// SYSTEM with a service protocol, SHARED with DEFAULT (upper-cased names).
bool reservedProtocol(const std::string &upperFolder, const std::string &upperFile)
{
    // Narrower than WholeCopyLoadSkipsProtocol: here only the service protocols of SYSTEM count,
    // so other SYSTEM files still go through the plain-name checks and a load.
    return (upperFolder == "SYSTEM" && IsServiceProtocol(upperFile))
        || (upperFolder == "SHARED" && upperFile == "DEFAULT");
}

// Only ASCII upper-case letters pass, so a lower-case letter is refused unless the caller
// upper-cases first, as TypedNameText does.
bool nameCharacter(QChar c, bool blankAllowed)
{
    const char16_t u = c.unicode();
    return u == '-' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (blankAllowed && u == ' ');
}

QString display(const std::string &text) { return QString::fromStdString(text); }

// FetchedProtocol::Size is an int, so a reply longer than INT_MAX is recorded as INT_MAX.
int replyLength(const std::string &reply)
{
    return static_cast<int>(std::min<size_t>(reply.size(), INT_MAX));
}

} // namespace

// ---- Names ------------------------------------------------------------------------------

std::string NormalFolderName(const std::string &folder)
{
    // Only the first "/" counts; a text without one, such as "DATA", comes back unchanged.
    const size_t slash = folder.find('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

std::string UpperName(const std::string &text)
{
    // Only bytes 'a' to 'z' change, so multi-byte characters pass through as they are.
    std::string out = text;
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool IsReservedFolder(const std::string &upperFolder)
{
    return upperFolder == "SYSTEM" || upperFolder == "SHARED" || upperFolder == "RECENT";
}

bool IsServiceProtocol(const std::string &upperFile)
{
    return std::any_of(std::begin(ServiceProtocols), std::end(ServiceProtocols),
                       [&upperFile](const char *name) { return upperFile == name; });
}

bool DeleteKeepsProtocol(const std::string &folder, const std::string &file)
{
    // The folder is normalised and upper-cased before the test, so "/recent" or "Shared" match as
    // well.
    const std::string upperFolder = UpperName(NormalFolderName(folder));
    return reservedProtocol(upperFolder, UpperName(file)) || upperFolder == "RECENT";
}

bool WholeCopyLoadSkipsProtocol(const std::string &folder, const std::string &file)
{
    // Unlike reservedProtocol, every file of SYSTEM is skipped here, not only the service
    // protocols.
    const std::string upperFolder = UpperName(NormalFolderName(folder));
    // DEFAULT in SHARED is never written, however the file spells it.
    return upperFolder == "SYSTEM" || upperFolder == "RECENT"
        || (upperFolder == "SHARED" && UpperName(file) == "DEFAULT");
}

QString NameEditChange(const QString &text)
{
    if (text.isEmpty())
        return text;
    // A single refused character empties the text; a blank is refused here, so a name can never
    // start with one.
    if (text.size() == 1)
        return nameCharacter(text.at(0), false) ? text : QString();
    // Example: "AB?" becomes "AB", while "A?B" stays whole, since only the last character is
    // tested.
    return nameCharacter(text.back(), true) ? text : text.left(text.size() - 1);
}

QString TypedNameText(const QString &typed, int maxLength)
{
    QString text;
    for (const QChar c : typed) {
        // Room is checked before a character is added and a refused character is dropped again, so
        // it uses no room: "A?B" with maxLength 2 yields "A", "A", then "AB".
        if (text.size() >= maxLength)
            break;
        text = NameEditChange(text + c.toUpper());
    }
    return text;
}

QString ListItemPlainText(const QString &itemText)
{
    QString out;
    out.reserve(itemText.size());
    // A "<" opens a tag that lasts to the next ">"; a tag never closed drops the rest of the text.
    bool inTag = false;
    for (const QChar c : itemText) {
        if (inTag) {
            if (c == u'>')
                inTag = false;
        } else if (c == u'<') {
            inTag = true;
        } else {
            out += c;
        }
    }
    // Without any "&" there is no entity to turn back, so the replacements are skipped.
    if (!out.contains(u'&'))
        return out;
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    out.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // "&amp;" goes last so that "&amp;lt;" ends as the text "&lt;" rather than "<".
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out;
}

int FindListItem(const QStringList &items, const QString &name)
{
    // Linear scan; on duplicate names the earliest item wins.
    for (int i = 0; i < items.size(); ++i)
        if (ListItemPlainText(items.at(i)) == name)
            return i;
    return -1;
}

// ---- Listings -----------------------------------------------------------------------------

int DeviceFileOperations::ListDeviceFolders(const std::string &ip, int &count, std::vector<std::string> &list,
                                            FolderListing listing)
{
    // The list is only appended to, never cleared, so a caller's earlier names stay in front of
    // the new ones.
    FolderNameTable folders;
    const NetReply r = SendInstrumentCommand(FClient, ip, DirFolders_doc(), "DirFolders");
    if (!r.ok) {
        count = -1;
        return count;
    }
    int n = 0;
    bool ok = false;
    DirFolders_Ret_Doc(r.text, folders, n, ok);
    if (!ok) {
        count = -1;
        return count;
    }
    for (int i = 0; i < folders.Count; ++i) {
        const std::string &name = folders.Names[static_cast<size_t>(i)];
        // A skipped RECENT leaves count at the reply's figure, so the list can hold one name fewer
        // than count.
        if (listing == FolderListing::WithoutRecent && name == "RECENT")
            continue;
        list.push_back(name);
    }
    count = n;
    return count;
}

int DeviceFileOperations::ListDeviceFiles(const std::string &ip, const std::string &folder, int &count,
                                          std::vector<std::string> &list)
{
    FileNameTable files;
    // The folder text is checked whole here and then sent unnormalised, so "/DATA" and "DATA" both
    // reach the instrument as typed.
    if (!plainWholeFolder(folder)) {
        count = -1;
        return count;
    }
    const NetReply r = SendInstrumentCommand(FClient, ip, DirFiles_doc(folder), "DirFiles");
    if (!r.ok) {
        count = -1;
        return count;
    }
    int n = 0;
    bool ok = false;
    DirFiles_Ret_Doc(r.text, files, n, ok);
    if (!ok) {
        count = -1;
        return count;
    }
    for (int i = 0; i < files.Count; ++i)
        list.push_back(files.Names[static_cast<size_t>(i)]);
    count = n;
    return count;
}

// ---- Fetch and load -----------------------------------------------------------------------

int DeviceFileOperations::FetchProtocol(const std::string &ip, const std::string &folder, const std::string &file)
{
    const std::string name = NormalFolderName(folder);
    if (!IsPlainFolderName(name) || !plainFileName(file)) {
        // Bad names drop any earlier fetched protocol before anything is sent.
        FFetched.release();
        return 0;
    }
    const NetReply r = SendInstrumentCommand(FClient, ip, GetProtocol_doc(name, file),
                                             NetCommandCall("GetProtocol").plainTitle());
    // Released after every send, so a failed fetch never leaves the previous protocol held.
    FFetched.release();
    if (!r.ok)
        return 0;
    // Size is taken from the raw reply before it is parsed.
    FFetched.Size = replyLength(r.text);
    std::string replyFolder, replyFile, protocol;
    bool ok = false;
    GetProtocol_Ret_Doc(r.text, replyFolder, replyFile, protocol, ok);
    if (!ok) {
        // Nothing of a reply that could not be read stays in the window.
        Prompts::error(display(r.statusMessage), QStringLiteral("Error GetProtocol_Ret_Doc"));
        return 0;
    }
    FFetched.Folder = replyFolder;
    FFetched.File = replyFile;
    FFetched.Protocol = std::move(protocol);
    return 1;
}

int DeviceFileOperations::loadProtocol(const std::string &ip, const std::string &folder, const std::string &file,
                                       const std::string &protocol, bool releaseFetched, bool readableOnly)
{
    // A protocol the instrument would lose or refuse never goes out.
    if (readableOnly && !IsLoadableProtocol(protocol))
        return 0;
    const NetReply r = SendInstrumentCommand(FClient, ip, LoadProtocol_doc(folder, file, protocol),
                                             NetCommandCall("LoadProtocol").plainTitle());
    // Once the command went out, the fetched protocol is spent, whatever came back.
    if (releaseFetched)
        FFetched.release();
    if (!r.ok)
        return 0;
    std::string replyFolder, replyFile;
    bool ok = false;
    // Success needs a reply the LoadProtocol reader accepts; the folder and file it returns are
    // not compared with the request.
    LoadProtocol_Ret_Doc(r.text, replyFolder, replyFile, ok);
    if (!ok) {
        Prompts::error(display(r.statusMessage), QStringLiteral("Error LoadProtocol_Ret_Doc"));
        return 0;
    }
    return 1;
}

int DeviceFileOperations::LoadProtocolToDevice(const std::string &ip, const std::string &folder,
                                               const std::string &file)
{
    // Checked first, so with nothing fetched even a reserved name gives 0.
    if (!FFetched.held())
        return 0;
    const std::string name = NormalFolderName(folder);
    if (reservedProtocol(UpperName(name), UpperName(file)))
        return 1;
    if (!plainFileName(file) || !IsPlainFolderName(name))
        return 0;
    // A copy, because loadProtocol releases FFetched after sending while the document is still
    // passed on.
    const std::string protocol = *FFetched.Protocol;
    return loadProtocol(ip, name, file, protocol, true, true);
}

int DeviceFileOperations::LoadProtocolToDevice(const std::string &ip, const std::string &folder,
                                               const std::string &file, const std::string &protocol)
{
    // An empty document fails before the reserved-name test, so it gives 0 even for a reserved
    // name.
    if (protocol.empty())
        return 0;
    const std::string name = NormalFolderName(folder);
    if (reservedProtocol(UpperName(name), UpperName(file)))
        return 1;
    if (!plainFileName(file) || !IsPlainFolderName(name))
        return 0;
    return loadProtocol(ip, name, file, protocol, false, true);
}

int DeviceFileOperations::LoadProtocolToDevice(const std::string &targetIp)
{
    // The skip test comes before held(), so a reserved folder or file counts as loaded even when
    // nothing is fetched.
    if (WholeCopyLoadSkipsProtocol(FFetched.Folder, FFetched.File))
        return 1;
    if (!FFetched.held() || !plainFileName(FFetched.File) || !plainWholeFolder(FFetched.Folder))
        return 0;
    // Copied out of FFetched, since loadProtocol releases it while these values are still in use;
    // readableOnly is false, so the clone copy skips the IsLoadableProtocol check.
    const std::string folder = FFetched.Folder, file = FFetched.File, protocol = *FFetched.Protocol;
    return loadProtocol(targetIp, folder, file, protocol, true, false);
}

int DeviceFileOperations::LoadProtocolToDevice(const std::string &ip, const std::string &folder,
                                               const std::string &file, const std::string &protocol, int size)
{
    (void)size;  // the request holds the whole document, whatever the file says of its size
    if (WholeCopyLoadSkipsProtocol(folder, file))
        return 1;
    // Both texts must be non-empty and plain and go out as given; the document must be non-empty
    // and still passes the reader check in loadProtocol.
    if (folder.empty() || file.empty() || protocol.empty() || !plainFileName(file) || !plainWholeFolder(folder))
        return 0;
    return loadProtocol(ip, folder, file, protocol, false, true);
}

// ---- Passwords ----------------------------------------------------------------------------

int DeviceFileOperations::passwordCheck(const std::string &ip, const std::string &upperFolder)
{
    const NetReply r = SendInstrumentCommand(FClient, ip, GetAttr_doc(upperFolder, PasswordAttribute), "GetAttr");
    // A failed GetAttr or an unreadable reply fails the check without prompting.
    if (!r.ok)
        return 0;
    std::string password;
    bool ok = false;
    GetAttr_Ret_Doc(r.text, password, ok);
    if (!ok)
        return 0;
    // An empty password marks an unprotected folder, which passes without a prompt.
    if (password.empty())
        return 1;
    // The prompt stays until the right password is typed or the user gives up: a wrong one
    // brings it back without a word.
    PromptRequest request;
    request.kind = PromptKind::Input;
    request.title = QStringLiteral("Secure Folder: ") + display(upperFolder);
    request.text = QStringLiteral("Enter Password");
    request.password = true;
    request.buttons = Ok | Cancel;
    // The edit takes the four characters of a password made here; a longer password (set by
    // another tool) gets room for all of its characters, or the folder could never be opened.
    const int room = std::max<int>(FolderPasswordLength, static_cast<int>(std::min<size_t>(password.size(), 64)));
    // The real service shows the password prompt, which knows the password and closes with
    // Ok only for it; a scripted service answers as planned and the loop below checks.
    request.expectedPassword = display(password);
    request.maxLength = room;
    for (;;) {
        const PromptAnswer answer = Prompts::instance().ask(request);
        if (answer.button != Ok)
            return 0;
        // The answer goes through the same edit rule and length as typing, so characters the edit
        // would refuse are dropped before the comparison.
        if (TypedNameText(answer.value, room).toStdString() == password)
            return 1;
    }
}

int DeviceFileOperations::CheckFolderPassword(const std::string &ip, const std::string &folder)
{
    const std::string upperFolder = UpperName(NormalFolderName(folder));
    // Reserved folders have no password to check and pass without a command.
    if (IsReservedFolder(upperFolder))
        return 1;
    if (!IsPlainFolderName(upperFolder))
        return 0;
    return passwordCheck(ip, upperFolder);
}

int DeviceFileOperations::SetFolderPassword(const std::string &ip, const std::string &folder,
                                            const std::string &password)
{
    const std::string upperFolder = UpperName(NormalFolderName(folder));
    if (IsReservedFolder(upperFolder))
        return 1;
    if (!IsPlainFolderName(upperFolder))
        return 0;
    // The password goes out as given, with no length or character check here.
    return sendPlain(ip, SetAttr_doc(upperFolder, PasswordAttribute, password), "Set Password");
}

// ---- Delete, make, remove -----------------------------------------------------------------

int DeviceFileOperations::sendPlain(const std::string &ip, const std::string &request, const char *label)
{
    // Success means only that the send and its status check passed; no reply document is read.
    return SendInstrumentCommand(FClient, ip, request, NetCommandCall(label).plainTitle()).ok ? 1 : 0;
}

int DeviceFileOperations::DeleteDeviceProtocol(const std::string &ip, const std::string &folder,
                                               const std::string &file)
{
    // Tested before the name checks, so every file of RECENT counts as deleted, whatever its name.
    if (DeleteKeepsProtocol(folder, file))
        return 1;
    const std::string upperFolder = UpperName(NormalFolderName(folder));
    const std::string upperFile = UpperName(file);
    if (!plainFileName(file) || !IsPlainFolderName(upperFolder))
        return 0;
    // A cancelled prompt, or a GetAttr that fails, stops the delete before DelFile is sent.
    if (!passwordCheck(ip, upperFolder))
        return 0;
    // Both names are sent upper-cased.
    return sendPlain(ip, DelFile_doc(upperFolder, upperFile), "DelFile");
}

int DeviceFileOperations::RemoveDeviceFolder(const std::string &ip, const std::string &folder)
{
    const std::string upperFolder = UpperName(NormalFolderName(folder));
    if (IsReservedFolder(upperFolder))
        return 1;
    if (!IsPlainFolderName(upperFolder))
        return 0;
    if (!passwordCheck(ip, upperFolder))
        return 0;
    return sendPlain(ip, RemoveFolder_doc(upperFolder), "RemoveFolder");
}

int DeviceFileOperations::MakeDeviceFolder(const std::string &ip, const std::string &folder, bool secure,
                                           const std::string &password)
{
    const std::string upperFolder = UpperName(NormalFolderName(folder));
    if (IsReservedFolder(upperFolder))
        return 1;
    if (!IsPlainFolderName(upperFolder))
        return 0;
    // Made before the password is set; a failed MakeFolder sends no password.
    if (!sendPlain(ip, MakeFolder_doc(upperFolder), "MakeFolder"))
        return 0;
    if (!secure)
        return 1;
    // The folder stays made when its password cannot be set; the caller hears of a failure.
    return sendPlain(ip, SetAttr_doc(upperFolder, PasswordAttribute, password), "MakeFolder Password");
}

int DeviceFileOperations::CopyDeviceFolder(const std::string &targetIp, const std::string &folder,
                                           const std::string &sourceIp)
{
    const std::string upperFolder = UpperName(NormalFolderName(folder));
    if (IsReservedFolder(upperFolder))
        return 1;
    if (!IsPlainFolderName(upperFolder))
        return 0;
    // The source's password is read without a prompt and, even when empty, is written to the new
    // folder, so the target ends unprotected exactly when the source is.
    const NetReply source = SendInstrumentCommand(FClient, sourceIp, GetAttr_doc(upperFolder, PasswordAttribute),
                                                  "GetAttr");
    if (!source.ok)
        return 0;
    std::string password;
    bool ok = false;
    GetAttr_Ret_Doc(source.text, password, ok);
    if (!ok)
        return 0;
    if (!sendPlain(targetIp, MakeFolder_doc(upperFolder), "MakeFolder"))
        return 0;
    return sendPlain(targetIp, SetAttr_doc(upperFolder, PasswordAttribute, password), "MakeFolder Password");
}

} // namespace duvo
