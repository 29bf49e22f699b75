/*
 * Looks up command-line options by name and holds one flag beside them.
 */
#include "foundation/VLCommandLineParser.h"

namespace velmora
{

VLCommandLineParser::~VLCommandLineParser() = default;

bool VLCommandLineParser::getFlag() const
{
    return flag;
}

bool VLCommandLineParser::getValue(const VLString& name, VLString& value) const
{
    if (options.isEmpty())
        return false;
    // The name is wrapped because the map orders its keys by the comparison defined on OptionName.
    const VLString* found = options.find(OptionName{name});
    if (found == nullptr)
        return false;
    value.assign(*found);
    return true;
}

void VLCommandLineParser::addOption(const VLString& name, const VLString& value)
{
    options.insert(OptionName{name}, value);
}

void VLCommandLineParser::setFlag(bool newFlag)
{
    flag = newFlag;
}

} // namespace velmora
