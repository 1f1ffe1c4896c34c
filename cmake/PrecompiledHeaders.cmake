# The framework's headers take most of each source file's compile time. They are parsed once, into
# a precompiled header of brenola_model, and the other targets of ours built with the same flags use
# that one; the test program has its own with GoogleTest added. Only the framework's headers and
# GoogleTest go in: what comes through a precompiled header counts as a system header, and our own
# headers must keep their warnings.
option(BRENOLA_PCH "Precompile the framework's headers for our own targets" ON)

set(BRENOLA_PCH_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_devices/juce_audio_devices.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>)

function(brenola_precompiled_headers)
    if(NOT BRENOLA_PCH)
        return()
    endif()
    target_precompile_headers(brenola_model PRIVATE ${BRENOLA_PCH_HEADERS})
    # Not the products: they are built with other flags (hidden symbols) and compile little of
    # their own.
    list(REMOVE_ITEM BRENOLA_LAYERS brenola_model)
    # The executables are position-independent executables, not libraries: the header does not
    # fit them, and each has one or two sources of its own.
    foreach(target ${BRENOLA_LAYERS} brenola_cli brenola_shell brenola_testkit)
        if(NOT TARGET ${target})
            continue()
        elseif(BRENOLA_FUZZ) # brenola_model alone carries the fuzzer's instrumentation there
            target_precompile_headers(${target} PRIVATE ${BRENOLA_PCH_HEADERS})
        else()
            target_precompile_headers(${target} REUSE_FROM brenola_model)
        endif()
    endforeach()
    if(TARGET brenola_tests)
        target_precompile_headers(brenola_tests PRIVATE ${BRENOLA_PCH_HEADERS} <gtest/gtest.h>)
    endif()
endfunction()
