# Our own targets build with JUCE's recommended warnings and treat none as acceptable. With clang
# that is the stricter set (-Wconversion, -Wsign-conversion, -Wshadow-all, -Wmissing-prototypes, ...).
function(brenola_warnings target)
    target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
