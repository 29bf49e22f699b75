#include "banks/VLBankFileFinder.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

namespace velmora
{
namespace
{

namespace fs = std::filesystem;

fs::path nativePath(const juce::File& file)
{
    return fs::u8path(file.getFullPathName().toStdString());
}

juce::File fileOf(const fs::path& path)
{
    return juce::File(juce::String::fromUTF8(path.u8string().c_str()));
}

} // namespace

juce::File VLBankFileFinder::realFile(const juce::File& file)
{
    if (file == juce::File())
        return file;
    std::error_code error;
    const fs::path real = fs::weakly_canonical(nativePath(file), error);
    return error ? file : fileOf(real);
}

juce::Array<juce::File> VLBankFileFinder::findFiles(const juce::File& folder,
                                                    const juce::String& wildcard)
{
    juce::Array<juce::File> found;
    std::error_code error;
    const fs::path root = fs::canonical(nativePath(folder), error);
    if (error || !fs::is_directory(root, error))
        return found;

    const bool ignoreCase = !juce::File::areFileNamesCaseSensitive();
    std::set<fs::path> seenFolders{root};
    std::set<fs::path> seenFiles;
    // Folders still to search, the next one last.
    std::vector<fs::path> pending{root};
    while (!pending.empty())
    {
        const fs::path current = pending.back();
        pending.pop_back();

        std::vector<fs::path> entries;
        fs::directory_iterator it(current, fs::directory_options::skip_permission_denied, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error))
            entries.push_back(it->path());
        error.clear();
        std::sort(entries.begin(), entries.end());

        std::vector<fs::path> subfolders;
        for (const fs::path& entry : entries)
        {
            // The status of what a link points to: a link counts as its target.
            const fs::file_status status = fs::status(entry, error);
            if (error)
            {
                error.clear();
                continue;
            }
            if (fs::is_directory(status))
            {
                const fs::path real = fs::canonical(entry, error);
                if (!error && seenFolders.insert(real).second)
                    subfolders.push_back(real);
                error.clear();
                continue;
            }
            const juce::String name = juce::String::fromUTF8(entry.filename().u8string().c_str());
            if (!fs::is_regular_file(status) || !name.matchesWildcard(wildcard, ignoreCase))
                continue;
            const fs::path real = fs::canonical(entry, error);
            if (!error && seenFiles.insert(real).second)
                found.add(fileOf(real));
            error.clear();
        }
        // Searched in name order: the first subfolder is taken next.
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
    return found;
}

} // namespace velmora
