#pragma once

#include "foundation/VLMap.h"
#include "foundation/VLString.h"

namespace velmora
{

/** A lookup table of command-line options, each a name with a text value, and one flag.

    A new parser has no options and the flag clear; whoever reads the command line fills it
    with addOption and setFlag.

    Not synchronised: filled once, then read by one thread at a time. */
class VLCommandLineParser
{
public:
    VLCommandLineParser() = default;
    virtual ~VLCommandLineParser();

    virtual bool getFlag() const;
    /** False when there is no option with that name (value unchanged); otherwise copies the
        option's value into value and returns true. */
    virtual bool getValue(const VLString& name, VLString& value) const;

    /** Adds the option when its name is not in the table yet; an existing entry stays. */
    void addOption(const VLString& name, const VLString& value);
    void setFlag(bool flag);

private:
    /** An option name, ordered byte by byte as VLString::lessThan orders strings. */
    struct OptionName
    {
        VLString text;
        bool operator<(const OptionName& other) const { return text.lessThan(other.text); }
    };

    VLMap<OptionName, VLString> options;
    bool flag = false;
};

} // namespace velmora
