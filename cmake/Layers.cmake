# The layers of the program's own code. Each is a static library of one folder's sources that
# links only the layers below it; a layer that included or called one above it would not build:
# scripts/check refuses the include, and each layer's link check (a shared library of the layer
# and what is below it, allowed no undefined symbol) refuses the call.
set(BRENOLA_LAYERS "" CACHE INTERNAL "")

function(brenola_layer name folder)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    if(ARGN)
        target_link_libraries(${name} PUBLIC ${ARGN})
    else()
        target_link_libraries(${name} PUBLIC zuno_juce)
    endif()
    brenola_warnings(${name})
    set(BRENOLA_LAYERS ${BRENOLA_LAYERS} ${name} CACHE INTERNAL "")
endfunction()

option(BRENOLA_LAYER_CHECKS "Link each layer alone, to refuse a call that runs upward" ON)

function(brenola_layer_checks)
    # Shared libraries that must resolve every symbol: on Linux, and not where the sanitizers'
    # or the fuzzer's runtimes leave symbols to the program.
    if(NOT BRENOLA_LAYER_CHECKS OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR BRENOLA_SANITIZE OR BRENOLA_FUZZ)
        return()
    endif()
    foreach(layer ${BRENOLA_LAYERS})
        add_library(${layer}_alone SHARED ${CMAKE_SOURCE_DIR}/cmake/LayerCheck.cpp)
        target_link_libraries(${layer}_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${layer}>")
        target_link_options(${layer}_alone PRIVATE -Wl,--no-undefined)
    endforeach()
endfunction()
