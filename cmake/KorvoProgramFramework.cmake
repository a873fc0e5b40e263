# The framework modules of the programs that are not the plug-in (the two companion programs and
# the VST3 test host), compiled once per configuration into one library that each of them links,
# instead of once per program. A static archive only brings in the modules a program uses, so
# the console programs link none of the interface modules. The plug-in keeps its own copy: its
# modules are compiled as plug-in code.
set(korvo_program_modules
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_audio_basics juce::juce_audio_formats)
# The test host exists only in the plain build; there the library also carries what it uses.
if(KORVO_SANITIZER STREQUAL "" AND KORVO_BUILD_TESTS)
    list(APPEND korvo_program_modules
        juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
        juce::juce_audio_devices juce::juce_audio_processors juce::juce_audio_utils)
endif()

add_library(korvo_program_framework STATIC)
target_link_libraries(korvo_program_framework PRIVATE
    ${korvo_program_modules}
    korvo_build_flags
    juce::juce_recommended_config_flags)
target_compile_definitions(korvo_program_framework PRIVATE
    JUCE_STANDALONE_APPLICATION=1
    JUCE_PLUGINHOST_VST3=1)

# korvo_link_program_framework(<target>): the modules' headers and settings, and the library.
# The modules are linked privately to the library and not re-exported, so that their sources are
# not compiled again into the program.
function(korvo_link_program_framework target)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:korvo_program_framework,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:korvo_program_framework,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE korvo_program_framework korvo_build_flags
        juce::juce_recommended_config_flags)
endfunction()
