/*
 * Gathers the ribbon scale names and source path texts into local lists, then replaces both shared
 * lists.
 */
#include "synth/params/Vocabulary.h"

#include "content/PresetManager.h"
#include "ribbon/RibbonScale.h"

namespace vost
{

void refreshNameLists()
{
    // Held from gathering to replacing, so a slower concurrent call cannot overwrite newer lists
    // with ones it gathered earlier.
    static std::mutex refillLock;
    const std::lock_guard<std::mutex> guard (refillLock);

    NameList::Items scales;
    scales.reserve (static_cast<std::size_t> (RibbonScale::getNumScales()));
    for (int i = 0; i < RibbonScale::getNumScales(); ++i)
        scales.push_back (RibbonScale::getScaleName (i));

    NameList::Items sources;
    for (const auto& file : PresetManager::getAllSourceFiles (true))
        sources.push_back (getSourcePathText (file).toStdString());

    ribbonScaleNames.replace (std::move (scales));
    sourceModelNames.replace (std::move (sources));
}

} // namespace vost
