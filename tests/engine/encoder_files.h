#pragma once

// The loading of written set files, for the tests of the encoding driver and
// of the tvset-encode tool (their temporary folders: test_models::TempFolder).

#include "engine/streams.h"
#include "engine/wav_set.h"

#include "test_models.h"

#include <memory>
#include <string>

namespace EncoderFiles
{

// The set in a file, or null when it does not load.
inline std::shared_ptr<Prism::WavSet> load_set_file(const std::string& file)
{
    auto in = Prism::GenericIn::open_path(file);
    auto set = std::make_shared<Prism::WavSet>();
    if (!in || !set->load(in.get()).ok())
        return nullptr;
    return set;
}

} // namespace EncoderFiles
