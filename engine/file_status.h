#pragma once

#include <string>

namespace Prism
{

// Result of every load and save of the engine.
struct FileStatus
{
    enum Code
    {
        Ok = 0,
        NoSuchFile = 1,    // also: a file that cannot be created or written
        InvalidFormat = 2, // wrong type text or version
        ParsingError = 3,  // malformed or implausible content
    };

    FileStatus(Code c = Ok) : code(c) {}

    // "OK", "No such file, device or directory", "Invalid format", "Parsing error".
    std::string message() const;

    bool ok() const { return code == Ok; }
    // Also between a status and a bare code, through the conversion above.
    friend bool operator==(FileStatus a, FileStatus b) { return a.code == b.code; }
    friend bool operator!=(FileStatus a, FileStatus b) { return a.code != b.code; }

    Code code;
};

} // namespace Prism
