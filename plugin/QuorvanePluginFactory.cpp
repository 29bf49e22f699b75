// The entry JUCE's VST client calls to make a plug-in instance. Compiled by each plug-in
// target only, where the build says which variant it is.
#include "plugin/QuorvaneAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
#if JucePlugin_IsSynth
    return new velmora::QuorvaneAudioProcessor(velmora::QuorvaneVariant::instrument);
#else
    return new velmora::QuorvaneAudioProcessor(velmora::QuorvaneVariant::effect);
#endif
}
