#pragma once

// A temporary folder per test and the loading of written set files, for the
// tests of the encoding driver and of the tvset-encode tool.

#include "engine/streams.h"
#include "engine/wav_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace EncoderFiles
{

// An empty folder named after the running test, removed with the object.
class TempFolder
{
public:
    TempFolder()
        : folder_(std::filesystem::temp_directory_path()
                  / ("vessik-encoder-" + std::to_string(::getpid()) + "-"
                     + testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~TempFolder() { std::filesystem::remove_all(folder_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // The names in the folder: shows that no temporary file was left over.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path folder_;
};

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
