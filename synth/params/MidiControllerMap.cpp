/*
 * Keeps two maps, one for each lookup direction, as mirror images: add edits both together, while
 * each getter searches just one.
 */
#include "synth/params/MidiControllerMap.h"

namespace vost
{

void MidiControllerMap::add (int controller, const juce::String& parameterId)
{
    // With 7 paired to "A" and 8 to "B", add (7, "B") erases "A" here and 8 below, so neither map
    // keeps a half pair.
    if (const auto previousId = controllerToId.find (controller); previousId != controllerToId.end())
        idToController.erase (previousId->second);
    if (const auto previousController = idToController.find (parameterId); previousController != idToController.end())
        controllerToId.erase (previousController->second);

    controllerToId[controller] = parameterId;
    idToController[parameterId] = controller;
}

juce::String MidiControllerMap::getParameterId (int controller) const
{
    const auto entry = controllerToId.find (controller);
    return entry != controllerToId.end() ? entry->second : juce::String();
}

int MidiControllerMap::getControllerNumber (const juce::String& parameterId) const
{
    const auto entry = idToController.find (parameterId);
    return entry != idToController.end() ? entry->second : -1;
}

} // namespace vost
