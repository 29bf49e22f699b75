#include "banks/VLSafeLauncher.h"

#include "foundation/VLPlatform.h"

namespace velmora
{

VLSafeLauncher::VLSafeLauncher(Spawner spawnerToUse, OpenerCheck check)
    : spawner(std::move(spawnerToUse)), openerCheck(std::move(check))
{
    if (!spawner)
        spawner = &VLPlatform::startDetached;
}

bool VLSafeLauncher::hasDesktopOpener() const
{
    return openerCheck ? openerCheck() : VLPlatform::hasDesktopOpener();
}

bool VLSafeLauncher::isSafeUrl(const juce::String& url)
{
    const juce::String lower = url.toLowerCase();
    int hostStart = 0;
    if (lower.startsWith("https://"))
        hostStart = 8;
    else if (lower.startsWith("http://"))
        hostStart = 7;
    else
        return false;
    if (url.length() <= hostStart || url[hostStart] == '/' || url[hostStart] == '?' ||
        url[hostStart] == '#')
        return false;
    for (const juce::juce_wchar c : url)
        if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029)
            return false;
    return true;
}

bool VLSafeLauncher::isSafeFile(const juce::File& file)
{
    return file != juce::File() &&
           VLPlatform::isFolderOrDocument(file.getFullPathName().toStdString());
}

bool VLSafeLauncher::openUrl(const juce::String& url) const
{
    if (!isSafeUrl(url))
        return false;
    return spawner(VLPlatform::desktopOpenCommand(url.toStdString()));
}

bool VLSafeLauncher::openFile(const juce::File& file) const
{
    if (!isSafeFile(file))
        return false;
    // A full path never begins with "-", so it cannot be taken for an option.
    return spawner(VLPlatform::desktopOpenCommand(file.getFullPathName().toStdString()));
}

bool VLSafeLauncher::spawnDetached(const std::vector<std::string>& argv)
{
    return VLPlatform::startDetached(argv);
}

} // namespace velmora
