// Writes the factory bank: every patch of quorvaneFactoryPatches() into its slot with its
// texts and a picture drawn here, under the bank metadata "Quorvane Factory".
//
//     quorvane_factory_bank <bank file>
//
// The bank is made beside the target and renamed over it, so a half-written bank is never
// installed.

#include "banks/VLBankFile.h"
#include "foundation/VLException.h"
#include "tools/QuorvaneFactoryPatches.h"
#include "tools/VLBankWriter.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>

using namespace velmora;

namespace
{

// The command line names one target, and main() hands it to writeFactoryBank(), which walks the
// patch list once. The index in that list is both the slot a patch is stored in and the seed of
// its picture, so reordering the list moves patches and redraws their pictures. Each step reports
// through a bool that ends the loop at the first failure, while a VLException passes straight up
// to main(). Only a complete bank reaches the rename.
constexpr int kPictureSize = 96;

/** The patch's picture: its two colours as a gradient with its motif drawn over it. */
juce::Image drawPicture(const QuorvaneFactoryPatch& patch, int seed)
{
    // The image is cleared to transparent first, so the corners outside the rounded rectangle stay
    // see-through. The software image type keeps the pixels in ordinary memory rather than in a
    // platform's native image.
    juce::Image image(juce::Image::ARGB, kPictureSize, kPictureSize, true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    const auto size = static_cast<float>(kPictureSize);
    g.setGradientFill(juce::ColourGradient(juce::Colour(patch.colourA), 0.0f, 0.0f,
                                           juce::Colour(patch.colourB), size, size, false));
    g.fillRoundedRectangle(0.0f, 0.0f, size, size, 10.0f);
    g.setColour(juce::Colours::white.withAlpha(0.85f));
    const float mid = size / 2.0f;
    juce::Path figure;
    switch (patch.motif)
    {
    // The seed sets the frequency: over the 80 pixels drawn, seed 0 gives 80 * 0.08 = 6.4 radians,
    // about one cycle, and seed 2 gives about three.
    case QuorvaneFactoryPatch::wave:
        figure.startNewSubPath(8.0f, mid);
        for (int x = 8; x <= kPictureSize - 8; ++x)
            figure.lineTo(static_cast<float>(x),
                          mid - 24.0f * std::sin(static_cast<float>(x - 8) * 0.08f *
                                                 static_cast<float>(1 + seed % 3)));
        g.strokePath(figure, juce::PathStrokeType(3.0f));
        break;
    case QuorvaneFactoryPatch::steps:
        for (int k = 0; k < 8; ++k)
        {
            // Heights run from 10 to 60. As 7 and 11 share no factor, the eight bars all differ:
            // with seed 5, bar 0 is 10 + 3 * 5 = 25 high and bar 1 is 10 + 10 * 5 = 60.
            const float height = 10.0f + static_cast<float>((k * 7 + seed * 5) % 11) * 5.0f;
            g.fillRect(10.0f + static_cast<float>(k) * 10.0f, size - 12.0f - height, 7.0f,
                       height);
        }
        break;
    case QuorvaneFactoryPatch::burst:
        for (int k = 0; k < 16; ++k)
        {
            const float angle = static_cast<float>(k) * juce::MathConstants<float>::twoPi / 16.0f;
            // Reach is 18 to 39, inside the 48 pixels from centre to edge.
            const float reach = 18.0f + static_cast<float>((k * 5 + seed) % 4) * 7.0f;
            g.drawLine(mid, mid, mid + reach * std::cos(angle), mid + reach * std::sin(angle),
                       2.5f);
        }
        break;
    case QuorvaneFactoryPatch::arc:
        figure.startNewSubPath(10.0f, size - 14.0f);
        figure.quadraticTo(mid, 4.0f + static_cast<float>(seed % 4) * 6.0f, size - 10.0f,
                           size - 14.0f);
        g.strokePath(figure, juce::PathStrokeType(4.0f));
        break;
    case QuorvaneFactoryPatch::rings:
        for (int k = 1; k <= 4; ++k)
        {
            // The outermost ring has a radius of at most 4 * 10 = 40, so it also fits.
            const float radius = static_cast<float>(k) * (8.0f + static_cast<float>(seed % 3));
            g.drawEllipse(mid - radius, mid - radius, 2.0f * radius, 2.0f * radius, 2.0f);
        }
        break;
    }
    return image;
}

// Shared by the bank's record and the patches' records: author and creation time come from
// QuorvaneFactoryBank for all of them.
VLSmartPtr<VLMetaData> metadata(const char* name, const char* description,
                                const juce::Image& picture)
{
    VLSmartPtr<VLMetaData> meta(new VLMetaData());
    meta->setName(name);
    meta->setAuthor(QuorvaneFactoryBank::author);
    meta->setDescription(description);
    meta->setCreationTime(QuorvaneFactoryBank::madeAt);
    meta->setImageChunk(imageToChunk(picture));
    return meta;
}

bool writeFactoryBank(const juce::File& target)
{
    // A sibling shares the target's folder, so the final move stays within one directory. A
    // leftover from an interrupted run is deleted before the new bank is created.
    const juce::File temporary = target.getSiblingFile(target.getFileName() + ".tmp");
    temporary.deleteFile();
    bool written = false;
    {
        VLBankFile bank;
        if (bank.createEmptyBank(temporary) != 1)
            return false;
        const auto& patches = quorvaneFactoryPatches();
        // The bank borrows the first patch's colours and motif, but seed 7 gives its wave two
        // cycles where slot 0 has one.
        const VLSmartPtr<VLMetaData> bankRecord =
            metadata(QuorvaneFactoryBank::name, QuorvaneFactoryBank::description,
                     drawPicture(patches.front(), 7));
        bankRecord->setUuid(VLUuid(QuorvaneFactoryBank::identity));
        written = bank.writeBankMetadata(bankRecord);
        for (std::size_t slot = 0; slot < patches.size() && written; ++slot)
        {
            const QuorvaneFactoryPatch& patch = patches[slot];
            // A patch whose routes the builder refused throws from build() and ends in main()'s
            // handler; the null check covers a build that returns nothing.
            const VLSmartPtr<VLRiffPacker> tree = patch.build();
            if (tree.isNull())
            {
                std::fprintf(stderr, "patch %s built nothing\n", patch.name);
                return false;
            }
            written = VLBankWriter::writeSlot(
                bank, static_cast<std::int32_t>(slot), VLBankWriter::slotBytes(tree),
                metadata(patch.name, patch.description,
                         drawPicture(patch, static_cast<int>(slot))));
        }
        // The bank is closed, and destroyed at the end of this block, before its file is moved.
        bank.close();
    }
    // The move is tried only when every write succeeded, so a failed write leaves an existing
    // target as it was.
    if (!written || !temporary.moveFileTo(target))
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}

} // namespace

// Exit status is 0 for a written bank, 1 for a failed write and 2 for wrong usage.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <bank file>\n", argv[0]);
        return 2;
    }
    // A relative argument is resolved against the working directory; an absolute path is taken as
    // it is.
    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    try
    {
        if (!writeFactoryBank(target))
        {
            std::fprintf(stderr, "could not write %s\n", target.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    catch (const VLException& e)
    {
        std::fprintf(stderr, "could not write %s: %s\n", target.getFullPathName().toRawUTF8(),
                     e.getMessage()->cStr());
        return 1;
    }
    std::printf("Wrote %d patches into %s\n", static_cast<int>(quorvaneFactoryPatches().size()),
                target.getFullPathName().toRawUTF8());
    return 0;
}
