# Every JUCE module the program, the tests and the products use, compiled once into one
# static library. Its include folders and definitions are handed on to whatever links it.
add_library(zuno_juce STATIC)
target_link_libraries(zuno_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_recommended_config_flags
    PUBLIC
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(zuno_juce PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_DISABLE_JUCE_VERSION_PRINTING=1
    JUCE_JACK=1)
target_include_directories(zuno_juce INTERFACE
    $<TARGET_PROPERTY:zuno_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(zuno_juce INTERFACE
    $<TARGET_PROPERTY:zuno_juce,COMPILE_DEFINITIONS>)
set_target_properties(zuno_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# The name the program's JACK client carries in a patchbay, where the framework would say
# "JUCEJack". The framework reads it while it compiles its audio device module, and nowhere else.
get_target_property(zuno_juce_device_sources juce::juce_audio_devices INTERFACE_SOURCES)
foreach(source IN LISTS zuno_juce_device_sources)
    if(source MATCHES "juce_audio_devices\\.cpp$")
        set_source_files_properties(${source} TARGET_DIRECTORY zuno_juce
            PROPERTIES COMPILE_DEFINITIONS "JUCE_JACK_CLIENT_NAME=\"ZUNO BRENOLA\"")
    endif()
endforeach()
