# Read by llama.cpp's own configure (scripts/install-llama passes it as
# CMAKE_PROJECT_INCLUDE), never by this project's build. It compiles the llama
# library in unity batches: most of its sources are the small files of the
# model architectures, each parsing the same large headers, and in batches the
# library takes well under half the compiler time. Only that library: the
# other targets' sources define the same file-local helpers and macros under
# the same names, which a batch would clash or silently mix.
if(CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR AND NOT COMMAND dravel_llama_unity_build)
    function(dravel_llama_unity_build)
        set_target_properties(llama PROPERTIES UNITY_BUILD ON)
        # Defines a helper of the same name and signature as another source.
        set_source_files_properties(${CMAKE_SOURCE_DIR}/src/models/gemma4.cpp
            DIRECTORY ${CMAKE_SOURCE_DIR}/src PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endfunction()
    # At the end of the top folder, once the library's folder has defined it.
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dravel_llama_unity_build)
endif()
