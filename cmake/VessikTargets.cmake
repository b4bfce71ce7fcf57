# Helpers that give every target of ours the same warnings and layout.

add_library(vessik_warnings INTERFACE)
target_compile_options(vessik_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<BOOL:${VESSIK_WERROR}>:-Werror>)

# vessik_library(<name> SOURCES ... [LINK ...])
# A static library of ours, with its folder as include root.
function(vessik_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE vessik_warnings)
    set_target_properties(${name} PROPERTIES
        VISIBILITY_INLINES_HIDDEN ON
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# vessik_test(<name> LABEL <label> SOURCES ... LINK ...)
# A GoogleTest runner; each test becomes a CTest test carrying the label, so
# one subsystem runs alone with `ctest -L <label>`.
function(vessik_test name)
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LINK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main vessik_warnings)
    target_compile_definitions(${name} PRIVATE
        VESSIK_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    gtest_discover_tests(${name}
        PROPERTIES LABELS "${ARG_LABEL}"
        DISCOVERY_TIMEOUT 120)
endfunction()

# vessik_benchmark(<name> SOURCES ... LINK ...)
function(vessik_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark benchmark::benchmark_main vessik_warnings)
endfunction()
