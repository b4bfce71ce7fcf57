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

# vessik_test(<name> LABEL <label>... SOURCES ... LINK ...)
# A GoogleTest runner; each test becomes a CTest test carrying the label, so
# one subsystem runs alone with `ctest -L <label>`. Several labels are given
# in a row: LABEL engine threads.
function(vessik_test name)
    cmake_parse_arguments(ARG "" "" "LABEL;SOURCES;LINK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main vessik_warnings)
    target_compile_definitions(${name} PRIVATE
        VESSIK_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    # NO_PRETTY_VALUES: a parameterised case is named by its name generator
    # (tests/support/CaseNames.h), without its printed value appended.
    gtest_discover_tests(${name}
        TEST_LIST ${name}_TESTS
        NO_PRETTY_VALUES
        DISCOVERY_TIMEOUT 120)
    # The labels are set by a script CTest reads after the discovered tests:
    # a list of labels does not survive gtest_discover_tests' PROPERTIES.
    set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${labels_script}"
        "if(${name}_TESTS)\n"
        "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABEL}\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
endfunction()

# vessik_benchmark(<name> SOURCES ... LINK ...)
function(vessik_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark benchmark::benchmark_main vessik_warnings)
endfunction()
