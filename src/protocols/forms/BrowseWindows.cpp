/*
 * Keeps one factory per manager window in a function-local static, made on first use and shared by
 * every caller that assigns or reads it. ShowDeviceProtocol converts the fetched fields to QString
 * and hands them to ViewProtocol.
 */
#include "protocols/forms/BrowseWindows.h"
#include "mainwindow/forms/AreaWindows.h"

namespace duvo {

IpWindowFactory &LoadProtoDskFormFactory()
{
    static IpWindowFactory factory;
    return factory;
}

IpWindowFactory &CopyProtocolFormFactory()
{
    static IpWindowFactory factory;
    return factory;
}

void ShowDeviceProtocol(QWidget *owner, const std::string &protocolXml, const std::string &name,
                        const std::string &folder, const std::string &ip)
{
    ViewProtocol(owner, {QString::fromStdString(protocolXml), true, QString(), QString::fromStdString(name),
                         QString::fromStdString(folder), QString::fromStdString(ip)});
}

} // namespace duvo
