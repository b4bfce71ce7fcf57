# JUCE is compiled once, into the static library vessik_juce, which every
# library, test, tool and the plug-in link. Its include folders and
# definitions are re-exported so every user sees JUCE configured the same way.
#
# All modules go into the one library: JUCE configures its modules through
# JUCE_MODULE_AVAILABLE_* definitions, and two libraries compiled with two
# different module sets would see different configurations of the same
# headers. Layering is kept by what each of our libraries includes instead:
# engine/ and ribbon/ include juce_core at most, never a GUI module.

set(VESSIK_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_audio_basics
    juce_audio_formats juce_dsp juce_graphics juce_gui_basics juce_gui_extra
    juce_opengl juce_audio_devices juce_audio_processors juce_audio_utils)

add_library(vessik_juce STATIC)
foreach(module IN LISTS VESSIK_JUCE_MODULES)
    target_link_libraries(vessik_juce PRIVATE juce::${module})
endforeach()

target_compile_features(vessik_juce PUBLIC cxx_std_17)

# Settings shared by every JUCE user in this project. JUCE speaks HTTPS
# through libcurl, which it loads only when a request is made (the
# standalone program's update check): no program links libcurl, and the
# plug-in never loads it.
target_compile_definitions(vessik_juce PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_PLUGINHOST_LV2=0
    JUCE_PLUGINHOST_VST3=0
    JUCE_MODAL_LOOPS_PERMITTED=0)

target_link_libraries(vessik_juce PRIVATE juce::juce_recommended_config_flags)

# The standalone program's JACK client carries the instrument's name (JUCE's
# default is "JUCEJack"); only the audio-devices module reads it.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp"
    TARGET_DIRECTORY vessik_juce
    PROPERTIES COMPILE_DEFINITIONS "JUCE_JACK_CLIENT_NAME=\"Tevarind Vessik\"")

# Re-export what the module targets gave the library: their include folders
# (as system folders, so JUCE's own warnings stay out of our builds) and
# their JUCE_MODULE_AVAILABLE_* and global-settings definitions.
target_include_directories(vessik_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:vessik_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(vessik_juce INTERFACE
    $<TARGET_PROPERTY:vessik_juce,COMPILE_DEFINITIONS>)

# Debian's JUCE takes its codecs and image libraries from the system.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VESSIK_JUCE_SYSTEM REQUIRED IMPORTED_TARGET
    flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib
    alsa freetype2 fontconfig gl)
find_package(Threads REQUIRED)
target_link_libraries(vessik_juce PUBLIC PkgConfig::VESSIK_JUCE_SYSTEM Threads::Threads ${CMAKE_DL_LIBS})

set_target_properties(vessik_juce PROPERTIES
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# The sanitizer builds check our code; JUCE is instrumented so that a fault
# inside a call we make is caught, but it needs neither line tables nor full
# optimisation there. Without them its largest module compiles in half the
# time, and a report still names the JUCE functions on its stack.
if(VESSIK_SANITIZE OR VESSIK_TSAN)
    target_compile_options(vessik_juce PRIVATE -O1 -g0)
endif()
