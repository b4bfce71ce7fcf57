#pragma once

// Readable names for the cases of parameterised tests, made of the values
// that tell the cases apart, so a runner (and CTest) lists
// "Windows/RibbonChannelWindow.Stays.../base_10_span_15" instead of the raw
// bytes of the case object, and the names stay the same from build to build.
//
//   INSTANTIATE_TEST_SUITE_P (Windows, RibbonChannelWindow, testing::Values (...),
//                             [] (const testing::TestParamInfo<WindowCase>& c) {
//                                 return vost::test::caseName ("base", c.param.base, "span", c.param.span);
//                             });

#include <sstream>
#include <string>

namespace vost::test
{

// The values written one after another, joined by '_', with what a test name
// cannot hold spelt out: '-' as 'm', '.' as 'p', anything else that is not a
// letter or a digit as '_' (never two in a row, none at either end).
template <typename... Values>
std::string caseName (const Values&... values)
{
    std::ostringstream text;
    ((text << values << ' '), ...);
    std::string name;
    for (const char c : text.str())
    {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (letterOrDigit)
            name += c;
        else if (c == '-')
            name += 'm';
        else if (c == '.')
            name += 'p';
        else if (! name.empty() && name.back() != '_')
            name += '_';
    }
    while (! name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? std::string ("empty") : name;
}

} // namespace vost::test
