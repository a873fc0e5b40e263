find_package(benchmark REQUIRED)

# korvo_add_benchmark(<name> SOURCES <files...> [LIBRARIES <libs...>])
# A Google Benchmark executable against the shared plug-in code. Benchmarks are built with the
# rest but never run by the test command; bench/README.md records their figures.
function(korvo_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_source_files_properties(${ARG_SOURCES} PROPERTIES COMPILE_OPTIONS "${KORVO_OWN_WARNINGS}")
    target_include_directories(${name} PRIVATE
        $<TARGET_PROPERTY:KorvoSampler,INCLUDE_DIRECTORIES>
        "${PROJECT_SOURCE_DIR}/bench")
    target_compile_definitions(${name} PRIVATE
        $<TARGET_PROPERTY:KorvoSampler,COMPILE_DEFINITIONS>)
    target_link_libraries(${name} PRIVATE KorvoSampler benchmark::benchmark ${ARG_LIBRARIES})
endfunction()
