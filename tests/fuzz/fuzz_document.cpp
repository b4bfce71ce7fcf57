// The state and preset document reader: an input is a host state (the
// binary form) when it starts with its magic number, else a document's
// bytes. What passes the gate goes on as a preset does: the applicability
// check and the embedded user sources unpacked into the user sources folder.

#include "content/DocumentGate.h"
#include "content/PresetDocument.h"
#include "content/PresetManager.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vost::fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto outcome = size >= 4 && juce::ByteOrder::littleEndianInt (data) == 0x21324356 ? vost::documentgate::readHostState (data, size)
                                                                                       : vost::documentgate::readBytes (data, size);
    if (! outcome)
        return 0;
    const auto& document = *outcome.document;
    if (! vost::presetdoc::isApplicable (document) || vost::presetdoc::checkEmbeddedSources (document).isNotEmpty())
        return 0;
    const juce::File sources (vost::PresetManager::getUserSourcesPath());
    for (const auto* models : document.getChildWithTagNameIterator ("models"))
        for (const auto* model : models->getChildWithTagNameIterator ("user_model"))
            vost::presetdoc::extractUserModel (model->getStringAttribute ("name"), model->getAllSubText(), sources);
    vost::fuzz::clearHome();
    return 0;
}
